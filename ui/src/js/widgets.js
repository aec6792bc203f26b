// Building blocks shared by the screens: notices, actions, form fields, the unit picker, tables and the
// document viewer.

// ---- Notices and toasts ----

function noticeNode(kind, text) {
  const icons = { error: "triangle-exclamation", ok: "circle-check", info: "circle-info" };
  return h("div", { class: "notice notice-" + kind, role: kind === "error" ? "alert" : "status" },
    icon(icons[kind] || "circle-info"), h("span", { class: "notice-text", text }));
}

function showNotice(box, kind, text) {
  fill(box, noticeNode(kind, text));
  box.hidden = false;
}

function clearNotice(box) {
  clear(box);
  box.hidden = true;
}

function statusBox() {
  return h("div", { class: "status-box", hidden: true });
}

function toast(kind, text) {
  const area = document.getElementById("toasts");
  const node = noticeNode(kind, text);
  node.classList.add("toast");
  area.appendChild(node);
  setTimeout(() => node.classList.add("toast-leaving"), 3600);
  setTimeout(() => node.remove(), 4000);
}

// ---- Actions ----

// Runs one user action: the button is disabled while the request is in flight, a refusal shows the
// server's own message in the status box (or a toast), and after a success the snapshot is reloaded so
// every screen shows the new balances. Returns the reply, or undefined when refused.
async function runAction(button, status, work, onDone, reload = true) {
  if (button.classList.contains("is-busy")) return undefined;
  button.disabled = true;
  button.classList.add("is-busy");
  button.setAttribute("aria-busy", "true");
  if (status) clearNotice(status);
  let result;
  try {
    result = await work();
  } catch (err) {
    if (status) showNotice(status, "error", err.message);
    else toast("error", err.message);
    result = undefined;
  } finally {
    button.disabled = false;
    button.classList.remove("is-busy");
    button.removeAttribute("aria-busy");
  }
  if (result !== undefined) {
    if (onDone) onDone(result);
    if (reload) await app.reload();
  }
  return result;
}

// The same for a look-up that changes nothing in the ledger: no reload afterwards.
function runLookup(button, status, work, onDone) {
  return runAction(button, status, work, onDone, false);
}

// Wires a form's submit (button click or Enter) to an action.
function onSubmit(form, button, status, work, onDone) {
  form.addEventListener("submit", (event) => {
    event.preventDefault();
    runAction(button, status, work, onDone);
  });
}

// ---- Form fields ----

let fieldCounter = 0;

function nextId(prefix) {
  fieldCounter += 1;
  return prefix + "-" + fieldCounter;
}

// A labelled control. `label` is a text or a node (a span kept to relabel it later).
function field(label, control, options) {
  const opts = options || {};
  const target = control.input || control;  // a suggest box labels its text input
  if (!target.id) target.id = nextId("f");
  const parts = [h("label", { class: "field-label", for: target.id }, label), control];
  if (opts.after) parts.push(opts.after);
  if (opts.hint) parts.push(h("div", { class: "field-hint" }, opts.hint));
  return h("div", { class: "field" + (opts.wide ? " field-wide" : "") + (opts.cls ? " " + opts.cls : "") }, parts);
}

function textInput(props) {
  return h("input", Object.assign({ type: "text", class: "input", autocomplete: "off", spellcheck: "false" }, props || {}));
}

function moneyInput(props) {
  return h("input", Object.assign({ type: "text", class: "input input-num", inputmode: "decimal", autocomplete: "off",
    placeholder: "0.00" }, props || {}));
}

function numberInput(props) {
  return h("input", Object.assign({ type: "text", class: "input input-num", inputmode: "decimal", autocomplete: "off" },
    props || {}));
}

function textArea(props) {
  return h("textarea", Object.assign({ class: "input", rows: 2 }, props || {}));
}

function selectInput(options, props) {
  const select = h("select", Object.assign({ class: "input" }, props || {}));
  for (const opt of options) select.appendChild(h("option", { value: opt.value }, opt.label));
  return select;
}

// Free text with suggestions (payment modes, utility types).
function suggestInput(suggestions, props) {
  const listId = nextId("list");
  const input = textInput(Object.assign({ list: listId }, props || {}));
  const list = h("datalist", { id: listId }, suggestions.map((s) => h("option", { value: s })));
  const wrap = h("div", { class: "suggest" }, input, list);
  wrap.input = input;
  return wrap;
}

// A row of mutually exclusive choices shown as buttons; value(), set(value) and onChange(fn).
function segmented(name, choices, initial) {
  let current = initial;
  const listeners = [];
  const buttons = choices.map((choice) => h("button", {
    type: "button", class: "seg-btn", "aria-pressed": String(choice.value === initial), dataset: { value: choice.value },
    onclick: () => set(choice.value),
  }, choice.icon ? icon(choice.icon) : null, choice.label));
  const el = h("div", { class: "segmented", role: "group", "aria-label": name }, buttons);
  function set(value) {
    current = value;
    for (const b of buttons) b.setAttribute("aria-pressed", String(b.dataset.value === value));
    for (const fn of listeners) fn(value);
  }
  return { el, value: () => current, set, onChange: (fn) => listeners.push(fn) };
}

function formGrid(...children) {
  return h("div", { class: "form-grid" }, children);
}

function actionsRow(...children) {
  return h("div", { class: "form-actions" }, children);
}

function primaryButton(iconName, text, props) {
  return h("button", Object.assign({ type: "submit", class: "btn btn-primary" }, props || {}), icon(iconName), h("span", { text }));
}

function plainButton(iconName, text, props) {
  return h("button", Object.assign({ type: "button", class: "btn" }, props || {}), iconName ? icon(iconName) : null, h("span", { text }));
}

function card(title, iconName, ...body) {
  return h("section", { class: "card" },
    title ? h("h2", { class: "card-title" }, iconName ? icon(iconName) : null, h("span", { text: title })) : null,
    body);
}

function pageIntro(text) {
  return h("p", { class: "page-intro", text });
}

// ---- Money and balances ----

function moneyNode(amount, cls) {
  return h("span", { class: "money" + (cls ? " " + cls : ""), text: formatKes(amount) });
}

// A tenant balance in words anyone reads the same way: what is owed, a credit, or settled.
function balanceNode(arrears) {
  const n = Number(arrears) || 0;
  if (n > 0.009) return h("span", { class: "badge badge-due" }, "Owes " + formatKes(n));
  if (n < -0.009) return h("span", { class: "badge badge-credit" }, "Credit " + formatKes(-n));
  return h("span", { class: "badge badge-settled" }, "Settled");
}

function statusBadge(unit) {
  return unit.occupancyStatus === "OCCUPIED"
    ? h("span", { class: "badge badge-occupied", text: "Occupied" })
    : h("span", { class: "badge badge-vacant", text: "Vacant" });
}

// ---- Unit picker ----

function unitOptionText(unit) {
  const who = unit.tenantName ? unit.tenantName : "Vacant";
  return unit.unitCode + " — " + who + " — " + unit.propertyName;
}

// A select of every unit with a summary of the chosen one below it. `describe(unit)` gives the summary
// nodes; the choice survives snapshot reloads.
function unitPicker(options) {
  const opts = options || {};
  const select = h("select", { class: "input unit-select" });
  const summary = h("div", { class: "unit-summary", hidden: true });
  let units = [];
  const labelSpan = h("span", { text: opts.label || "Unit" });
  const wrap = field(labelSpan, select, { wide: opts.wide });
  wrap.appendChild(summary);
  const listeners = [];

  function current() {
    const id = Number(select.value);
    return units.find((u) => u.id === id) || null;
  }
  function render() {
    const unit = current();
    if (unit && opts.describe) {
      fill(summary, opts.describe(unit));
      summary.hidden = false;
    } else {
      clear(summary);
      summary.hidden = true;
    }
  }
  select.addEventListener("change", () => {
    render();
    for (const fn of listeners) fn(current());
  });

  return {
    el: wrap,
    select,
    setLabel(text) { labelSpan.textContent = text; },
    setUnits(list) {
      units = (list || []).filter(opts.filter || (() => true));
      const keep = select.value;
      clear(select);
      select.appendChild(h("option", { value: "0" }, units.length ? "Choose a unit…" : "No units registered yet"));
      for (const u of units) select.appendChild(h("option", { value: String(u.id) }, unitOptionText(u)));
      if (units.some((u) => String(u.id) === keep)) select.value = keep;
      else select.value = "0";
      render();
    },
    value() { return Number(select.value) || 0; },
    unit: current,
    choose(id) {
      select.value = String(id);
      if (select.value !== String(id)) select.value = "0";
      render();
      for (const fn of listeners) fn(current());
    },
    onChange(fn) { listeners.push(fn); },
  };
}

// Summary facts shown under a picker: [["Label", node-or-text], ...].
function factList(pairs) {
  return h("dl", { class: "facts" }, pairs.map(([k, v]) => h("div", { class: "fact" }, h("dt", { text: k }), h("dd", {}, v))));
}

// ---- Tables ----

// columns: {label, cell(row) -> node or text, num, head, cls}. On a phone each row becomes a card whose
// cells carry their column label (the `head` cell is the card's title line), unless options.keepTable.
function dataTable(columns, rows, options) {
  const opts = options || {};
  const head = h("thead", {}, h("tr", {}, columns.map((c) => h("th", { class: (c.num ? "num " : "") + (c.cls || ""), scope: "col" }, c.label))));
  const body = h("tbody");
  if (!rows.length) {
    body.appendChild(h("tr", { class: "empty-row" }, h("td", { colspan: String(columns.length) }, opts.empty || "Nothing recorded yet.")));
  }
  for (const row of rows) {
    const tr = h("tr", {}, columns.map((c) => {
      const value = c.cell(row);
      return h("td", { class: (c.num ? "num " : "") + (c.head ? "cell-head " : "") + (c.cls || ""), "data-label": typeof c.label === "string" ? c.label : "" }, value);
    }));
    if (opts.onRowClick) {
      tr.classList.add("clickable");
      tr.tabIndex = 0;
      tr.addEventListener("click", (e) => { if (!e.target.closest("button, a, input, select")) opts.onRowClick(row); });
      tr.addEventListener("keydown", (e) => { if (e.key === "Enter" && e.target === tr) opts.onRowClick(row); });
    }
    body.appendChild(tr);
  }
  return h("div", { class: "table-wrap" + (opts.keepTable ? "" : " as-cards") + (opts.cls ? " " + opts.cls : "") },
    h("table", { class: "data" }, head, body));
}

// ---- Printing and copying ----

let printFrameEl = null;

// Prints a document in a frame of its own so only the document is printed, never the screen around it.
function printHtml(html) {
  if (printFrameEl) printFrameEl.remove();
  printFrameEl = h("iframe", { class: "print-frame", sandbox: "allow-same-origin allow-modals", title: "Print", "aria-hidden": "true", tabindex: "-1" });
  printFrameEl.addEventListener("load", () => {
    const win = printFrameEl.contentWindow;
    if (!win) return;
    win.focus();
    win.print();
  }, { once: true });
  printFrameEl.srcdoc = html;
  document.body.appendChild(printFrameEl);
}

// The 42-column thermal text as a page for an 80 mm roll.
function thermalPage(text) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>Thermal receipt</title><style>" +
    "@page{size:80mm auto;margin:3mm}html,body{margin:0;background:#fff}" +
    "pre{font:12px/1.3 \"DejaVu Sans Mono\",Consolas,\"Courier New\",monospace;white-space:pre;margin:0;color:#000}" +
    "</style></head><body><pre>" + escapeHtml(text) + "</pre></body></html>";
}

async function copyText(text) {
  try {
    if (navigator.clipboard && window.isSecureContext) {
      await navigator.clipboard.writeText(text);
      return true;
    }
  } catch (err) {
    // falls back to a selection copy below (plain http on the local network has no clipboard API)
  }
  const area = h("textarea", { class: "copy-buffer", readOnly: true, "aria-hidden": "true" });
  area.value = text;
  document.body.appendChild(area);
  area.select();
  let done = false;
  try {
    done = document.execCommand("copy");
  } catch (err) {
    done = false;
  }
  area.remove();
  return done;
}

// ---- Document viewer ----

// Shows a printable document (receipt, work order, voucher, statement, report) in a sandboxed frame:
// scripts never run in it and it cannot reach the page. The frame is laid out at paper width and scaled
// down to fit narrow screens.
function docFrame(paperWidth) {
  const frame = h("iframe", { class: "doc-frame", sandbox: "allow-same-origin allow-modals", title: "Document preview" });
  const box = h("div", { class: "doc-frame-box" }, frame);
  let html = "";
  let zoomed = false;  // a scaled-down page can be looked at full size (tap to switch)
  function fit() {
    const doc = frame.contentDocument;
    if (!doc || !doc.documentElement) return;
    const avail = box.clientWidth;
    if (!avail) return;
    // Lay the page out at paper width first, then widen the frame to whatever the page really needs.
    let width = Math.max(avail, paperWidth);
    frame.style.width = width + "px";
    frame.style.height = "10px";
    width = Math.max(width, doc.documentElement.scrollWidth);
    frame.style.width = width + "px";
    const scale = zoomed ? 1 : avail / width;
    box.classList.toggle("can-zoom", width > avail);
    box.classList.toggle("is-zoomed", zoomed && width > avail);
    const height = Math.max(doc.documentElement.scrollHeight, doc.body ? doc.body.scrollHeight : 0);
    frame.style.height = height + "px";
    frame.style.transform = scale < 1 ? "scale(" + scale + ")" : "";
    box.style.height = Math.ceil(height * scale) + "px";
  }
  frame.addEventListener("load", () => {
    fit();
    const doc = frame.contentDocument;
    if (!doc) return;
    // Images (a logo) can change the height after the first layout.
    for (const img of doc.images) img.addEventListener("load", fit);
    doc.addEventListener("click", () => {
      if (!box.classList.contains("can-zoom")) return;
      zoomed = !zoomed;
      fit();
    });
  });
  if (typeof ResizeObserver === "function") {
    let lastWidth = 0;
    new ResizeObserver(() => {
      if (box.clientWidth && box.clientWidth !== lastWidth) {
        lastWidth = box.clientWidth;
        fit();
      }
    }).observe(box);
  }
  return {
    el: box,
    frame,
    show(documentHtml) {
      html = documentHtml;
      frame.srcdoc = documentHtml;
    },
    html: () => html,
    print() {
      if (html) printHtml(html);
    },
  };
}

// A report fragment made into a page of its own.
function fragmentPage(fragment, title) {
  return "<!doctype html><html><head><meta charset=\"utf-8\"><title>" + escapeHtml(title || "Report") +
    "</title></head><body>" + fragment + "</body></html>";
}

// A card that shows one document with its print buttons and, for receipts, the thermal text.
function docViewer(options) {
  const opts = options || {};
  const title = h("h2", { class: "card-title" });
  const extra = h("div", { class: "doc-extra", hidden: true });
  const frame = docFrame(opts.paperWidth || 794);
  const thermalPre = h("pre", { class: "thermal", tabindex: "0" });
  const copyStatus = h("span", { class: "copy-status", "aria-live": "polite" });
  let thermal = "";
  const printBtn = plainButton("print", "Print", { class: "btn btn-primary", onclick: () => frame.print() });
  const thermalBtn = plainButton("receipt", "Print 80 mm", { onclick: () => { if (thermal) printHtml(thermalPage(thermal)); } });
  const copyBtn = plainButton("copy", "Copy thermal text", {
    onclick: async () => {
      const ok = await copyText(thermal);
      copyStatus.textContent = ok ? "Copied" : "Select the text and copy it";
      setTimeout(() => { copyStatus.textContent = ""; }, 3000);
    },
  });
  const closeBtn = h("button", { type: "button", class: "icon-btn", "aria-label": "Close document", onclick: () => hide() }, icon("xmark"));
  const thermalBox = h("div", { class: "thermal-box" },
    h("h3", { class: "thermal-title" }, icon("receipt"), " 80 mm thermal copy"), thermalPre);
  const el = h("section", { class: "card doc-viewer", hidden: true },
    h("div", { class: "doc-head" }, title, closeBtn),
    extra,
    h("div", { class: "doc-actions" }, printBtn, thermalBtn, copyBtn, copyStatus),
    h("div", { class: "doc-body" }, frame.el, thermalBox));

  function hide() {
    el.hidden = true;
  }
  return {
    el,
    // {title, html, thermal, info}
    show(doc) {
      title.textContent = doc.title;
      thermal = doc.thermal || "";
      thermalPre.textContent = thermal;
      thermalBtn.hidden = !thermal;
      copyBtn.hidden = !thermal;
      thermalBox.hidden = !thermal;
      el.classList.toggle("has-thermal", !!thermal);
      if (doc.info) {
        fill(extra, noticeNode("ok", doc.info));
        extra.hidden = false;
      } else {
        clear(extra);
        extra.hidden = true;
      }
      el.hidden = false;
      frame.show(doc.html || "");
      if (opts.scroll !== false) el.scrollIntoView({ block: "start", behavior: "smooth" });
    },
    hide,
  };
}
