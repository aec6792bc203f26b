// Rent escalation: one unit's rent raised by a percentage, cents rounded, nothing else moved.
#include <gtest/gtest.h>

#include "tests/support/ledger_invariants.h"
#include "tests/support/posting_fixtures.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

class RentEscalationTest : public LedgerTest {
 protected:
  // After each test body, the ledger's invariants must still hold, whatever the test did.
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // Passes the fixture fields as outputs, so each call overwrites whatever the previous call left
  // in them.
  bool Escalate(int32_t unitId, double pct) {
    return Db().EscalateRent(unitId, pct, oldRent_, newRent_, unitCode_, message_);
  }

  // These start at -1 and "x" so a test can tell that EscalateRent really wrote them, including
  // zeros and empty text.
  double oldRent_ = -1;
  double newRent_ = -1;
  std::string unitCode_ = "x";
  std::string message_;
};

TEST_F(RentEscalationTest, RaisesTheRentByThePercentage) {
  struct Case {
    const char* name;
    double rent;
    double pct;
    double newRent;
  };
  // Worked examples: 25000 × 1.075 = 26875; 12345.67 × 1.033 = 12753.077, rounded to 12753.08;
  // 12.50 × 1.01 = 12.625, a half cent that goes to the even 12.62. The 0.01 and 0.05 cases are
  // accepted.
  const Case cases[] = {
      {.name = "7.5 percent", .rent = 25000, .pct = 7.5, .newRent = 26875},
      {.name = "doubling", .rent = 25000, .pct = 100, .newRent = 50000},
      {.name = "a hundredth of a percent", .rent = 25000, .pct = 0.01, .newRent = 25002.50},
      {.name = "below the 0.1 the message names", .rent = 25000, .pct = 0.05, .newRent = 25012.50},
      {.name = "cents rounded", .rent = 12345.67, .pct = 3.3, .newRent = 12753.08},
      {.name = "half a cent to even", .rent = 12.50, .pct = 1, .newRent = 12.62},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    UnitInput input;
    // A fresh code for each case gives every case its own unit.
    input.code = "U-" + std::to_string(++n);
    input.rent = c.rent;
    int32_t unit = AddUnit(Db(), input);
    const std::string before = LedgerFingerprint(Db());
    ASSERT_TRUE(Escalate(unit, c.pct)) << message_;
    EXPECT_EQ(message_, "");
    EXPECT_EQ(unitCode_, input.code);
    EXPECT_DOUBLE_EQ(oldRent_, c.rent);
    EXPECT_DOUBLE_EQ(newRent_, c.newRent);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "monthly_rent_kes"), c.newRent);
    // Only the rent moves; the service charge stays at 500.
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "garbage_service_kes"), 500);
    EXPECT_TRUE(LedgerInvariantsHold(Db()));
  }
}

TEST_F(RentEscalationTest, EarlierBillsKeepTheirAmountsAndTheNextRunBillsTheNewRent) {
  UnitInput input;
  input.rent = 25000;
  int32_t unit = AddUnit(Db(), input);
  int32_t billed = 0;
  int32_t skipped = 0;
  double total = 0;
  ASSERT_TRUE(Db().RunMonthlyBilling("2026-11", "", billed, skipped, total, message_)) << message_;
  ASSERT_TRUE(Escalate(unit, 7.5)) << message_;
  // The bill written before the escalation keeps its old rent_kes, because escalating rewrites no
  // bills.
  EXPECT_EQ(Scalar("SELECT rent_kes AS v FROM monthly_billings WHERE billing_month = '2026-11';"), "25000.0");
  ASSERT_TRUE(Db().RunMonthlyBilling("2026-12", "", billed, skipped, total, message_)) << message_;
  EXPECT_EQ(Scalar("SELECT rent_kes AS v FROM monthly_billings WHERE billing_month = '2026-12';"), "26875.0");
  // Each month's bill adds rent plus the 500 service charge: 25000 + 500 and then 26875 + 500.
  EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "tenant_arrears_kes"), 25500 + 27375);
}

TEST_F(RentEscalationTest, AVacantUnitCanBeEscalated) {
  UnitInput input;
  input.tenant = "";
  int32_t unit = AddUnit(Db(), input);
  // Escalation does not require a tenant.
  ASSERT_TRUE(Escalate(unit, 10)) << message_;
  // A 10% raise that reaches 11000 means the fixture's default rent is 10000.
  EXPECT_DOUBLE_EQ(newRent_, 11000);
}

TEST_F(RentEscalationTest, RefusalsComeInOrderAndWriteNothing) {
  int32_t unit = AddUnit(Db());
  struct Case {
    const char* name;
    int32_t unitId;
    double pct;
    const char* want;
  };
  // The unit id is checked first, so id 0 gets the unit message even with an out-of-range 500%.
  // The lookup runs after the percentage check, so 999 with a valid 5% gets the not-found message.
  // 0.009 is refused, while 0.01 is accepted in the first test.
  const Case cases[] = {
      {.name = "unit id 0 before the percentage", .unitId = 0, .pct = 500,
       .want = "Please select a valid rental unit to escalate rent."},
      {.name = "zero", .unitId = unit, .pct = 0, .want = "Rent escalation percentage must be between 0.1% and 100%."},
      {.name = "0.009", .unitId = unit, .pct = 0.009,
       .want = "Rent escalation percentage must be between 0.1% and 100%."},
      {.name = "negative", .unitId = unit, .pct = -5,
       .want = "Rent escalation percentage must be between 0.1% and 100%."},
      {.name = "100.01", .unitId = unit, .pct = 100.01,
       .want = "Rent escalation percentage must be between 0.1% and 100%."},
      {.name = "unit not found", .unitId = 999, .pct = 5, .want = "Selected rental unit was not found."},
  };
  const std::string before = LedgerFingerprint(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_FALSE(Escalate(c.unitId, c.pct));
    EXPECT_EQ(message_, c.want);
    // Every refusal resets the outputs to 0 and empty text, replacing the sentinels.
    EXPECT_DOUBLE_EQ(oldRent_, 0);
    EXPECT_DOUBLE_EQ(newRent_, 0);
    EXPECT_EQ(unitCode_, "");
    // The fingerprint is taken once before the loop and must still match after every refusal.
    EXPECT_EQ(LedgerFingerprint(Db()), before);
  }
}

}  // namespace
}  // namespace rmd::test
