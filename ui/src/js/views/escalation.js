// Rent escalation: raises one unit's monthly rent by a percentage from the next billing run.

app.register({
  id: "escalation",
  title: "Rent escalation",
  icon: "arrow-trend-up",
  group: "Operations",
  create() {
    const picker = unitPicker({
      wide: true,
      describe: (u) => factList([
        ["Tenant", u.tenantName || "Vacant"],
        ["Current rent", h("strong", {}, moneyNode(u.monthlyRentKES))],
        ["Last billed", u.lastBilledMonth || "Never"],
      ]),
    });
    const pct = numberInput({ placeholder: "e.g. 7.5" });
    const estimate = h("div", { class: "estimate", "aria-live": "polite" });
    const status = statusBox();
    const saveBtn = primaryButton("arrow-trend-up", "Raise rent");
    const result = h("div", { class: "result-box", hidden: true });
    const form = h("form", { novalidate: true },
      formGrid(picker.el, field("Increase (%)", pct, { hint: "Bills already issued keep their amounts; the next run bills the new rent." })),
      estimate, status, actionsRow(saveBtn), result);
    const rents = h("div");
    const el = h("div", {}, card("Escalate a rent", "arrow-trend-up", form), card("Current rents", "building", rents));

    function showEstimate() {
      const unit = picker.unit();
      const p = numberOf(pct);
      if (!unit || !pct.value.trim()) {
        estimate.textContent = "";
        return;
      }
      const old = roundKes(unit.monthlyRentKES);
      fill(estimate, "Estimate: ", moneyNode(old), " → ", h("strong", {}, moneyNode(roundKes((p / 100 + 1) * old))), " a month.");
    }
    picker.onChange(showEstimate);
    pct.addEventListener("input", showEstimate);

    onSubmit(form, saveBtn, status, () => {
      result.hidden = true;
      return api.post("/api/escalate-rent", { unitId: picker.value(), escalationPct: numberOf(pct) });
    }, (r) => {
      fill(result, noticeNode("ok", r.unitCode + ": rent raised from " + formatKes(r.oldRentKES) + " to " + formatKes(r.newRentKES) + " a month."));
      result.hidden = false;
      pct.value = "";
      estimate.textContent = "";
    });

    return {
      el,
      update(state) {
        picker.setUnits(state.units);
        showEstimate();
        fill(rents, dataTable([
          { label: app.settings().unitLabel, head: true, cell: (u) => h("div", { class: "cell-stack" }, h("strong", { class: "nowrap", text: u.unitCode }), statusBadge(u)) },
          { label: app.settings().propertyLabel, cell: (u) => u.propertyName },
          { label: "Tenant", cell: (u) => u.tenantName || h("span", { class: "muted", text: "None" }) },
          { label: "Rent a month", num: true, cell: (u) => h("strong", {}, moneyNode(u.monthlyRentKES)) },
          { label: "", cls: "cell-actions", cell: (u) => h("button", { type: "button", class: "btn btn-small", "aria-label": "Escalate " + u.unitCode,
            onclick: () => { picker.choose(u.id); pct.focus(); } }, "Escalate") },
        ], state.units || [], { empty: "No units registered yet." }));
      },
    };
  },
});
