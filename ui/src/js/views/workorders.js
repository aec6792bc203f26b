// Maintenance work orders: a repair charged to the landlord (deducted from what they are owed) or to
// the tenant (added to their balance), with the printable work order.

function showWorkOrder(viewer, r) {
  viewer.show({ title: "Work order " + r.workOrderNo, html: r.workOrderHTML });
}

app.register({
  id: "workorders",
  title: "Work orders",
  icon: "screwdriver-wrench",
  group: "Operations",
  create() {
    const picker = unitPicker({
      wide: true,
      describe: (u) => factList([
        ["Landlord", u.landlordName],
        ["Owed to landlord", moneyNode(u.landlordPayableKES)],
        ["Tenant", u.tenantName || "Vacant"],
        ["Tenant balance", balanceNode(u.tenantArrearsKES)],
      ]),
    });
    const issue = textInput({ placeholder: "e.g. Leaking kitchen sink" });
    const artisan = textInput({ placeholder: "Artisan or contractor" });
    const artisanPhone = textInput({ type: "tel", inputmode: "tel", placeholder: "07XX XXX XXX" });
    const cost = moneyInput();
    const chargeTo = segmented("Charge to", [
      { value: "LANDLORD", label: "Landlord", icon: "user" },
      { value: "TENANT", label: "Tenant", icon: "house-chimney" },
    ], "LANDLORD");
    const chargeHint = h("div", { class: "field-hint" });
    const ref = textInput({ placeholder: "Optional: code of the payment to the artisan", autocapitalize: "characters" });
    const notes = textInput({ placeholder: "Optional" });
    const status = statusBox();
    const saveBtn = primaryButton("screwdriver-wrench", "Record work order");
    const form = h("form", { novalidate: true },
      formGrid(
        picker.el,
        field("Repair or task", issue, { wide: true }),
        field("Artisan", artisan),
        field("Artisan phone", artisanPhone),
        field("Cost (KES)", cost),
        h("div", { class: "field" }, h("span", { class: "field-label", text: "Charge to" }), chargeTo.el, chargeHint),
        field("Reference", ref),
        field("Notes", notes)),
      status,
      actionsRow(saveBtn));
    const viewer = docViewer();
    const recent = h("div");
    const el = h("div", {}, card("New work order", "screwdriver-wrench", form), viewer.el, card("Latest work orders", "file-lines", recent));

    function refreshHint() {
      const unit = picker.unit();
      chargeHint.textContent = chargeTo.value() === "LANDLORD"
        ? "Deducted from what the landlord is owed" + (unit ? " (now " + formatKes(unit.landlordPayableKES) + ")." : ".")
        : "Added to the tenant's balance.";
    }
    chargeTo.onChange(refreshHint);
    picker.onChange(refreshHint);

    onSubmit(form, saveBtn, status, () => api.post("/api/maintenance", {
      unitId: picker.value(),
      issueTitle: issue.value,
      artisanName: artisan.value,
      artisanPhone: artisanPhone.value,
      costKES: numberOf(cost),
      chargeTo: chargeTo.value(),
      refCode: ref.value,
      notes: notes.value,
    }), (r) => {
      showWorkOrder(viewer, r);
      for (const input of [issue, cost, ref, notes]) input.value = "";
      toast("ok", "Work order " + r.workOrderNo + " recorded.");
    });

    function update(state) {
      picker.setUnits(state.units);
      refreshHint();
      fill(recent, dataTable([
        { label: "Work order", cell: (m) => h("strong", { class: "nowrap", text: m.workOrderNo }) },
        { label: "Date", cell: (m) => h("span", { class: "nowrap", text: String(m.createdAt).slice(0, 16) }) },
        { label: "Unit", cell: (m) => h("div", { class: "cell-stack" }, h("span", { class: "nowrap", text: m.unitCode }), h("span", { class: "muted small", text: m.propertyName })) },
        { label: "Repair", cell: (m) => m.issueTitle },
        { label: "Artisan", cell: (m) => m.artisanName },
        { label: "Charged to", cell: (m) => h("span", { class: "badge " + (m.chargeTo === "TENANT" ? "badge-due" : "badge-muted"), text: m.chargeTo === "TENANT" ? "Tenant" : "Landlord" }) },
        { label: "Cost", num: true, cell: (m) => h("strong", {}, moneyNode(m.costKES)) },
        { label: "", cls: "cell-actions", cell: (m) => {
          const b = h("button", { type: "button", class: "btn btn-small", "aria-label": "Open work order " + m.workOrderNo }, icon("file-lines"), " Open");
          b.addEventListener("click", () => runLookup(b, null, () => api.get("/api/maintenance-view", { no: m.workOrderNo }), (r) => showWorkOrder(viewer, r)));
          return b;
        } },
      ], state.maintenanceOrders || [], { empty: "No work orders yet." }));
    }

    return { el, update };
  },
});
