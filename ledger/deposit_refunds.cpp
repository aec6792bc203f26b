// Move-out deposit refunds: the deposit held in escrow settles arrears and damage, the rest goes back.
#include <cmath>

#include "ledger/posting_text.h"
#include "ledger/udb.h"

namespace {

using rmd::posting::TrimText;

}  // namespace

bool TRentalErpDB::RecordDepositRefund(int32_t unitId, std::string_view refundDate, double damageDeduction,
                                       bool vacateUnit, std::string_view notes, TDepositRefundRecord& refund,
                                       std::string& message) {
  Lock lock(*this);
  refund = TDepositRefundRecord{};
  message.clear();

  if (unitId <= 0) {
    message = "Please select a valid rental unit for move-out settlement.";
    return false;
  }
  // Written so that a value that is not a finite number is refused too.
  if (!(damageDeduction >= 0) || !std::isfinite(damageDeduction)) {
    message = "Inspection damage deduction cannot be negative.";
    return false;
  }
  std::string date = TrimText(refundDate);
  // A blank date means today, as TodayText gives it.
  if (date.empty()) date = TodayText();
  const double damage = RoundKes(damageDeduction);

  // Every return before Commit leaves the transaction to its destructor, which rolls it back, so a
  // refused refund writes nothing.
  Transaction tx(*this);
  std::string unitCode;
  std::string tenant;
  double held = 0;
  double arrears = 0;
  {
    auto st = Sql("SELECT unit_code, tenant_name, security_deposit_held_kes, tenant_arrears_kes FROM units "
                  "WHERE id = :id LIMIT 1;");
    st->Bind("id", unitId);
    if (!st->Step()) {
      message = "Selected rental unit was not found.";
      return false;
    }
    unitCode = st->Text("unit_code");
    tenant = TrimText(st->Text("tenant_name"));
    held = RoundKes(st->Double("security_deposit_held_kes"));
    arrears = RoundKes(st->Double("tenant_arrears_kes"));
  }
  // A blank tenant name is stored as "Outgoing Tenant".
  if (tenant.empty()) tenant = "Outgoing Tenant";
  // Vacating settles a unit with no deposit all the same: the tenant still leaves and what is owed stays owed.
  if (held <= 0.009 && !vacateUnit) {
    message = "Unit " + unitCode + " currently holds KES 0.00 security deposit in escrow.";
    return false;
  }

  // Only a positive arrears balance is deducted from the deposit; zero or a negative balance
  // deducts nothing.
  const double arrearsDeducted = arrears > 0 ? arrears : 0.0;
  // Held 10000 with arrears 3000 and damage 2000 gives a net refund of 5000 and leaves no arrears.
  double netRefund = RoundKes(held - arrearsDeducted - damage);
  if (netRefund < 0) netRefund = 0;
  // Whatever the deposit cannot cover stays on the unit as arrears.
  const double claims = RoundKes(arrearsDeducted + damage);
  // Held 4000 against the same claims of 5000 gives a net refund of 0 and new arrears of 1000. The
  // 0.009 margin treats a shortfall under 0.01 as covered.
  const double arrearsNew = claims <= held + 0.009 ? 0.0 : RoundKes(arrearsDeducted + damage - held);

  if (vacateUnit) {
    // Vacating also clears the occupancy status, tenant name and phone; both branches empty the
    // deposit held.
    auto st = Sql("UPDATE units SET security_deposit_held_kes = 0, tenant_arrears_kes = :na, "
                  "occupancy_status = 'VACANT', tenant_name = '', tenant_phone = '' WHERE id = :id;");
    st->Bind("na", arrearsNew).Bind("id", unitId);
    st->Run();
  } else {
    auto st = Sql("UPDATE units SET security_deposit_held_kes = 0, tenant_arrears_kes = :na WHERE id = :id;");
    st->Bind("na", arrearsNew).Bind("id", unitId);
    st->Run();
  }
  int32_t newId = 0;
  {
    auto st = Sql("INSERT INTO deposit_refunds (refund_date, unit_id, unit_code, tenant_name, deposit_held_kes, "
                  "rent_arrears_kes, damage_deduction_kes, net_refund_kes, notes) "
                  "VALUES (:rd, :uid, :uc, :tn, :dh, :ra, :dd, :nr, :nt);");
    st->Bind("rd", date).Bind("uid", unitId).Bind("uc", unitCode).Bind("tn", tenant).Bind("dh", held);
    st->Bind("ra", arrearsDeducted).Bind("dd", damage).Bind("nr", netRefund).Bind("nt", TrimText(notes));
    st->Run();
  }
  {
    // last_insert_rowid is kept per connection, and the lock is still held, so this is the id of
    // the refund just inserted.
    auto st = Sql("SELECT last_insert_rowid() AS lid;");
    st->Step();
    newId = st->Int("lid");
  }
  tx.Commit();
  // The refund is read back after the commit, so it carries the stored values plus the unit's
  // property name.
  return LoadDepositRefund(newId, refund);
}

bool TRentalErpDB::LoadDepositRefund(int32_t refundId, TDepositRefundRecord& refund) {
  Lock lock(*this);
  refund = TDepositRefundRecord{};
  // A non-positive id is refused without running a query.
  if (refundId <= 0) return false;
  // The unit is joined optionally: a refund stays readable even when its unit no longer joins.
  auto st = Sql("SELECT d.*, COALESCE(u.property_name, '') AS property_name FROM deposit_refunds d "
                "LEFT JOIN units u ON u.id = d.unit_id WHERE d.id = :id LIMIT 1;");
  st->Bind("id", refundId);
  if (!st->Step()) return false;
  refund.id = st->Int("id");
  refund.refund_date = st->Text("refund_date");
  refund.unit_id = st->Int("unit_id");
  refund.unit_code = st->Text("unit_code");
  refund.property_name = st->Text("property_name");
  refund.tenant_name = st->Text("tenant_name");
  refund.deposit_held_kes = st->Double("deposit_held_kes");
  refund.rent_arrears_kes = st->Double("rent_arrears_kes");
  refund.damage_deduction_kes = st->Double("damage_deduction_kes");
  refund.net_refund_kes = st->Double("net_refund_kes");
  refund.notes = st->Text("notes");
  return true;
}
