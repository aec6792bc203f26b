// Utility sub-meter billing: the consumption between two readings, billed to the tenant at a tariff.
#include "ledger/posting_text.h"
#include "ledger/udb.h"

namespace {

using rmd::posting::TrimText;

}  // namespace

bool TRentalErpDB::RecordUtilityReading(int32_t unitId, std::string_view readingDate, std::string_view utilityType,
                                        double previousReading, double currentReading, double ratePerUnit,
                                        int32_t& readingId, double& unitsUsed, double& billAmount,
                                        double& arrearsAfter, std::string& message) {
  Lock lock(*this);
  readingId = 0;
  unitsUsed = 0;
  billAmount = 0;
  arrearsAfter = 0;
  message.clear();

  if (unitId <= 0) {
    message = "Please select a valid rental unit.";
    return false;
  }
  // Comparisons are written so that a value that is not a number fails them.
  if (!(previousReading >= 0) || !(currentReading >= 0)) {
    message = "Meter readings cannot be negative.";
    return false;
  }
  if (currentReading < previousReading) {
    message = "Current sub-meter reading cannot be lower than previous reading.";
    return false;
  }
  if (!(ratePerUnit > 0.009)) {
    message = "Tariff rate per unit must be greater than KES 0.00.";
    return false;
  }
  // The bill uses the tariff exactly as given; only the stored tariff is rounded.
  unitsUsed = RoundKes(currentReading - previousReading);
  billAmount = RoundKes(unitsUsed * ratePerUnit);
  if (!(billAmount > 0.009)) {
    message = "Computed utility bill must be greater than KES 0.00 (check current vs previous reading).";
    return false;
  }

  std::string date = TrimText(readingDate);
  if (date.empty()) date = TodayText();
  std::string type = TrimText(utilityType);
  if (type.empty()) type = "Water Sub-Meter";

  Transaction tx(*this);
  std::string unitCode;
  std::string tenant;
  double arrears = 0;
  double billed = 0;
  {
    auto st = Sql("SELECT unit_code, tenant_name, tenant_arrears_kes, total_billed_kes FROM units "
                  "WHERE id = :id LIMIT 1;");
    st->Bind("id", unitId);
    if (!st->Step()) {
      message = "Selected rental unit was not found.";
      return false;
    }
    unitCode = st->Text("unit_code");
    tenant = TrimText(st->Text("tenant_name"));
    arrears = st->Double("tenant_arrears_kes");
    billed = st->Double("total_billed_kes");
  }
  // Whoever uses the water pays for it, let or not; the reading names the occupant when the unit has no tenant.
  if (tenant.empty()) tenant = "Current Occupant";
  const double arrearsNew = RoundKes(arrears + billAmount);
  const double billedNew = RoundKes(billed + billAmount);

  {
    auto st = Sql("UPDATE units SET tenant_arrears_kes = :ta, total_billed_kes = :tb WHERE id = :id;");
    st->Bind("ta", arrearsNew).Bind("tb", billedNew).Bind("id", unitId);
    st->Run();
  }
  int32_t newId = 0;
  {
    auto st = Sql("INSERT INTO utility_readings (reading_date, unit_id, unit_code, tenant_name, utility_type, "
                  "prev_reading, curr_reading, units_used, rate_per_unit, bill_amount_kes) "
                  "VALUES (:rd, :uid, :uc, :tn, :ut, :pr, :cr, :uu, :rt, :ba);");
    st->Bind("rd", date).Bind("uid", unitId).Bind("uc", unitCode).Bind("tn", tenant).Bind("ut", type);
    st->Bind("pr", RoundKes(previousReading)).Bind("cr", RoundKes(currentReading)).Bind("uu", unitsUsed);
    st->Bind("rt", RoundKes(ratePerUnit)).Bind("ba", billAmount);
    st->Run();
  }
  {
    auto st = Sql("SELECT last_insert_rowid() AS lid;");
    st->Step();
    newId = st->Int("lid");
  }
  tx.Commit();
  readingId = newId;
  arrearsAfter = arrearsNew;
  return true;
}
