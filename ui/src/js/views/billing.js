// Monthly billing run: bills rent plus service charge to every occupied unit once per month.

app.register({
  id: "billing",
  title: "Monthly billing",
  icon: "file-invoice-dollar",
  group: "Tenants & units",
  create() {
    const month = h("input", { type: "month", class: "input", value: thisMonthText() });
    const notes = textInput({ placeholder: "Optional note printed on every bill" });
    const status = statusBox();
    const runBtn = primaryButton("file-invoice-dollar", "Run billing");
    const preview = h("div", { class: "billing-preview" });
    const form = h("form", { novalidate: true },
      formGrid(
        field("Billing month", month, { hint: "Each occupied unit is billed once per month; a second run for the same month bills only units added since." }),
        field("Note", notes)),
      preview,
      status,
      actionsRow(runBtn));
    const result = h("div", { class: "result-box", hidden: true });
    const history = h("div");

    const el = h("div", {},
      card("Bill a month", "calendar-check", form, result),
      card("Latest bills", "file-lines", history));

    onSubmit(form, runBtn, status, () => {
      result.hidden = true;
      return api.post("/api/run-billing", { billingMonth: month.value.trim(), notes: notes.value });
    }, (r) => {
      const period = month.value.trim() || thisMonthText();
      fill(result, noticeNode("ok", "Billed " + countText(r.billedUnitsCount, "unit", "units") + " for " + period +
        ", total " + formatKes(r.totalBilledKES) + "." +
        (r.skippedDuplicateUnits ? " " + r.skippedDuplicateUnits + " already billed for that month were left alone." : "")));
      result.hidden = false;
    });
    month.addEventListener("input", () => { result.hidden = true; });

    function update(state) {
      const occupied = (state.units || []).filter((u) => u.occupancyStatus === "OCCUPIED" && String(u.tenantName).trim() !== "");
      const total = occupied.reduce((sum, u) => roundKes(sum + roundKes(u.monthlyRentKES + u.garbageServiceKES)), 0);
      fill(preview, factList([
        ["Occupied units", String(occupied.length)],
        ["Rent + " + app.settings().serviceChargeLabel.toLowerCase() + " per month", formatKes(total)],
      ]));
      fill(history, dataTable([
        { label: "Invoice", cell: (b) => h("strong", { class: "nowrap", text: b.invoiceNo }) },
        { label: "Month", cell: (b) => h("span", { class: "nowrap", text: b.billingMonth }) },
        { label: "Unit", cell: (b) => h("div", { class: "cell-stack" }, h("span", { class: "nowrap", text: b.unitCode }), h("span", { class: "muted small", text: b.propertyName })) },
        { label: "Tenant", cell: (b) => b.tenantName },
        { label: "Rent", num: true, cell: (b) => moneyNode(b.rentKES) },
        { label: app.settings().serviceChargeLabel, num: true, cell: (b) => moneyNode(b.garbageServiceKES) },
        { label: "Total", num: true, cell: (b) => h("strong", {}, moneyNode(b.totalChargeKES)) },
        { label: "Balance after", num: true, cell: (b) => balanceNode(b.arrearsAfterKES) },
      ], state.recentBillings || [], { empty: "No bills yet. Run the first month above." }));
    }

    return { el, update };
  },
});
