// The unit register: adding and editing units by their code.
#include <cmath>

#include "ledger/udb.h"

namespace {

// Drops leading and trailing bytes up to and including the space, control characters among them. A
// value made only of such bytes becomes empty.
std::string Trim(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

// An amount that is not a finite number would be stored as 0 by the rounding; it is refused instead.
bool Finite(double amount) { return std::isfinite(amount); }

}  // namespace

// Validates the input first. Then, inside one transaction, it finds the unit by its normalised
// code or else by its hyphen-free form, and updates that row or inserts a new one. Refused input
// returns false with a message.
bool TRentalErpDB::SaveUnit(std::string_view unitCode, std::string_view propertyName, std::string_view landlordName,
                            std::string_view landlordPhone, std::string_view tenantName,
                            std::string_view tenantPhone, double monthlyRent, double serviceCharge,
                            double securityDeposit, double commissionPct, int32_t& unitId, std::string& message) {
  Lock lock(*this);
  // The outputs are cleared first, so a refused call leaves unitId at 0 with a fresh message.
  unitId = 0;
  message.clear();

  const std::string code = NormalizeUnitCode(unitCode);
  const std::string compact = CompactUnitCode(unitCode);
  const std::string property = Trim(propertyName);
  const std::string landlord = Trim(landlordName);
  const std::string tenant = Trim(tenantName);

  // The length is measured on the hyphen-free form, so hyphens alone cannot make a code long
  // enough.
  if (compact.size() < 2) {
    message = "Please enter a valid Unit Code (e.g. APT-B4 or SHOP-02).";
    return false;
  }
  if (property.empty()) {
    message = "Property or Building name is required.";
    return false;
  }
  if (landlord.empty()) {
    message = "Landlord full name is required.";
    return false;
  }
  // NaN fails the comparison and is refused; infinity passes it and is caught by Finite. Anything
  // up to 0.009, such as 0.005, is refused as well.
  if (!(monthlyRent > 0.009) || !Finite(monthlyRent)) {
    message = "Monthly rent amount must be greater than KES 0.00.";
    return false;
  }
  // A negative or NaN charge fails the comparison; an infinite one passes it and needs the Finite
  // check.
  if (!(serviceCharge >= 0) || !Finite(serviceCharge)) {
    message = "Garbage / Service charge cannot be negative.";
    return false;
  }
  if (!(securityDeposit >= 0) || !Finite(securityDeposit)) {
    message = "Security deposit held cannot be negative.";
    return false;
  }
  if (!(commissionPct >= 0 && commissionPct <= 100)) {
    message = "Management commission percentage must be between 0% and 100%.";
    return false;
  }

  const std::string landlordPhoneText = NormalizePhone(landlordPhone);
  const std::string tenantPhoneText = NormalizePhone(tenantPhone);
  // The tenant is judged after trimming, so a name made only of blanks makes the unit VACANT.
  const char* status = tenant.empty() ? "VACANT" : "OCCUPIED";
  const std::string now = NowText();
  const double rent = RoundKes(monthlyRent);
  const double charge = RoundKes(serviceCharge);
  const double commission = RoundKes(commissionPct);
  double deposit = RoundKes(securityDeposit);

  // The transaction opens only after validation, and it rolls back if any statement below throws
  // before Commit.
  Transaction tx(*this);

  // The exact code wins; only without it does the hyphen-free form decide (apt-b-4 edits APT-B4).
  int64_t existingId = 0;
  double depositHeld = 0;
  {
    auto st = Sql("SELECT id, security_deposit_held_kes FROM units WHERE unit_code = :uc LIMIT 1;");
    st->Bind("uc", code);
    if (st->Step()) {
      existingId = st->Int64("id");
      depositHeld = st->Double("security_deposit_held_kes");
    }
  }
  if (existingId == 0) {
    // ORDER BY id picks the oldest unit when several stored codes collapse to the same hyphen-free
    // form.
    auto st = Sql(
        "SELECT id, security_deposit_held_kes FROM units WHERE REPLACE(unit_code, '-', '') = :al "
        "ORDER BY id LIMIT 1;");
    st->Bind("al", compact);
    if (st->Step()) {
      existingId = st->Int64("id");
      depositHeld = st->Double("security_deposit_held_kes");
    }
  }

  if (existingId == 0) {
    auto st = Sql(
        "INSERT INTO units (unit_code, property_name, landlord_name, landlord_phone, tenant_name, tenant_phone, "
        "occupancy_status, monthly_rent_kes, garbage_service_kes, security_deposit_held_kes, commission_pct, "
        "tenant_arrears_kes, total_billed_kes, total_rent_paid_kes, total_commission_kes, "
        "total_landlord_repairs_kes, landlord_payable_kes, last_billed_month, created_at) "
        "VALUES (:uc, :pn, :ln, :lp, :tn, :tp, :os, :mr, :gs, :sd, :cp, 0, 0, 0, 0, 0, 0, '', :ca);");
    st->Bind("uc", code);
    st->Bind("pn", property);
    st->Bind("ln", landlord);
    st->Bind("lp", landlordPhoneText);
    st->Bind("tn", tenant);
    st->Bind("tp", tenantPhoneText);
    st->Bind("os", status);
    st->Bind("mr", rent);
    st->Bind("gs", charge);
    st->Bind("sd", deposit);
    st->Bind("cp", commission);
    st->Bind("ca", now);
    st->Run();
    // last_insert_rowid reads the latest insert on the connection. The ledger lock, held since the
    // start, keeps other operations from inserting in between.
    auto lid = Sql("SELECT last_insert_rowid() AS lid;");
    lid->Step();
    existingId = lid->Int64("lid");
  } else {
    // Deposits fall only through a move-out refund; an edit can only raise the amount held.
    if (deposit < depositHeld) deposit = depositHeld;
    // With 5,000 held and 3,000 entered, 5,000 is stored; with 6,000 entered, 6,000 is stored. The
    // update leaves unit_code, arrears, running totals and created_at untouched, so an edit found
    // through the hyphen-free form keeps the code already stored.
    auto st = Sql(
        "UPDATE units SET property_name = :pn, landlord_name = :ln, landlord_phone = :lp, tenant_name = :tn, "
        "tenant_phone = :tp, occupancy_status = :os, monthly_rent_kes = :mr, garbage_service_kes = :gs, "
        "security_deposit_held_kes = :sd, commission_pct = :cp WHERE id = :id;");
    st->Bind("pn", property);
    st->Bind("ln", landlord);
    st->Bind("lp", landlordPhoneText);
    st->Bind("tn", tenant);
    st->Bind("tp", tenantPhoneText);
    st->Bind("os", status);
    st->Bind("mr", rent);
    st->Bind("gs", charge);
    st->Bind("sd", deposit);
    st->Bind("cp", commission);
    st->Bind("id", existingId);
    st->Run();
  }

  tx.Commit();
  // The id is set only after Commit succeeds, so a commit that throws leaves it at 0.
  unitId = static_cast<int32_t>(existingId);
  return true;
}
