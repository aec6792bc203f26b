// Receipt look-up: finds a receipt (or a work order or remittance voucher) by its number and reprints it.

// Which document a number names, by its prefix; anything else is taken as a rent receipt number.
function documentLookup(number) {
  const no = number.trim().toUpperCase();
  if (no.startsWith("MNT")) {
    return { call: () => api.get("/api/maintenance-view", { no }), show: (v, r) => v.show({ title: "Work order " + r.workOrderNo, html: r.workOrderHTML }) };
  }
  if (no.startsWith("LND")) {
    return { call: () => api.get("/api/landlord-payout-view", { no }), show: (v, r) => v.show({ title: "Remittance voucher " + r.voucherNo, html: r.voucherHTML }) };
  }
  return { call: () => api.get("/api/payment-view", { no }), show: (v, r) => showReceipt(v, r) };
}

app.register({
  id: "receipts",
  title: "Find a receipt",
  icon: "magnifying-glass",
  group: "Tenants & units",
  create() {
    const number = textInput({ placeholder: "e.g. RNT-2026-0001", autocapitalize: "characters", "aria-label": "Receipt number" });
    const status = statusBox();
    const findBtn = primaryButton("magnifying-glass", "Find");
    const form = h("form", { class: "lookup-form", novalidate: true },
      field("Receipt, work order or voucher number", number, { hint: "RNT- receipts, MNT- work orders, LND- remittance vouchers." }),
      actionsRow(findBtn));
    const viewer = docViewer();
    const recent = h("div");
    const el = h("div", {},
      card("Look up a document", "magnifying-glass", form, status),
      viewer.el,
      card("Latest payments", "receipt", recent));

    form.addEventListener("submit", (event) => {
      event.preventDefault();
      const lookup = documentLookup(number.value);
      runLookup(findBtn, status, lookup.call, (r) => lookup.show(viewer, r)).then((r) => { if (r === undefined) viewer.hide(); });
    });

    function update(state) {
      fill(recent, paymentsTable((state.recentPayments || []).slice(0, 15), (p) => {
        number.value = p.receiptNo;
        form.requestSubmit();
      }));
    }

    return {
      el,
      update,
      handle(request) {
        if (request && request.receiptNo) {
          number.value = request.receiptNo;
          form.requestSubmit();
        }
      },
    };
  },
});
