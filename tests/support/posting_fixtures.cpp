// Ledger set-ups the posting tests share.
#include "tests/support/posting_fixtures.h"

#include <gtest/gtest.h>

namespace rmd::test {

namespace {

// The only table and column names the readers below accept: tests pass literals, never data.
bool KnownName(const std::string& name) {
  // Each character must be a lowercase ASCII letter or an underscore, so "landlord_payable" passes
  // while "Units", "v;" or "a b" are refused; the empty name is refused after the loop.
  for (char c : name) {
    if (!(c == '_' || (c >= 'a' && c <= 'z'))) return false;
  }
  return !name.empty();
}

// Shared by every Pay call in the process and never reset, so references stay distinct across
// tests in the same binary.
int referenceSeq = 0;

TRentPaymentRecord Pay(TRentalErpDB& db, int32_t unitId, double amount, bool deposit) {
  TRentPaymentRecord payment;
  std::string message;
  // The pre-increment makes the first reference "QFX100001", the second "QFX100002".
  std::string ref = "QFX" + std::to_string(100000 + ++referenceSeq);
  // EXPECT_TRUE is non-fatal: on refusal the test goes on and whatever RecordPayment left in
  // payment is returned.
  EXPECT_TRUE(db.RecordPayment(unitId, "M-Pesa Paybill", ref, amount, deposit, "", payment, message)) << message;
  return payment;
}

}  // namespace

// id starts at 0, so a refused save that does not set it returns 0.
int32_t AddUnit(TRentalErpDB& db, const UnitInput& input) {
  int32_t id = 0;
  std::string message;
  EXPECT_TRUE(db.SaveUnit(input.code, input.property, input.landlord, input.landlordPhone, input.tenant, input.tenantPhone,
                          input.rent, input.serviceCharge, input.deposit, input.commissionPct, id, message))
      << message;
  return id;
}

TRentPaymentRecord PayRent(TRentalErpDB& db, int32_t unitId, double amount) { return Pay(db, unitId, amount, false); }

TRentPaymentRecord PayDeposit(TRentalErpDB& db, int32_t unitId, double amount) {
  return Pay(db, unitId, amount, true);
}

// Uses the default input (rent 10,000.00, commission 8) with only the code changed; commission is
// 10,000 × 8% = 800, leaving 9,200.00 for the landlord.
int32_t UnitOwingLandlord9200(TRentalErpDB& db, const std::string& code) {
  UnitInput input;
  input.code = code;
  int32_t id = AddUnit(db, input);
  PayRent(db, id, 10000.00);
  return id;
}

double UnitValue(TRentalErpDB& db, int32_t unitId, const std::string& column) {
  if (!KnownName(column)) throw std::invalid_argument("column name " + column);
  // The column name is spliced into the SQL text, which is why KnownName is checked first; a
  // missing unit reads as 0.0.
  auto q = db.OpenQuery("SELECT " + column + " AS v FROM units WHERE id = " + std::to_string(unitId) + ";");
  return q->Eof() ? 0.0 : q->Double("v");
}

std::string UnitText(TRentalErpDB& db, int32_t unitId, const std::string& column) {
  if (!KnownName(column)) throw std::invalid_argument("column name " + column);
  auto q = db.OpenQuery("SELECT " + column + " AS v FROM units WHERE id = " + std::to_string(unitId) + ";");
  return q->Eof() ? std::string() : q->Text("v");
}

int64_t RowCount(TRentalErpDB& db, const std::string& table) {
  if (!KnownName(table)) throw std::invalid_argument("table name " + table);
  auto q = db.OpenQuery("SELECT COUNT(*) AS v FROM " + table + ";");
  // COUNT(*) always yields one row, so no Eof check is needed.
  return q->Int64("v");
}

std::string LedgerFingerprint(TRentalErpDB& db) {
  static const char* const kTables[] = {"agency_settings", "units",           "monthly_billings",
                                        "rent_payments",   "maintenance_orders", "landlord_payouts",
                                        "mpesa_unmatched", "utility_readings", "deposit_refunds"};
  std::string out;
  for (const char* table : kTables) {
    out += std::string("[") + table + "]\n";
    // quote() renders every column of a row, reals at full precision, in one text value.
    auto columns = db.OpenQuery(
        std::string("SELECT group_concat('quote(' || name || ')', ' || '','' || ') AS v FROM pragma_table_info('") +
        table + "');");
    // The expression reads like quote(id) || ',' || quote(code) …, one term per column of the
    // table.
    std::string expr = columns->Text("v");
    columns.reset();
    // ORDER BY rowid fixes the row order, so two unchanged ledgers give identical strings.
    for (auto q = db.OpenQuery("SELECT " + expr + " AS v FROM " + table + " ORDER BY rowid;"); !q->Eof(); q->Next()) {
      out += q->Text("v") + "\n";
    }
  }
  return out;
}

}  // namespace rmd::test
