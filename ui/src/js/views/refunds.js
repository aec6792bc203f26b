// Move-out deposit refunds: the deposit held less arrears and damage, with the refund statement.

function showRefund(viewer, r) {
  viewer.show({ title: "Deposit refund statement " + r.id, html: r.refundHTML });
}

app.register({
  id: "refunds",
  title: "Move-out refunds",
  icon: "door-open",
  group: "Operations",
  create() {
    const picker = unitPicker({
      wide: true,
      describe: (u) => factList([
        ["Tenant", u.tenantName || "Vacant"],
        ["Deposit held", h("strong", {}, moneyNode(u.securityDepositHeldKES))],
        ["Balance", balanceNode(u.tenantArrearsKES)],
      ]),
    });
    const date = h("input", { type: "date", class: "input", value: todayText() });
    const damage = moneyInput();
    const vacate = h("input", { type: "checkbox", checked: true });
    const notes = textInput({ placeholder: "Optional: inspection findings" });
    const estimate = h("div", { class: "estimate", "aria-live": "polite" });
    const status = statusBox();
    const saveBtn = primaryButton("door-open", "Settle deposit");
    const form = h("form", { novalidate: true },
      formGrid(
        picker.el,
        field("Refund date", date),
        field("Damage deduction (KES)", damage, { hint: "From the move-out inspection." }),
        field("Notes", notes, { wide: true }),
        h("label", { class: "check field-wide" }, vacate, h("span", { text: "The tenant has moved out: mark the unit vacant and clear the tenant" }))),
      estimate,
      status,
      actionsRow(saveBtn));
    const viewer = docViewer();
    const recent = h("div");
    const el = h("div", {}, card("Settle a deposit", "door-open", form), viewer.el, card("Latest refunds", "file-lines", recent));

    function showEstimate() {
      const unit = picker.unit();
      if (!unit) {
        estimate.textContent = "";
        return;
      }
      const held = roundKes(unit.securityDepositHeldKES);
      const arrears = Math.max(0, roundKes(unit.tenantArrearsKES));
      const dmg = roundKes(numberOf(damage));
      const net = Math.max(0, roundKes(held - arrears - dmg));
      const uncovered = Math.max(0, roundKes(arrears + dmg - held));
      fill(estimate, "Estimate: ", moneyNode(held), " held − ", moneyNode(arrears), " arrears − ", moneyNode(dmg), " damage = ",
        h("strong", {}, moneyNode(net)), " to refund", uncovered > 0.009 ? ["; ", moneyNode(uncovered), " stays owed by the tenant."] : ".");
    }
    picker.onChange(showEstimate);
    damage.addEventListener("input", showEstimate);

    onSubmit(form, saveBtn, status, () => api.post("/api/deposit-refund", {
      unitId: picker.value(),
      refundDate: date.value,
      damageDeductionKES: numberOf(damage),
      vacateUnit: vacate.checked,
      notes: notes.value,
    }), (r) => {
      showRefund(viewer, r);
      damage.value = "";
      notes.value = "";
      toast("ok", "Deposit settled: " + formatKes(r.netRefundKES) + " to refund.");
    });

    function update(state) {
      picker.setUnits(state.units);
      showEstimate();
      fill(recent, dataTable([
        { label: "No.", cell: (d) => h("strong", { text: String(d.id) }) },
        { label: "Date", cell: (d) => h("span", { class: "nowrap", text: d.refundDate }) },
        { label: "Unit", cell: (d) => h("div", { class: "cell-stack" }, h("span", { class: "nowrap", text: d.unitCode }), h("span", { class: "muted small", text: d.tenantName })) },
        { label: "Deposit", num: true, cell: (d) => moneyNode(d.depositHeldKES) },
        { label: "Arrears", num: true, cell: (d) => moneyNode(d.rentArrearsKES) },
        { label: "Damage", num: true, cell: (d) => moneyNode(d.damageDeductionKES) },
        { label: "Refunded", num: true, cell: (d) => h("strong", {}, moneyNode(d.netRefundKES)) },
        { label: "", cls: "cell-actions", cell: (d) => {
          const b = h("button", { type: "button", class: "btn btn-small", "aria-label": "Open refund statement " + d.id }, icon("file-lines"), " Open");
          b.addEventListener("click", () => runLookup(b, null, () => api.get("/api/deposit-refund-view", { id: d.id }), (r) => showRefund(viewer, r)));
          return b;
        } },
      ], state.depositRefunds || [], { empty: "No deposit refunds yet." }));
    }

    return { el, update };
  },
});
