// Small DOM helpers. Every value reaches the page as a text node or an attribute, never as markup.

// h("button", {class: "btn", type: "button", onclick: fn}, "Save") builds an element.
// Props: class, text, dataset (object), style (object), on<event> (listener), hidden/disabled/checked/value
// (set as properties), anything else as an attribute. Children: strings and numbers become text nodes,
// nodes are appended, arrays are flattened, null/undefined/false are skipped.
function h(tag, props, ...children) {
  const el = document.createElement(tag);
  if (props) {
    for (const key of Object.keys(props)) {
      const value = props[key];
      if (value === undefined || value === null || value === false) continue;
      if (key === "class") el.className = value;
      else if (key === "text") el.textContent = String(value);
      else if (key === "dataset") Object.assign(el.dataset, value);
      else if (key === "style") Object.assign(el.style, value);
      else if (key.startsWith("on") && typeof value === "function") el.addEventListener(key.slice(2), value);
      else if (key === "hidden" || key === "disabled" || key === "checked" || key === "value" ||
               key === "selected" || key === "readOnly" || key === "multiple") el[key] = value;
      else el.setAttribute(key, value === true ? "" : String(value));
    }
  }
  append(el, children);
  return el;
}

function append(parent, children) {
  for (const child of children) {
    if (child === null || child === undefined || child === false) continue;
    if (Array.isArray(child)) append(parent, child);
    else if (child instanceof Node) parent.appendChild(child);
    else parent.appendChild(document.createTextNode(String(child)));
  }
  return parent;
}

function clear(el) {
  while (el.firstChild) el.removeChild(el.firstChild);
  return el;
}

// Replaces the children of el.
function fill(el, ...children) {
  clear(el);
  return append(el, children);
}

// An icon of the icon font: icon("print") or icon("fa-print").
function icon(name, extraClass) {
  const cls = name.startsWith("fa-") ? name : "fa-" + name;
  return h("i", { class: "fa " + cls + (extraClass ? " " + extraClass : ""), "aria-hidden": "true" });
}

// Text made safe to place inside HTML markup (only for documents we build for a sandboxed frame).
function escapeHtml(text) {
  return String(text)
    .replace(/&/g, "&amp;")
    .replace(/</g, "&lt;")
    .replace(/>/g, "&gt;")
    .replace(/"/g, "&quot;")
    .replace(/'/g, "&#39;");
}

// Today as "yyyy-mm-dd" and this month as "yyyy-mm", from the local clock.
function todayText() {
  const d = new Date();
  return d.getFullYear() + "-" + String(d.getMonth() + 1).padStart(2, "0") + "-" + String(d.getDate()).padStart(2, "0");
}

function thisMonthText() {
  return todayText().slice(0, 7);
}

// A number typed into a field: blank or unreadable text reads as 0, as the server reads a missing amount.
function numberOf(input) {
  const text = String(input.value).trim().replace(/,/g, "");
  if (text === "") return 0;
  const n = Number(text);
  return Number.isFinite(n) ? n : 0;
}
