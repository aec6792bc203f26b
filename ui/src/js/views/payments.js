// Payment posting: rent or a security deposit, by Paybill, cash or bank, with the receipt at once.

// Opens a receipt in a viewer from a reply of /api/payment, /api/payment-view or /api/assign-unmatched.
function showReceipt(viewer, reply) {
  viewer.show({ title: "Receipt " + reply.receiptNo, html: reply.receiptHTML, thermal: reply.thermal80mm, info: reply.info });
}

function unitBalanceFacts(unit) {
  return factList([
    ["Tenant", unit.tenantName || "Vacant"],
    ["Balance", balanceNode(unit.tenantArrearsKES)],
    ["Monthly rent", moneyNode(unit.monthlyRentKES)],
    ["Deposit held", moneyNode(unit.securityDepositHeldKES)],
  ]);
}

app.register({
  id: "payments",
  title: "Post a payment",
  icon: "money-bill-wave",
  group: "Tenants & units",
  create() {
    const picker = unitPicker({ describe: unitBalanceFacts, wide: true });
    const kind = segmented("Payment kind", [
      { value: "rent", label: "Rent", icon: "house-chimney" },
      { value: "deposit", label: "Security deposit", icon: "shield-halved" },
    ], "rent");
    const amount = moneyInput();
    const fillBtn = plainButton(null, "", { class: "btn btn-small btn-link", hidden: true });
    const mode = suggestInput(["M-Pesa Paybill", "Cash", "Bank EFT", "Cheque", "M-Pesa Till"], { value: "M-Pesa Paybill" });
    const ref = textInput({ placeholder: "e.g. SGH7K2L9QA", autocapitalize: "characters" });
    const refHint = h("span");
    const notes = textInput({ placeholder: "Optional" });
    const status = statusBox();
    const postBtn = primaryButton("check", "Post payment");
    const kindHint = h("div", { class: "field-hint" });
    const form = h("form", { novalidate: true },
      formGrid(
        picker.el,
        h("div", { class: "field field-wide" }, h("span", { class: "field-label", text: "Payment for" }), kind.el, kindHint),
        field("Amount received (KES)", amount, { after: fillBtn }),
        field("Payment mode", mode),
        field("Transaction reference", ref, { hint: refHint }),
        field("Notes", notes)),
      status,
      actionsRow(postBtn));

    const viewer = docViewer();
    const recent = h("div");
    const el = h("div", {},
      card("Receive money", "money-bill-wave", form),
      viewer.el,
      card("Latest payments", "receipt", recent));

    function refreshHints() {
      const cash = /cash/i.test(mode.input.value);
      refHint.textContent = cash ? "Not needed for cash: the receipt number becomes the reference." :
        "The M-Pesa or bank code. Each code can be used only once.";
      kindHint.textContent = kind.value() === "deposit"
        ? "Held in escrow for the tenant: no commission, not paid to the landlord."
        : "Reduces the tenant's balance; the agency's commission is taken and the rest is owed to the landlord.";
      const unit = picker.unit();
      const due = unit ? Number(unit.tenantArrearsKES) || 0 : 0;
      if (unit && kind.value() === "rent" && due > 0.009) {
        fillBtn.hidden = false;
        fill(fillBtn, "Fill the balance owed: " + formatKes(due));
        fillBtn.onclick = () => { amount.value = formatNumber(due, 2); amount.focus(); };
      } else {
        fillBtn.hidden = true;
      }
    }
    mode.input.addEventListener("input", refreshHints);
    kind.onChange(refreshHints);
    picker.onChange(refreshHints);

    onSubmit(form, postBtn, status, () => api.post("/api/payment", {
      unitId: picker.value(),
      paymentMode: mode.input.value,
      refCode: ref.value,
      amountKES: numberOf(amount),
      isSecurityDeposit: kind.value() === "deposit",
      notes: notes.value,
    }), (r) => {
      showReceipt(viewer, r);
      amount.value = "";
      ref.value = "";
      notes.value = "";
      toast("ok", "Receipt " + r.receiptNo + " posted.");
    });

    function update(state) {
      picker.setUnits(state.units);
      refreshHints();
      fill(recent, paymentsTable(state.recentPayments || [], async (p, button) => {
        await runLookup(button, null, () => api.get("/api/payment-view", { no: p.receiptNo }), (r) => showReceipt(viewer, r));
      }));
    }

    return {
      el,
      update,
      handle(request) {
        if (request && request.unitId) {
          picker.choose(request.unitId);
          amount.focus();
        }
      },
    };
  },
});

function paymentsTable(rows, onOpen) {
  return dataTable([
    { label: "Receipt", cell: (p) => h("strong", { class: "nowrap", text: p.receiptNo }) },
    { label: "Date", cell: (p) => h("span", { class: "nowrap", text: String(p.createdAt).slice(0, 16) }) },
    { label: "Unit", cell: (p) => h("div", { class: "cell-stack" }, h("span", { class: "nowrap", text: p.unitCode }), h("span", { class: "muted small", text: p.tenantName })) },
    { label: "Kind", cell: (p) => (p.isSecurityDeposit ? h("span", { class: "badge badge-deposit", text: "Deposit" }) : "Rent") },
    { label: "Mode", cell: (p) => h("div", { class: "cell-stack" }, h("span", { text: p.paymentMode }), h("span", { class: "muted small mono nowrap", text: p.refCode })) },
    { label: "Amount", num: true, cell: (p) => h("strong", {}, moneyNode(p.amountKES)) },
    { label: "Commission", num: true, cell: (p) => moneyNode(p.commissionKES) },
    { label: "Balance after", num: true, cell: (p) => (p.isSecurityDeposit ? "—" : balanceNode(p.arrearsAfterKES)) },
    { label: "", cls: "cell-actions", cell: (p) => {
      const b = h("button", { type: "button", class: "btn btn-small", "aria-label": "Open receipt " + p.receiptNo }, icon("file-lines"), " Open");
      b.addEventListener("click", () => onOpen(p, b));
      return b;
    } },
  ], rows, { empty: "No payments posted yet." });
}
