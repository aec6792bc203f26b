// Utility sub-meter readings: consumption between two readings at a rate, added to the tenant's balance.

app.register({
  id: "utilities",
  title: "Utility readings",
  icon: "droplet",
  group: "Operations",
  create() {
    const picker = unitPicker({
      wide: true,
      describe: (u) => {
        const last = (app.state.utilityReadings || []).find((r) => r.unitId === u.id);
        return factList([
          ["Tenant", u.tenantName || "Vacant"],
          ["Balance", balanceNode(u.tenantArrearsKES)],
          ["Last reading", last ? formatNumber(last.currReading, 2) + " on " + last.readingDate + " (" + last.utilityType + ")" : "None recorded"],
        ]);
      },
    });
    const date = h("input", { type: "date", class: "input", value: todayText() });
    const type = suggestInput(["Water Sub-Meter", "Electricity Sub-Meter", "Gas Sub-Meter"], { value: "Water Sub-Meter" });
    const prev = numberInput({ placeholder: "0.00" });
    const curr = numberInput({ placeholder: "0.00" });
    const rate = moneyInput();
    const estimate = h("div", { class: "estimate", "aria-live": "polite" });
    const status = statusBox();
    const saveBtn = primaryButton("droplet", "Record reading");
    const result = h("div", { class: "result-box", hidden: true });
    const form = h("form", { novalidate: true },
      formGrid(
        picker.el,
        field("Reading date", date),
        field("Utility", type),
        field("Previous reading", prev),
        field("Current reading", curr),
        field("Rate per unit (KES)", rate)),
      estimate,
      status,
      actionsRow(saveBtn),
      result);
    const recent = h("div");
    const el = h("div", {}, card("Record a meter reading", "droplet", form), card("Latest readings", "file-lines", recent));

    // Fills the previous reading from the unit's last one of the same utility, when there is one.
    picker.onChange((unit) => {
      if (!unit) return;
      const last = (app.state.utilityReadings || []).find((r) => r.unitId === unit.id && r.utilityType === type.input.value.trim());
      if (last) prev.value = formatNumber(last.currReading, 2).replace(/,/g, "");
      showEstimate();
    });

    function showEstimate() {
      const used = roundKes(numberOf(curr) - numberOf(prev));
      const bill = roundKes(used * numberOf(rate));
      if (!curr.value.trim() || !rate.value.trim()) {
        estimate.textContent = "";
        return;
      }
      fill(estimate, "Estimate: " + formatNumber(used, 2) + " units × ", moneyNode(numberOf(rate)), " = ", h("strong", {}, moneyNode(bill)));
    }
    for (const input of [prev, curr, rate]) input.addEventListener("input", showEstimate);

    onSubmit(form, saveBtn, status, () => {
      result.hidden = true;
      return api.post("/api/utility-reading", {
        unitId: picker.value(),
        readingDate: date.value,
        utilityType: type.input.value,
        prevReading: numberOf(prev),
        currReading: numberOf(curr),
        ratePerUnit: numberOf(rate),
      });
    }, (r) => {
      const unit = picker.unit();
      fill(result, noticeNode("ok", "Reading " + r.id + " recorded" + (unit ? " for " + unit.unitCode : "") + ": " + formatNumber(r.unitsUsed, 2) +
        " units, bill " + formatKes(r.billAmountKES) + ". Tenant balance now " + formatKes(r.arrearsAfterKES) + "."));
      result.hidden = false;
      prev.value = curr.value;
      curr.value = "";
      estimate.textContent = "";
    });

    function update(state) {
      picker.setUnits(state.units);
      fill(recent, dataTable([
        { label: "No.", cell: (r) => "MTR-" + r.id },
        { label: "Date", cell: (r) => h("span", { class: "nowrap", text: r.readingDate }) },
        { label: "Unit", cell: (r) => h("div", { class: "cell-stack" }, h("span", { class: "nowrap", text: r.unitCode }), h("span", { class: "muted small", text: r.tenantName })) },
        { label: "Utility", cell: (r) => r.utilityType },
        { label: "Previous", num: true, cell: (r) => formatNumber(r.prevReading, 2) },
        { label: "Current", num: true, cell: (r) => formatNumber(r.currReading, 2) },
        { label: "Used", num: true, cell: (r) => formatNumber(r.unitsUsed, 2) },
        { label: "Rate", num: true, cell: (r) => moneyNode(r.ratePerUnit) },
        { label: "Bill", num: true, cell: (r) => h("strong", {}, moneyNode(r.billAmountKES)) },
      ], state.utilityReadings || [], { empty: "No readings yet." }));
    }

    return { el, update };
  },
});
