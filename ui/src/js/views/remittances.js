// Landlord remittances: money sent to a landlord against what a unit owes them, with the voucher.

function showVoucher(viewer, r) {
  viewer.show({ title: "Remittance voucher " + r.voucherNo, html: r.voucherHTML });
}

app.register({
  id: "remittances",
  title: "Landlord remittances",
  icon: "hand-holding-dollar",
  group: "Operations",
  create() {
    const picker = unitPicker({
      wide: true,
      describe: (u) => factList([
        ["Landlord", u.landlordName + (u.landlordPhone ? " · " + u.landlordPhone : "")],
        ["Owed to landlord", h("strong", {}, moneyNode(u.landlordPayableKES))],
        ["Rent collected", moneyNode(u.totalRentPaidKES)],
        ["Repairs deducted", moneyNode(u.totalLandlordRepairsKES)],
      ]),
    });
    const amount = moneyInput({ placeholder: "Whole balance" });
    const mode = suggestInput(["Bank EFT", "M-Pesa B2C", "Cheque", "RTGS", "Cash"], { value: "Bank EFT" });
    const ref = textInput({ placeholder: "Bank, M-Pesa or cheque reference", autocapitalize: "characters" });
    const notes = textInput({ placeholder: "Optional" });
    const status = statusBox();
    const payBtn = primaryButton("hand-holding-dollar", "Record remittance");
    const form = h("form", { novalidate: true },
      formGrid(
        picker.el,
        field("Amount (KES)", amount, { hint: "Leave empty to remit the whole balance owed." }),
        field("Payment mode", mode),
        field("Reference", ref, { hint: "Required. Each reference can be used once." }),
        field("Notes", notes)),
      status,
      actionsRow(payBtn));
    const viewer = docViewer();
    const recent = h("div");
    const owed = h("div");
    const el = h("div", {},
      card("Pay a landlord", "hand-holding-dollar", form),
      viewer.el,
      card("Owed to landlords", "sack-dollar", owed),
      card("Latest remittances", "file-lines", recent));

    onSubmit(form, payBtn, status, () => api.post("/api/landlord-payout", {
      unitId: picker.value(),
      amountKES: numberOf(amount),
      paymentMode: mode.input.value,
      refCode: ref.value,
      notes: notes.value,
    }), (r) => {
      showVoucher(viewer, r);
      for (const input of [amount, ref, notes]) input.value = "";
      toast("ok", "Voucher " + r.voucherNo + " recorded.");
    });

    function update(state) {
      picker.setUnits(state.units);
      const owing = (state.units || []).filter((u) => u.landlordPayableKES > 0.009).sort((a, b) => b.landlordPayableKES - a.landlordPayableKES);
      fill(owed, dataTable([
        { label: "Unit", cell: (u) => h("strong", { text: u.unitCode }) },
        { label: "Landlord", cell: (u) => u.landlordName },
        { label: "Owed", num: true, cell: (u) => h("strong", {}, moneyNode(u.landlordPayableKES)) },
        { label: "", cls: "cell-actions", cell: (u) => h("button", { type: "button", class: "btn btn-small", onclick: () => { picker.choose(u.id); amount.focus(); } }, "Pay") },
      ], owing, { empty: "Nothing is owed to any landlord right now." }));
      fill(recent, dataTable([
        { label: "Voucher", cell: (p) => h("strong", { class: "nowrap", text: p.voucherNo }) },
        { label: "Date", cell: (p) => h("span", { class: "nowrap", text: String(p.createdAt).slice(0, 16) }) },
        { label: "Unit", cell: (p) => h("span", { class: "nowrap", text: p.unitCode }) },
        { label: "Landlord", cell: (p) => p.landlordName },
        { label: "Mode", cell: (p) => h("div", { class: "cell-stack" }, h("span", { text: p.paymentMode }), h("span", { class: "muted small mono nowrap", text: p.refCode })) },
        { label: "Paid", num: true, cell: (p) => h("strong", {}, moneyNode(p.amountPaidKES)) },
        { label: "Left owed", num: true, cell: (p) => moneyNode(p.payableAfterKES) },
        { label: "", cls: "cell-actions", cell: (p) => {
          const b = h("button", { type: "button", class: "btn btn-small", "aria-label": "Open voucher " + p.voucherNo }, icon("file-lines"), " Open");
          b.addEventListener("click", () => runLookup(b, null, () => api.get("/api/landlord-payout-view", { no: p.voucherNo }), (r) => showVoucher(viewer, r)));
          return b;
        } },
      ], state.landlordPayouts || [], { empty: "No remittances yet." }));
    }

    return { el, update };
  },
});
