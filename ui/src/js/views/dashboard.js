// Dashboard: portfolio figures, the health of the set-up, milestones, who owes and the latest receipts.

app.register({
  id: "dashboard",
  title: "Dashboard",
  icon: "gauge-high",
  group: "Overview",
  create() {
    const ring = h("div", { class: "health-ring", role: "img" });
    const ringValue = h("div", { class: "health-value" });
    const statusLabel = h("div", { class: "health-status" });
    const healthNote = h("p", { class: "muted small" });
    const health = h("section", { class: "card health-card" },
      h("div", { class: "health-ring-wrap" }, ring, ringValue),
      h("div", { class: "health-text" },
        h("div", { class: "eyebrow", text: "Portfolio health" }), statusLabel, healthNote));

    const kpiGrid = h("div", { class: "kpi-grid" });
    const milestones = h("ol", { class: "milestones" });
    const owes = h("div");
    const recent = h("div");

    const el = h("div", { class: "dashboard" },
      h("div", { class: "dash-top" }, health, kpiGrid),
      h("div", { class: "dash-cols" },
        card("Milestones", "shield-halved", milestones),
        h("div", { class: "dash-stack" },
          card("Tenants who owe", "triangle-exclamation", owes),
          card("Latest receipts", "receipt", recent))));

    function kpi(key, label, value, sub, tone, target) {
      const body = [h("div", { class: "kpi-label", text: label }), h("div", { class: "kpi-value", text: value })];
      if (sub) body.push(h("div", { class: "kpi-sub", text: sub }));
      if (target) {
        return h("a", { class: "kpi kpi-link" + (tone ? " kpi-" + tone : ""), href: "#/" + target, dataset: { kpi: key } }, body);
      }
      return h("div", { class: "kpi" + (tone ? " kpi-" + tone : ""), dataset: { kpi: key } }, body);
    }

    function update(state) {
      const k = state.kpis || {};
      const p = state.progress || {};
      const pct = Math.max(0, Math.min(100, Number(p.healthPct) || 0));
      ring.style.setProperty("--pct", String(pct));
      ring.setAttribute("aria-label", "Health " + pct + "%");
      ringValue.textContent = pct + "%";
      statusLabel.textContent = p.statusLabel || (app.loaded ? "" : app.loadFailed ? "Ledger not loaded" : "Loading…");
      const locked = (p.milestones || []).filter((m) => !m.unlocked).length;
      healthNote.textContent = locked ? locked + " of " + (p.milestones || []).length + " milestones still to reach." :
        (p.milestones || []).length ? "Every milestone reached." : "";

      const arrears = Number(k.totalTenantArrearsKES) || 0;
      const open = Number(k.unmatchedMpesaCount) || 0;
      fill(kpiGrid,
        kpi("units", "Units", String(k.unitCount || 0), (k.occupiedCount || 0) + " occupied · " + (k.vacantCount || 0) + " vacant", "", "units"),
        kpi("rentRoll", "Monthly rent roll", formatKes(k.monthlyRentRollKES), "Occupied units' rent"),
        kpi("billed", "Total billed", formatKes(k.totalBilledKES), countText(k.billingInvoiceCount, "invoice", "invoices"), "", "billing"),
        kpi("collected", "Rent collected", formatKes(k.totalRentCollectedKES), countText(k.paymentCount, "receipt", "receipts"), "", "payments"),
        kpi("arrears", "Tenant arrears", formatKes(arrears), arrears > 0.009 ? "Owed by tenants" : "Nothing overdue", arrears > 0.009 ? "due" : "ok", "units"),
        kpi("deposits", "Deposits held", formatKes(k.totalDepositsHeldKES), "Escrow, not income"),
        kpi("commission", "Commission earned", formatKes(k.totalCommissionEarnedKES), "Agency income"),
        kpi("payable", "Owed to landlords", formatKes(k.totalLandlordPayableKES), "Net after commission & repairs", "", "remittances"),
        kpi("disbursed", "Paid to landlords", formatKes(k.totalLandlordDisbursedKES), countText(k.payoutCount, "remittance", "remittances")),
        kpi("maintenance", "Maintenance", formatKes(k.totalMaintenanceKES), countText(k.maintenanceCount, "work order", "work orders"), "", "workorders"),
        kpi("unmatched", "Unmatched Paybill", String(open), open ? "Waiting to be assigned" : "All matched", open ? "due" : "ok", "unmatched"));

      fill(milestones, (p.milestones || []).map((m) => h("li", { class: "milestone" + (m.unlocked ? " is-unlocked" : ""), dataset: { code: m.code } },
        h("span", { class: "milestone-icon" }, icon(m.icon || "fa-circle-check")),
        h("div", { class: "milestone-text" }, h("div", { class: "milestone-title", text: m.title }), h("div", { class: "milestone-desc", text: m.desc })),
        h("span", { class: "milestone-state", title: m.unlocked ? "Reached" : "Not yet" }, icon(m.unlocked ? "circle-check" : "lock"),
          h("span", { class: "sr-only", text: m.unlocked ? "Reached" : "Not yet" })))));
      if (!(p.milestones || []).length) milestones.appendChild(h("li", { class: "muted", text: "No milestones to show yet." }));

      const owing = (state.units || []).filter((u) => (Number(u.tenantArrearsKES) || 0) > 0.009)
        .sort((a, b) => b.tenantArrearsKES - a.tenantArrearsKES).slice(0, 6);
      fill(owes, dataTable([
        { label: "Unit", cell: (u) => h("strong", { text: u.unitCode }) },
        { label: "Tenant", cell: (u) => u.tenantName || "Vacant" },
        { label: "Balance", num: true, cell: (u) => balanceNode(u.tenantArrearsKES) },
      ], owing, { empty: "No tenant owes anything.", onRowClick: (u) => app.go("payments", { unitId: u.id }) }));

      fill(recent, dataTable([
        { label: "Receipt", cell: (r) => h("strong", { class: "nowrap", text: r.receiptNo }) },
        { label: "Unit", cell: (r) => h("span", { class: "nowrap", text: r.unitCode }) },
        { label: "Kind", cell: (r) => (r.isSecurityDeposit ? "Deposit" : "Rent") },
        { label: "Amount", num: true, cell: (r) => moneyNode(r.amountKES) },
      ], (state.recentPayments || []).slice(0, 6), { empty: "No payments posted yet.", onRowClick: (r) => app.go("receipts", { receiptNo: r.receiptNo }) }));
    }

    return { el, update };
  },
});
