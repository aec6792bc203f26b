// Unit register: search, sort, add and edit units; balances shown as owed, in credit or settled.

app.register({
  id: "units",
  title: "Units",
  icon: "building",
  group: "Tenants & units",
  create() {
    const search = h("input", { type: "search", class: "input search-input", placeholder: "Search code, property, tenant, landlord or phone",
      "aria-label": "Search units", autocomplete: "off" });
    const sort = selectInput([
      { value: "property", label: "Property, then code" },
      { value: "code", label: "Code A–Z" },
      { value: "arrears", label: "Highest balance owed" },
      { value: "rent", label: "Highest rent" },
      { value: "payable", label: "Most owed to landlord" },
      { value: "vacant", label: "Vacant first" },
    ], { "aria-label": "Sort units" });
    const addBtn = plainButton("plus", "Add unit", { class: "btn btn-primary", onclick: () => openEditor(null) });
    const countLine = h("div", { class: "muted small", "aria-live": "polite" });
    const tableBox = h("div");

    const el = h("div", {},
      h("div", { class: "toolbar" },
        h("div", { class: "search-wrap" }, icon("magnifying-glass"), search), sort, addBtn),
      countLine,
      tableBox);

    // ---- Editor ----
    const f = {
      code: textInput({ placeholder: "e.g. APT-B4", autocapitalize: "characters" }),
      property: textInput({ list: "property-names" }),
      landlord: textInput({ autocomplete: "off" }),
      landlordPhone: textInput({ type: "tel", inputmode: "tel", placeholder: "07XX XXX XXX" }),
      tenant: textInput({}),
      tenantPhone: textInput({ type: "tel", inputmode: "tel", placeholder: "07XX XXX XXX" }),
      rent: moneyInput(),
      service: moneyInput(),
      deposit: moneyInput(),
      commission: numberInput({ placeholder: "8" }),
    };
    const propertyList = h("datalist", { id: "property-names" });
    const labels = { code: h("span"), property: h("span"), service: h("span") };
    const editorTitle = h("h2", { class: "dialog-title" });
    const codeWarning = h("div", { class: "field-hint field-warning", hidden: true });
    const editorFacts = h("div");
    const editorStatus = statusBox();
    const saveBtn = primaryButton("check", "Save unit");
    const form = h("form", { class: "dialog-form", novalidate: true },
      h("div", { class: "dialog-head" }, editorTitle,
        h("button", { type: "button", class: "icon-btn", "aria-label": "Close", onclick: () => dialog.close() }, icon("xmark"))),
      editorFacts,
      formGrid(
        field(labels.code, f.code, { after: codeWarning }),
        field(labels.property, f.property),
        field("Landlord name", f.landlord),
        field("Landlord phone", f.landlordPhone),
        field("Tenant name", f.tenant, { hint: "Leave empty for a vacant unit." }),
        field("Tenant phone", f.tenantPhone),
        field("Monthly rent (KES)", f.rent),
        field(labels.service, f.service, { hint: "Billed every month with the rent." }),
        field("Security deposit held (KES)", f.deposit, { hint: "Can only be raised here; a move-out refund releases it." }),
        field("Management commission (%)", f.commission)),
      propertyList,
      editorStatus,
      actionsRow(saveBtn, plainButton(null, "Cancel", { onclick: () => dialog.close() })));
    const dialog = h("dialog", { class: "dialog", "aria-label": "Unit" }, form);
    el.appendChild(dialog);
    let editing = null;

    // The ledger matches codes without their separators, so "apt b4" names the unit APT-B4: saving a new
    // unit under a code already in use edits that unit. Say so before the user saves.
    function compactCode(text) {
      return String(text).toUpperCase().replace(/[^A-Z0-9]/g, "");
    }
    function checkCode() {
      const compact = compactCode(f.code.value);
      const same = editing || compact.length < 2 ? null : app.state.units.find((u) => compactCode(u.unitCode) === compact);
      codeWarning.textContent = same ? same.unitCode + " already exists: saving will update that unit." : "";
      codeWarning.hidden = !same;
    }
    f.code.addEventListener("input", checkCode);

    function openEditor(unit) {
      const s = app.settings();
      editing = unit;
      clearNotice(editorStatus);
      codeWarning.hidden = true;
      labels.code.textContent = s.unitLabel;
      labels.property.textContent = s.propertyLabel;
      labels.service.textContent = s.serviceChargeLabel + " (KES)";
      fill(propertyList, [...new Set(app.state.units.map((u) => u.propertyName))].sort().map((p) => h("option", { value: p })));
      if (unit) {
        editorTitle.textContent = "Edit " + unit.unitCode;
        f.code.value = unit.unitCode;
        f.code.readOnly = true;
        f.property.value = unit.propertyName;
        f.landlord.value = unit.landlordName;
        f.landlordPhone.value = unit.landlordPhone;
        f.tenant.value = unit.tenantName;
        f.tenantPhone.value = unit.tenantPhone;
        f.rent.value = formatNumber(unit.monthlyRentKES, 2);
        f.service.value = formatNumber(unit.garbageServiceKES, 2);
        f.deposit.value = formatNumber(unit.securityDepositHeldKES, 2);
        f.commission.value = String(unit.commissionPct);
        fill(editorFacts, factList([
          ["Tenant balance", balanceNode(unit.tenantArrearsKES)],
          ["Owed to landlord", moneyNode(unit.landlordPayableKES)],
          ["Last billed", unit.lastBilledMonth || "Never"],
        ]));
      } else {
        editorTitle.textContent = "Add a unit";
        f.code.readOnly = false;
        for (const key of ["code", "property", "landlord", "landlordPhone", "tenant", "tenantPhone", "rent", "deposit"]) f[key].value = "";
        f.service.value = formatNumber(s.defaultGarbageServiceKES, 2);
        f.commission.value = String(s.defaultCommissionPct);
        clear(editorFacts);
      }
      dialog.showModal();
      (unit ? f.property : f.code).focus();
    }

    onSubmit(form, saveBtn, editorStatus, () => api.post("/api/unit", {
      unitCode: f.code.value,
      propertyName: f.property.value,
      landlordName: f.landlord.value,
      landlordPhone: f.landlordPhone.value,
      tenantName: f.tenant.value,
      tenantPhone: f.tenantPhone.value,
      monthlyRentKES: numberOf(f.rent),
      garbageServiceKES: numberOf(f.service),
      securityDepositHeldKES: numberOf(f.deposit),
      commissionPct: numberOf(f.commission),
    }), () => {
      dialog.close();
      toast("ok", (editing ? "Saved " : "Added ") + (editing ? editing.unitCode : "the unit") + ".");
    });

    // ---- Table ----
    function matches(u, q) {
      if (!q) return true;
      const hay = [u.unitCode, u.unitCode.replace(/-/g, ""), u.propertyName, u.tenantName, u.landlordName, u.tenantPhone, u.landlordPhone]
        .join(" ").toLowerCase();
      return q.split(/\s+/).every((word) => hay.includes(word));
    }
    const sorters = {
      property: (a, b) => a.propertyName.localeCompare(b.propertyName) || a.unitCode.localeCompare(b.unitCode),
      code: (a, b) => a.unitCode.localeCompare(b.unitCode),
      arrears: (a, b) => b.tenantArrearsKES - a.tenantArrearsKES || a.unitCode.localeCompare(b.unitCode),
      rent: (a, b) => b.monthlyRentKES - a.monthlyRentKES || a.unitCode.localeCompare(b.unitCode),
      payable: (a, b) => b.landlordPayableKES - a.landlordPayableKES || a.unitCode.localeCompare(b.unitCode),
      vacant: (a, b) => (a.occupancyStatus === b.occupancyStatus ? 0 : a.occupancyStatus === "VACANT" ? -1 : 1) || a.unitCode.localeCompare(b.unitCode),
    };

    function render() {
      const s = app.settings();
      const all = app.state.units || [];
      const q = search.value.trim().toLowerCase();
      const rows = all.filter((u) => matches(u, q)).sort(sorters[sort.value] || sorters.property);
      countLine.textContent = q ? rows.length + " of " + countText(all.length, "unit", "units") : countText(all.length, "unit", "units");
      fill(tableBox, dataTable([
        { label: s.unitLabel, head: true, cell: (u) => h("div", { class: "cell-stack" }, h("strong", { class: "unit-code", text: u.unitCode }), statusBadge(u)) },
        { label: s.propertyLabel, cell: (u) => u.propertyName },
        { label: "Tenant", cell: (u) => u.tenantName ? h("div", { class: "cell-stack" }, h("span", { text: u.tenantName }), h("span", { class: "muted small", text: u.tenantPhone })) : h("span", { class: "muted", text: "None" }) },
        { label: "Landlord", cell: (u) => h("div", { class: "cell-stack" }, h("span", { text: u.landlordName }),
          u.landlordPhone ? h("span", { class: "muted small", text: u.landlordPhone }) : null,
          h("span", { class: "muted small", text: formatPct(u.commissionPct) + " commission" })) },
        { label: "Rent a month", num: true, cell: (u) => h("div", { class: "cell-stack" }, moneyNode(u.monthlyRentKES),
          h("span", { class: "muted small", title: s.serviceChargeLabel, text: "+ " + formatKes(u.garbageServiceKES) + " service" })) },
        { label: "Deposit held", num: true, cell: (u) => moneyNode(u.securityDepositHeldKES) },
        { label: "Tenant balance", num: true, cell: (u) => h("div", { class: "cell-stack" }, balanceNode(u.tenantArrearsKES),
          h("span", { class: "muted small", text: u.lastBilledMonth ? "Billed to " + u.lastBilledMonth : "Never billed" })) },
        { label: "Owed to landlord", num: true, cell: (u) => moneyNode(u.landlordPayableKES) },
        { label: "", cls: "cell-actions", cell: (u) => h("button", { type: "button", class: "btn btn-small", "aria-label": "Edit " + u.unitCode, title: "Edit " + u.unitCode, onclick: () => openEditor(u) }, icon("pen"), h("span", { class: "phone-only", text: " Edit" })) },
      ], rows, {
        cls: "units-table",
        empty: all.length ? "No unit matches the search." : "No units yet. Add the first one with “Add unit”.",
      }));
    }
    search.addEventListener("input", render);
    sort.addEventListener("change", render);

    return {
      el,
      update: render,
      handle(request) {
        if (request && request.editUnitId) {
          const unit = app.state.units.find((u) => u.id === request.editUnitId);
          if (unit) openEditor(unit);
        }
      },
    };
  },
});
