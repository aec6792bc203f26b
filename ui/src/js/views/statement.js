// Paybill statement upload: a CSV from the file picker or dropped on the page, matched to units by the
// account reference; whatever names no unit is parked for assignment.

// Splits one CSV line for the preview: commas separate, double quotes enclose, "" is a quote.
function splitCsvLine(line) {
  const out = [];
  let cur = "";
  let quoted = false;
  for (let i = 0; i < line.length; i++) {
    const c = line[i];
    if (quoted) {
      if (c === '"' && line[i + 1] === '"') { cur += '"'; i++; }
      else if (c === '"') quoted = false;
      else cur += c;
    } else if (c === '"' && cur.trim() === "") {
      quoted = true;
      cur = "";
    } else if (c === ",") {
      out.push(cur.trim());
      cur = "";
    } else {
      cur += c;
    }
  }
  out.push(cur.trim());
  return out;
}

const STATEMENT_COLUMNS = ["Receipt", "Time", "Phone", "Sender", "Account", "Amount"];

app.register({
  id: "statement",
  title: "Paybill statement",
  icon: "file-import",
  group: "M-Pesa Paybill",
  create() {
    const fileInput = h("input", { type: "file", accept: ".csv,text/csv,text/plain", class: "visually-hidden", id: nextId("file") });
    const chooseLabel = h("label", { class: "btn", for: fileInput.id }, icon("upload"), " Choose statement file");
    const fileInfo = h("div", { class: "file-info", hidden: true });
    const zone = h("div", { class: "drop-zone", tabindex: "-1" },
      icon("cloud-arrow-up", "drop-icon"),
      h("div", { class: "drop-title", text: "Drop the M-Pesa Paybill statement (CSV) here" }),
      h("div", { class: "muted small", text: "or" }),
      chooseLabel, fileInput);
    const preview = h("div", { class: "statement-preview", hidden: true });
    const status = statusBox();
    const importBtn = primaryButton("file-import", "Import statement", { disabled: true });
    const result = h("div", { class: "result-box", hidden: true });
    const form = h("form", { novalidate: true }, zone, fileInfo, preview, status, actionsRow(importBtn), result);

    const templateStatus = statusBox();
    const templateBtn = plainButton("download", "Save a blank template");
    const el = h("div", {},
      card("Import a statement", "file-import", pageIntro("Tenants pay to the Paybill with their unit code as the account (for example APT-B4), " +
        "or the code followed by -DEP for a deposit. Matched receipts are posted at once; receipts already in the ledger are skipped."), form),
      card("Statement template", "file-lines",
        pageIntro("Columns, in order: ReceiptNo, CompletionTime, MSISDN, SenderName, AccountReference, AmountKES."),
        actionsRow(templateBtn), templateStatus));

    let loaded = null;  // {name, text}

    async function take(file) {
      clearNotice(status);
      result.hidden = true;
      if (!file) return;
      let text;
      try {
        text = await file.text();
      } catch (err) {
        showNotice(status, "error", "The file could not be read: " + err.message);
        return;
      }
      loaded = { name: file.name, text };
      const lines = text.split(/\r\n|\n|\r/).filter((l) => l.trim() !== "");
      fill(fileInfo, icon("file-lines"), h("strong", { text: file.name }),
        h("span", { class: "muted", text: " · " + formatNumber(file.size, 0) + " bytes · " + lines.length + (lines.length === 1 ? " line" : " lines") }));
      fileInfo.hidden = false;
      const rows = lines.slice(0, 8).map(splitCsvLine);
      fill(preview, h("div", { class: "muted small", text: lines.length > 8 ? "First 8 lines" : "Contents" }),
        dataTable(STATEMENT_COLUMNS.map((label, i) => ({ label, cell: (r) => r[i] || "" })), rows, { cls: "compact", keepTable: true }));
      preview.hidden = false;
      importBtn.disabled = false;
    }

    fileInput.addEventListener("change", () => take(fileInput.files[0]));
    for (const type of ["dragenter", "dragover"]) {
      zone.addEventListener(type, (e) => { e.preventDefault(); zone.classList.add("is-over"); });
    }
    zone.addEventListener("dragleave", () => zone.classList.remove("is-over"));
    zone.addEventListener("drop", (e) => {
      e.preventDefault();
      zone.classList.remove("is-over");
      const file = e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0];
      take(file);
    });

    onSubmit(form, importBtn, status, () => {
      result.hidden = true;
      if (!loaded) return Promise.reject(new Error("Choose a statement file first."));
      return api.post("/api/import-mpesa", { csvContent: loaded.text });
    }, (r) => {
      const parts = [
        r.matchedCount + " matched and posted",
        r.unmatchedCount + " parked for assignment",
        r.skippedDupes + " skipped (already in the ledger)",
      ];
      const body = [noticeNode("ok", "Imported " + loaded.name + ": " + parts.join(", ") + ".")];
      if (r.unmatchedCount > 0) {
        body.push(h("a", { class: "btn btn-small", href: "#/unmatched" }, icon("link"), " Assign the parked entries"));
      }
      fill(result, body);
      result.hidden = false;
      fileInput.value = "";
    });

    templateBtn.addEventListener("click", () => runLookup(templateBtn, templateStatus, () => api.post("/api/template", {}), (r) => {
      showNotice(templateStatus, "ok", "Template saved to " + r.filePath);
    }));

    // Dropping a file anywhere else must not make the browser leave the program to open it.
    window.addEventListener("dragover", (e) => e.preventDefault());
    window.addEventListener("drop", (e) => {
      e.preventDefault();
      if (app.currentId !== "statement" || zone.contains(e.target)) return;
      take(e.dataTransfer && e.dataTransfer.files && e.dataTransfer.files[0]);
    });

    return { el, update() {} };
  },
});
