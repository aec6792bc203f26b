// The monthly billing run: one bill per occupied unit and month, never two.
#include <cstdio>
#include <vector>

#include "ledger/udb.h"

namespace {

std::string_view TrimBlanks(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return s.substr(b, e - b);
}

// This is reached only when nothing was billed, so skipped then equals the number of occupied
// units found.
std::string ShieldMessage(int32_t skipped, const std::string& period) {
  char buf[256];
  std::snprintf(buf, sizeof buf,
                "DUPLICATE BILLING SHIELD: All %d occupied unit(s) have already been billed for %s \xE2\x80\x94 "
                "double-billing blocked.",
                static_cast<int>(skipped), period.c_str());
  return buf;
}

}  // namespace

bool TRentalErpDB::RunMonthlyBilling(std::string_view period, std::string_view notes, int32_t& billedCount,
                                     int32_t& skippedCount, double& totalBilled, std::string& message) {
  Lock lock(*this);
  billedCount = 0;
  skippedCount = 0;
  totalBilled = 0;
  message.clear();

  std::string month(TrimBlanks(period));
  // An empty period means the current month, the first seven characters of NowText, so "2026-11-05
  // 09:30:00" gives "2026-11".
  if (month.empty()) month = NowText().substr(0, 7);
  if (!IsValidBillingPeriod(month)) {
    message = "Invalid billing period. Use YYYY-MM format (e.g. 2026-11).";
    return false;
  }

  // The units are read inside the run's own transaction, so the balances the bills build on are the
  // ones the updates overwrite.
  Transaction tx(*this);
  std::vector<TUnitToBill> units;
  {
    // Only occupied units with a non-blank tenant are billed, in ascending id order.
    auto st = Sql(
        "SELECT id, monthly_rent_kes, garbage_service_kes, tenant_arrears_kes, total_billed_kes FROM units "
        "WHERE occupancy_status = 'OCCUPIED' AND TRIM(tenant_name) <> '' ORDER BY id ASC;");
    while (st->Step()) {
      TUnitToBill unit;
      unit.id = st->Int("id");
      unit.monthly_rent_kes = st->Double("monthly_rent_kes");
      unit.garbage_service_kes = st->Double("garbage_service_kes");
      unit.tenant_arrears_kes = st->Double("tenant_arrears_kes");
      unit.total_billed_kes = st->Double("total_billed_kes");
      units.push_back(unit);
    }
  }
  // Returning here leaves the transaction uncommitted, and its destructor rolls it back.
  if (units.empty()) {
    message = "No occupied units with active leases found to bill for " + month + ".";
    return false;
  }

  std::string note(TrimBlanks(notes));
  if (note.empty()) note = "Automated Rent & Service Charge Roll (" + month + ")";
  // One moment for the whole run: its bills belong together.
  const std::string createdAt = NowText();

  for (const TUnitToBill& unit : units) {
    {
      // The check runs inside the run's own transaction, so a unit already billed for this month
      // is skipped and counted; a repeated run for the same month skips every unit.
      auto check = Sql("SELECT COUNT(*) AS cnt FROM monthly_billings WHERE unit_id = :uid AND billing_month = :bm;");
      check->Bind("uid", unit.id);
      check->Bind("bm", month);
      check->Step();
      if (check->Int("cnt") > 0) {
        ++skippedCount;
        continue;
      }
    }
    // The charge is rent plus garbage service and is added to both arrears and the billed total.
    // Before rounding, rent 15000 and garbage 500 give 15500, and arrears of 2000 become 17500.
    const double charge = RoundKes(unit.monthly_rent_kes + unit.garbage_service_kes);
    const double arrearsAfter = RoundKes(unit.tenant_arrears_kes + charge);
    const double billedAfter = RoundKes(unit.total_billed_kes + charge);
    const std::string invoiceNo = NextDocumentNumber("INV", "monthly_billings", "invoice_no");

    auto update = Sql(
        "UPDATE units SET tenant_arrears_kes = :ta, total_billed_kes = :tb, last_billed_month = :lm WHERE id = :id;");
    update->Bind("ta", arrearsAfter);
    update->Bind("tb", billedAfter);
    update->Bind("lm", month);
    update->Bind("id", unit.id);
    update->Run();

    auto insert = Sql(
        "INSERT INTO monthly_billings (invoice_no, unit_id, billing_month, rent_kes, garbage_service_kes, "
        "total_charge_kes, arrears_after_kes, notes, created_at) "
        "VALUES (:ino, :uid, :bm, :rk, :gk, :tc, :aa, :nt, :ca);");
    insert->Bind("ino", invoiceNo);
    insert->Bind("uid", unit.id);
    insert->Bind("bm", month);
    insert->Bind("rk", RoundKes(unit.monthly_rent_kes));
    insert->Bind("gk", RoundKes(unit.garbage_service_kes));
    insert->Bind("tc", charge);
    insert->Bind("aa", arrearsAfter);
    insert->Bind("nt", note);
    insert->Bind("ca", createdAt);
    insert->Run();

    ++billedCount;
    // The running total is rounded after each addition.
    totalBilled = RoundKes(totalBilled + charge);
  }

  if (billedCount == 0) {
    // A run that would bill nobody says so instead of passing for a success with nothing done.
    message = ShieldMessage(skippedCount, month);
    // The transaction is never committed here, so its destructor rolls it back.
    return false;
  }
  // Commit comes only after every unit has been handled; an exception from any statement leaves
  // the whole run undone.
  tx.Commit();
  return true;
}
