// Portfolio figures for the dashboard and the management reports, computed straight from the tables.
#include "ledger/udb.h"

// Every figure is summed from the tables at call time; nothing is cached, and the six queries are
// read one after another.
TPortfolioStats TRentalErpDB::GetPortfolioStats() {
  Lock lock(*this);
  TPortfolioStats stats;
  {
    // An aggregate over units yields one row even with no units, and COALESCE turns each empty SUM
    // into 0, so an empty ledger reports zeros.
    auto q = OpenQuery(
        "SELECT COUNT(*) AS cnt, "
        "COALESCE(SUM(CASE WHEN occupancy_status = 'OCCUPIED' THEN 1 ELSE 0 END), 0) AS occ_cnt, "
        "COALESCE(SUM(CASE WHEN occupancy_status <> 'OCCUPIED' THEN 1 ELSE 0 END), 0) AS vac_cnt, "
        "COALESCE(SUM(CASE WHEN occupancy_status = 'OCCUPIED' THEN monthly_rent_kes + garbage_service_kes ELSE 0 END), "
        "0) AS rent_roll, "
        "COALESCE(SUM(total_billed_kes), 0) AS tot_billed, "
        "COALESCE(SUM(total_rent_paid_kes), 0) AS tot_rent_paid, "
        // Credits are not netted off: one tenant paying ahead does not reduce what another owes.
        "COALESCE(SUM(CASE WHEN tenant_arrears_kes > 0 THEN tenant_arrears_kes ELSE 0 END), 0) AS tot_arrears, "
        "COALESCE(SUM(security_deposit_held_kes), 0) AS tot_dep, "
        "COALESCE(SUM(total_commission_kes), 0) AS tot_comm, "
        "COALESCE(SUM(landlord_payable_kes), 0) AS tot_lnd_pay FROM units;");
    stats.unit_count = q->Int("cnt");
    stats.occupied_count = q->Int("occ_cnt");
    stats.vacant_count = q->Int("vac_cnt");
    stats.rent_roll_kes = q->Double("rent_roll");
    stats.total_billed_kes = q->Double("tot_billed");
    stats.total_rent_paid_kes = q->Double("tot_rent_paid");
    stats.total_arrears_kes = q->Double("tot_arrears");
    stats.total_deposits_kes = q->Double("tot_dep");
    stats.total_commission_kes = q->Double("tot_comm");
    stats.total_landlord_payable_kes = q->Double("tot_lnd_pay");
  }
  {
    auto q = OpenQuery("SELECT COUNT(*) AS cnt FROM monthly_billings;");
    stats.billing_count = q->Int("cnt");
  }
  {
    auto q = OpenQuery("SELECT COUNT(*) AS cnt FROM rent_payments;");
    stats.payment_count = q->Int("cnt");
  }
  {
    auto q = OpenQuery("SELECT COUNT(*) AS cnt, COALESCE(SUM(cost_kes), 0) AS tot FROM maintenance_orders;");
    stats.maintenance_count = q->Int("cnt");
    stats.total_maintenance_kes = q->Double("tot");
  }
  {
    auto q = OpenQuery("SELECT COUNT(*) AS cnt, COALESCE(SUM(amount_paid_kes), 0) AS tot FROM landlord_payouts;");
    stats.payout_count = q->Int("cnt");
    stats.total_payouts_kes = q->Double("tot");
  }
  {
    // Only entries still OPEN are counted; those assigned to a unit are MATCHED and drop out.
    auto q = OpenQuery("SELECT COUNT(*) AS cnt FROM mpesa_unmatched WHERE status = 'OPEN';");
    stats.open_unmatched_count = q->Int("cnt");
  }
  return stats;
}
