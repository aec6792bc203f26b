// Management reports: preview, print and export of the four reports and the rent roll.

const REPORT_KINDS = [
  { value: "arrears", label: "Occupancy & arrears schedule" },
  { value: "landlords", label: "Landlord statement" },
  { value: "maintenance", label: "Work-order register" },
  { value: "tenant", label: "Tenant statement" },
];

app.register({
  id: "reports",
  title: "Reports",
  icon: "chart-column",
  group: "Reports & settings",
  create() {
    const kind = selectInput(REPORT_KINDS);
    const picker = unitPicker({ label: "Tenant's unit" });
    picker.el.hidden = true;
    const status = statusBox();
    const previewBtn = primaryButton("magnifying-glass", "Preview");
    const printBtn = plainButton("print", "Print", { disabled: true });
    const exportBtn = plainButton("file-export", "Export all to files");
    const exportStatus = statusBox();
    const form = h("form", { class: "report-form", novalidate: true },
      formGrid(field("Report", kind), picker.el),
      status,
      actionsRow(previewBtn, printBtn, exportBtn),
      exportStatus);
    const frame = docFrame(1000);
    const previewCard = h("section", { class: "card report-preview", hidden: true }, frame.el);
    const el = h("div", {}, card("Management reports", "chart-column", form), previewCard);
    let previewed = false;

    function request() {
      return { kind: kind.value, unitId: kind.value === "tenant" ? picker.value() : 0 };
    }

    // A preview changes nothing in the ledger, so it is a look-up (no snapshot reload).
    form.addEventListener("submit", (event) => {
      event.preventDefault();
      runLookup(previewBtn, status, () => api.get("/api/report-preview", request()), (r) => {
        const label = REPORT_KINDS.find((k) => k.value === kind.value).label;
        previewCard.hidden = false;
        frame.show(fragmentPage(r.html, label));
        printBtn.disabled = false;
        previewed = true;
      });
    });
    printBtn.addEventListener("click", () => frame.print());
    exportBtn.addEventListener("click", () => runLookup(exportBtn, exportStatus, () => api.post("/api/export-reports", { unitId: request().unitId }), (r) => {
      showNotice(exportStatus, "ok", "The four reports and the rent roll CSV were saved in " + r.exportDir);
    }));
    kind.addEventListener("change", () => {
      picker.el.hidden = kind.value !== "tenant";
      if (kind.value !== "tenant" || picker.value()) form.requestSubmit();
    });
    picker.onChange(() => { if (kind.value === "tenant" && picker.value()) form.requestSubmit(); });

    return {
      el,
      update(state) { picker.setUnits(state.units); },
      onShow() { if (!previewed) form.requestSubmit(); },
    };
  },
});
