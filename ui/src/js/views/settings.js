// Agency settings: the five presets, the agency's identity and wording, defaults, and the logo.

const PRESETS = [
  { key: "residential_apartments", name: "Residential apartments", about: "Apartment courts and blocks with garbage, water and security fees." },
  { key: "commercial_mall", name: "Commercial centre", about: "Plazas, offices, shops and godowns with common-area maintenance." },
  { key: "gated_villas", name: "Gated estate", about: "Maisonettes and villas with estate service charge and deposit escrow." },
  { key: "hostel_serviced", name: "Hostel & serviced rooms", about: "Student hostels and furnished studios with utility billing." },
  { key: "property_agency", name: "Multi-landlord agency", about: "Leases for many landlords, rent roll and remittances." },
];

// Largest logo accepted: it travels inside every document and every snapshot.
const LOGO_MAX_BYTES = 512 * 1024;

const SETTINGS_FIELDS = [
  { section: "Agency", key: "agencyName", label: "Agency or estate name" },
  { section: "Agency", key: "tagline", label: "Tagline" },
  { section: "Agency", key: "addressLine", label: "Postal address" },
  { section: "Agency", key: "phoneEmail", label: "Phone and e-mail" },
  { section: "Agency", key: "agencyRegInfo", label: "Registration line", hint: "e.g. EARB registration and KRA PIN." },
  { section: "Agency", key: "paybillBankInfo", label: "Payment instructions", hint: "Printed on documents: Paybill number, account rules, bank." },
  { section: "Wording", key: "propertyLabel", label: "Word for a property" },
  { section: "Wording", key: "unitLabel", label: "Word for a unit code" },
  { section: "Wording", key: "serviceChargeLabel", label: "Word for the service charge" },
  { section: "Wording", key: "receiptFooter", label: "Receipt footer", wide: true },
  { section: "Defaults for new units", key: "defaultCommissionPct", label: "Management commission (%)", number: true },
  { section: "Defaults for new units", key: "defaultGarbageServiceKES", label: "Service charge (KES)", number: true },
  { section: "Documents", key: "sign1Title", label: "Signature line 1" },
  { section: "Documents", key: "sign2Title", label: "Signature line 2" },
  { section: "Documents", key: "sign3Title", label: "Signature line 3" },
];

app.register({
  id: "settings",
  title: "Settings",
  icon: "gear",
  group: "Reports & settings",
  create() {
    // ---- Presets ----
    const presetStatus = statusBox();
    const presetGrid = h("div", { class: "preset-grid" });
    const presetCard = card("Kind of business", "building",
      pageIntro("A preset rewords the labels and sets the default commission, service charge, brand colour and signature titles for a kind of business. " +
        "The agency's name, contacts, footer and logo stay as they are."),
      presetStatus, presetGrid);

    function renderPresets() {
      const current = app.settings().agencyPreset;
      fill(presetGrid, PRESETS.map((p) => {
        const active = p.key === current;
        const btn = h("button", { type: "button", class: "btn btn-small" + (active ? "" : " btn-primary"), dataset: { preset: p.key } },
          icon(active ? "rotate" : "check"), h("span", { text: active ? "Apply again" : "Apply" }));
        btn.addEventListener("click", () => runAction(btn, presetStatus, () => api.post("/api/preset", { agencyPreset: p.key }), () => {
          dirty = false;
          showNotice(presetStatus, "ok", "Applied the " + p.name.toLowerCase() + " preset.");
        }));
        return h("div", { class: "preset" + (active ? " is-active" : ""), dataset: { key: p.key } },
          h("div", { class: "preset-name" }, h("span", { text: p.name }), active ? h("span", { class: "badge badge-occupied", text: "In use" }) : null),
          h("div", { class: "preset-about muted small", text: p.about }),
          btn);
      }));
    }

    // ---- Agency form ----
    const inputs = {};
    const sections = new Map();
    for (const f of SETTINGS_FIELDS) {
      const input = f.number ? numberInput() : textInput();
      inputs[f.key] = input;
      if (!sections.has(f.section)) sections.set(f.section, []);
      sections.get(f.section).push(field(f.label, input, { hint: f.hint, wide: f.wide }));
    }
    const colorPicker = h("input", { type: "color", class: "color-swatch", "aria-label": "Pick the brand colour" });
    const colorText = textInput({ placeholder: "#0d9488", "aria-label": "Brand colour" });
    colorPicker.addEventListener("input", () => { colorText.value = colorPicker.value; dirty = true; });
    colorText.addEventListener("input", () => { if (/^#[0-9a-f]{6}$/i.test(colorText.value.trim())) colorPicker.value = colorText.value.trim(); });
    const colorRow = h("div", { class: "color-row" }, colorPicker, colorText);
    colorRow.input = colorText;
    sections.get("Documents").push(field("Brand colour", colorRow));

    const logoImg = h("img", { class: "logo-preview", alt: "Agency logo" });
    const logoEmpty = h("div", { class: "logo-empty muted small", text: "No logo" });
    const logoInput = h("input", { type: "file", accept: "image/png,image/jpeg,image/gif,image/webp,image/svg+xml", class: "visually-hidden", id: nextId("file") });
    const logoRemove = plainButton("trash-can", "Remove logo", { class: "btn btn-small" });
    const logoHint = h("div", { class: "field-hint", text: "PNG, JPEG, SVG, GIF or WebP up to 512 KB. Saved with the settings." });
    let logoUri = "";
    function showLogo() {
      if (logoUri) {
        logoImg.src = logoUri;
        logoImg.hidden = false;
        logoEmpty.hidden = true;
        logoRemove.hidden = false;
      } else {
        logoImg.removeAttribute("src");
        logoImg.hidden = true;
        logoEmpty.hidden = false;
        logoRemove.hidden = true;
      }
    }
    const status = statusBox();
    logoInput.addEventListener("change", () => {
      const file = logoInput.files[0];
      logoInput.value = "";
      if (!file) return;
      if (!/^image\//.test(file.type)) {
        showNotice(status, "error", "The logo must be an image file.");
        return;
      }
      if (file.size > LOGO_MAX_BYTES) {
        showNotice(status, "error", "The logo is " + formatNumber(file.size / 1024, 0) + " KB; please choose an image of 512 KB or less.");
        return;
      }
      const reader = new FileReader();
      reader.onload = () => {
        logoUri = String(reader.result);
        dirty = true;
        showLogo();
        showNotice(status, "info", "Logo ready. Save the settings to keep it.");
      };
      reader.onerror = () => showNotice(status, "error", "The logo could not be read.");
      reader.readAsDataURL(file);
    });
    logoRemove.addEventListener("click", () => {
      logoUri = "";
      dirty = true;
      showLogo();
    });
    const logoBox = h("div", { class: "logo-box" }, h("div", { class: "logo-frame" }, logoImg, logoEmpty),
      h("div", { class: "logo-actions" }, h("label", { class: "btn btn-small", for: logoInput.id }, icon("image"), " Upload logo"), logoInput, logoRemove, logoHint));

    const saveBtn = primaryButton("check", "Save settings");
    const resetBtn = plainButton("rotate", "Discard changes", { onclick: () => { dirty = false; clearNotice(status); fillForm(); } });
    const form = h("form", { class: "settings-form", novalidate: true },
      [...sections.entries()].map(([title, fields]) => h("fieldset", { class: "fieldset" }, h("legend", { text: title }), formGrid(fields))),
      h("fieldset", { class: "fieldset" }, h("legend", { text: "Logo" }), logoBox),
      status,
      h("div", { class: "form-actions" }, saveBtn, resetBtn));
    let dirty = false;
    form.addEventListener("input", () => { dirty = true; });

    function fillForm() {
      const s = app.settings();
      for (const f of SETTINGS_FIELDS) {
        const v = s[f.key];
        inputs[f.key].value = f.number ? String(Number(v) || 0) : (v === undefined || v === null ? "" : String(v));
      }
      colorText.value = s.brandColor || "";
      if (/^#[0-9a-f]{6}$/i.test(colorText.value)) colorPicker.value = colorText.value;
      logoUri = s.logoDataURI || "";
      showLogo();
    }

    onSubmit(form, saveBtn, status, () => {
      const body = {};
      for (const f of SETTINGS_FIELDS) body[f.key] = f.number ? numberOf(inputs[f.key]) : inputs[f.key].value;
      body.brandColor = colorText.value;
      body.logoDataURI = logoUri;
      return api.post("/api/settings", body);
    }, () => {
      dirty = false;
      showNotice(status, "ok", "Settings saved.");
    });

    const el = h("div", {}, presetCard, card("Agency details", "gear", form));
    return {
      el,
      update() {
        renderPresets();
        if (!dirty) fillForm();
      },
    };
  },
});
