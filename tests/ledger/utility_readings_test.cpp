// Utility sub-meter billing: consumption times tariff added to the tenant's arrears and the billed total.
#include <gtest/gtest.h>

#include "tests/support/ledger_invariants.h"
#include "tests/support/posting_fixtures.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

class UtilityReadingTest : public LedgerTest {
 protected:
  // Runs after every test body, so a test that leaves the ledger inconsistent fails here even when
  // its own expectations all passed.
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // Reorders the arguments for RecordUtilityReading, which takes date and type before the
  // readings, and passes empty date and type unless a test gives them; the results land in the
  // fields below.
  bool Reading(int32_t unitId, double prev, double curr, double rate, std::string_view date = "",
               std::string_view type = "") {
    return Db().RecordUtilityReading(unitId, date, type, prev, curr, rate, id_, used_, bill_, arrears_, message_);
  }

  // Each output starts at -1. The refusal test expects 0 here after a failed call, so a leftover
  // -1 would show an output was never written.
  int32_t id_ = -1;
  double used_ = -1;
  double bill_ = -1;
  double arrears_ = -1;
  std::string message_;
};

// Consumption is curr minus prev rounded to two decimals, and the bill is that rounded consumption
// times the tariff, rounded to the cent. For example, 135.25 - 120.50 = 14.75 and 14.75 x 150 =
// 2,212.50. In the last case 2.003 - 1.001 = 1.002 rounds to 1.00, so the bill is 100.00 and not
// 100.20. In the half-cent case 1 x 0.125 = 0.125 becomes 0.12.
TEST_F(UtilityReadingTest, BillsTheConsumptionToTheTenant) {
  struct Case {
    const char* name;
    double prev;
    double curr;
    double rate;
    double used;
    double bill;
  };
  const Case cases[] = {
      {.name = "water", .prev = 120.50, .curr = 135.25, .rate = 150.00, .used = 14.75, .bill = 2212.50},
      {.name = "from zero", .prev = 0, .curr = 3, .rate = 0.01, .used = 3, .bill = 0.03},
      {.name = "rate beyond cents is used exactly", .prev = 10, .curr = 20, .rate = 33.333, .used = 10,
       .bill = 333.33},
      {.name = "half a cent rounds to even", .prev = 0, .curr = 1, .rate = 0.125, .used = 1, .bill = 0.12},
      {.name = "consumption rounds to two decimals", .prev = 1.001, .curr = 2.003, .rate = 100, .used = 1.00,
       .bill = 100.00},
  };
  // Each pass adds one unit coded U-n and exactly one reading, so the n-th reading is expected to
  // get id n.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitInput input;
    input.code = "U-" + std::to_string(++n);
    int32_t unit = AddUnit(Db(), input);
    // The payment leaves a credit, so the bill is applied on top of it: -2,000 + 2,212.50 = 212.50
    // for the water case.
    PayRent(Db(), unit, 2000);  // arrears -2,000.00
    // Read before the reading so the later check measures only what the reading adds.
    const double billedBefore = UnitValue(Db(), unit, "total_billed_kes");
    ASSERT_TRUE(Reading(unit, c.prev, c.curr, c.rate)) << message_;
    EXPECT_EQ(message_, "");
    EXPECT_EQ(id_, n);
    EXPECT_DOUBLE_EQ(used_, c.used);
    EXPECT_DOUBLE_EQ(bill_, c.bill);
    EXPECT_DOUBLE_EQ(arrears_, TRentalErpDB::RoundKes(-2000 + c.bill));
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "tenant_arrears_kes"), TRentalErpDB::RoundKes(-2000 + c.bill));
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "total_billed_kes"), billedBefore + c.bill);
    // Checked inside the loop so a broken ledger is reported under the case named by the trace,
    // not only at TearDown.
    EXPECT_TRUE(LedgerInvariantsHold(Db()));
  }
}

// The date and type are trimmed and the readings are stored to the cent. Consumption comes from
// the readings as typed: 135.25 - 120.504 = 14.746, which rounds to 14.75.
TEST_F(UtilityReadingTest, StoresTheReadingRow) {
  int32_t unit = AddUnit(Db());
  ASSERT_TRUE(Reading(unit, 120.504, 135.25, 150.004, " 2026-10-31 ", "  Electricity Sub-Meter ")) << message_;
  auto q = Db().OpenQuery("SELECT * FROM utility_readings WHERE id = 1;");
  ASSERT_FALSE(q->Eof());
  EXPECT_EQ(q->Text("reading_date"), "2026-10-31");
  EXPECT_EQ(q->Int("unit_id"), unit);
  // The unit code and tenant name are copied onto the reading row from the unit that AddUnit
  // saved.
  EXPECT_EQ(q->Text("unit_code"), "APT-B4");
  EXPECT_EQ(q->Text("tenant_name"), "Brian Otieno");
  EXPECT_EQ(q->Text("utility_type"), "Electricity Sub-Meter");
  EXPECT_DOUBLE_EQ(q->Double("prev_reading"), 120.50);
  EXPECT_DOUBLE_EQ(q->Double("curr_reading"), 135.25);
  EXPECT_DOUBLE_EQ(q->Double("units_used"), 14.75);
  // The tariff is stored to the cent while the bill used it exactly: 14.75 x 150.004 = 2,212.559.
  EXPECT_DOUBLE_EQ(q->Double("rate_per_unit"), 150.00);
  EXPECT_DOUBLE_EQ(q->Double("bill_amount_kes"), 2212.56);
}

// A date or type made only of spaces takes the default, and a unit with no tenant is recorded as
// "Current Occupant".
TEST_F(UtilityReadingTest, DefaultsAndAVacantUnit) {
  UnitInput vacant;
  vacant.tenant = "";
  int32_t unit = AddUnit(Db(), vacant);
  ASSERT_TRUE(Reading(unit, 5, 9, 100, "   ", "  ")) << message_;
  auto q = Db().OpenQuery("SELECT * FROM utility_readings WHERE id = 1;");
  EXPECT_EQ(q->Text("reading_date"), "2026-11-05");
  EXPECT_EQ(q->Text("utility_type"), "Water Sub-Meter");
  EXPECT_EQ(q->Text("tenant_name"), "Current Occupant");
  // Closes the open query before UnitValue runs its own.
  q.reset();
  // Billed all the same: whoever used the water owes it on the unit.
  EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "tenant_arrears_kes"), 400.00);
}

// Unit 999 does not exist, so each check before the lookup runs against a missing unit. This shows
// the order: unit id, negative readings, reading order, tariff, computed bill, and the lookup
// last. Only the last three cases report used and bill, because those refusals come after the
// computation. A tariff of 0.009 is refused, and 0.01 x 0.5 = 0.005 rounds to a zero bill.
TEST_F(UtilityReadingTest, RefusalsComeInOrderAndWriteNothing) {
  AddUnit(Db());
  struct Case {
    const char* name;
    int32_t unitId;
    double prev;
    double curr;
    double rate;
    const char* want;
    double used = 0;
    double bill = 0;
  };
  const Case cases[] = {
      {.name = "unit id 0 before the readings", .unitId = 0, .prev = -1, .curr = -5, .rate = 0,
       .want = "Please select a valid rental unit."},
      {.name = "negative id", .unitId = -3, .prev = 1, .curr = 2, .rate = 1,
       .want = "Please select a valid rental unit."},
      {.name = "negative previous before the order", .unitId = 999, .prev = -1, .curr = -5, .rate = 0,
       .want = "Meter readings cannot be negative."},
      {.name = "negative current", .unitId = 999, .prev = 0, .curr = -0.5, .rate = 0,
       .want = "Meter readings cannot be negative."},
      {.name = "current below previous", .unitId = 999, .prev = 10, .curr = 9.99, .rate = 0,
       .want = "Current sub-meter reading cannot be lower than previous reading."},
      {.name = "zero rate", .unitId = 999, .prev = 1, .curr = 2, .rate = 0,
       .want = "Tariff rate per unit must be greater than KES 0.00."},
      {.name = "rate of 0.009", .unitId = 999, .prev = 1, .curr = 2, .rate = 0.009,
       .want = "Tariff rate per unit must be greater than KES 0.00."},
      {.name = "equal readings", .unitId = 999, .prev = 7, .curr = 7, .rate = 150,
       .want = "Computed utility bill must be greater than KES 0.00 (check current vs previous reading).",
       .used = 0, .bill = 0},
      {.name = "bill rounding to nothing", .unitId = 999, .prev = 1, .curr = 1.01, .rate = 0.5,
       .want = "Computed utility bill must be greater than KES 0.00 (check current vs previous reading).",
       .used = 0.01, .bill = 0},
      {.name = "unit not found", .unitId = 999, .prev = 1, .curr = 2, .rate = 10,
       .want = "Selected rental unit was not found.", .used = 1, .bill = 10},
  };
  // Taken once before the loop, so every case is compared with the untouched ledger and no refusal
  // may write any row.
  const std::string before = LedgerFingerprint(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Reading(c.unitId, c.prev, c.curr, c.rate));
    EXPECT_EQ(message_, c.want);
    EXPECT_EQ(id_, 0);
    EXPECT_DOUBLE_EQ(used_, c.used);
    EXPECT_DOUBLE_EQ(bill_, c.bill);
    EXPECT_DOUBLE_EQ(arrears_, 0);
    EXPECT_EQ(LedgerFingerprint(Db()), before);
  }
}

// A temporary trigger makes the reading insert fail after every check has passed. The unchanged
// fingerprint then shows that nothing the call wrote survives the failed insert.
TEST_F(UtilityReadingTest, AFailureHalfWayLeavesNothingBehind) {
  int32_t unit = AddUnit(Db());
  const std::string before = LedgerFingerprint(Db());
  {
    // The lock covers only the Exec, and the braces release it before Reading runs.
    TRentalErpDB::Lock lock(Db());
    Db().Exec("CREATE TEMP TRIGGER fail_reading BEFORE INSERT ON utility_readings "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }
  EXPECT_THROW(Reading(unit, 1, 2, 10), rmd::SqlError);
  EXPECT_EQ(LedgerFingerprint(Db()), before);
}

}  // namespace
}  // namespace rmd::test
