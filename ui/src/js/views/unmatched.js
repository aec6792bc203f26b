// Unmatched Paybill entries: receipts whose account named no unit, assigned here to the right unit.

app.register({
  id: "unmatched",
  title: "Unmatched payments",
  icon: "link",
  group: "M-Pesa Paybill",
  create() {
    const list = h("div", { class: "entry-list" });
    const status = statusBox();
    const viewer = docViewer();
    const el = h("div", {},
      card("Open Paybill entries", "link",
        pageIntro("These receipts reached the Paybill with an account that names no unit. Choose the unit each one belongs to; " +
          "the payment is then posted and its receipt issued."),
        status, list),
      viewer.el);
    const choices = new Map();  // entry id -> {unitId, deposit}, kept across reloads

    function entryCard(entry, units) {
      const choice = choices.get(entry.id) || { unitId: 0, deposit: /-DEP(OSIT)?$/i.test(entry.acctHint) };
      const select = h("select", { class: "input", "aria-label": "Unit for " + entry.refCode },
        h("option", { value: "0" }, units.length ? "Choose a unit…" : "No units registered yet"),
        units.map((u) => h("option", { value: String(u.id) }, unitOptionText(u))));
      select.value = String(choice.unitId);
      if (select.value !== String(choice.unitId)) select.value = "0";
      const deposit = h("input", { type: "checkbox", checked: choice.deposit });
      const save = () => choices.set(entry.id, { unitId: Number(select.value), deposit: deposit.checked });
      select.addEventListener("change", save);
      deposit.addEventListener("change", save);
      const assignBtn = h("button", { type: "button", class: "btn btn-primary" }, icon("link"), h("span", { text: "Assign" }));
      const entryStatus = statusBox();
      assignBtn.addEventListener("click", () => runAction(assignBtn, entryStatus, () => api.post("/api/assign-unmatched", {
        unmatchedId: entry.id,
        unitId: Number(select.value) || 0,
        isSecurityDeposit: deposit.checked,
      }), (r) => {
        choices.delete(entry.id);
        showReceipt(viewer, r);
        toast("ok", r.info || "Assigned.");
      }));
      return h("article", { class: "entry", dataset: { ref: entry.refCode } },
        h("div", { class: "entry-head" },
          h("span", { class: "entry-ref mono", text: entry.refCode }),
          h("strong", { class: "entry-amount", text: formatKes(entry.amountKES) })),
        factList([
          ["Sender", (entry.senderName || "—") + (entry.senderPhone ? " · " + entry.senderPhone : "")],
          ["Account typed", entry.acctHint || "(blank)"],
        ]),
        h("div", { class: "entry-assign" },
          field("Assign to unit", select),
          h("label", { class: "check" }, deposit, h("span", { text: "Security deposit" })),
          assignBtn),
        entryStatus);
    }

    function update(state) {
      const entries = state.unmatchedMpesa || [];
      if (!entries.length) {
        fill(list, h("div", { class: "empty-state" }, icon("circle-check"), h("span", { text: "No unmatched Paybill entries. Every receipt is assigned." })));
        return;
      }
      fill(list, entries.map((e) => entryCard(e, state.units || [])));
    }

    return { el, update };
  },
});
