// Move-out refunds: the deposit settles arrears and damage, the rest is refunded, the unit can be vacated.
#include <gtest/gtest.h>

#include "tests/support/ledger_invariants.h"
#include "tests/support/posting_fixtures.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

class DepositRefundTest : public LedgerTest {
 protected:
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // A unit holding the deposit (paid in) and owing the arrears (billed through tenant charges or paid ahead).
  int32_t UnitWith(const std::string& code, double deposit, double arrears) {
    // Only the code is set; the other fields keep UnitInput's defaults, which the tests below rely
    // on for the tenant's name and phone.
    UnitInput input;
    input.code = code;
    int32_t unit = AddUnit(Db(), input);
    // A deposit of 0 pays nothing in, so the unit starts with an empty escrow, as the "no deposit,
    // vacating" case needs.
    if (deposit > 0) PayDeposit(Db(), unit, deposit);
    if (arrears > 0) {
      TMaintenanceOrderRecord order;
      // Positive arrears are raised as a repair charged to the tenant, so arrears 3000 leaves
      // tenant_arrears_kes at 3000 before the refund.
      EXPECT_TRUE(Db().CreateMaintenanceOrder(unit, "Broken window", "Peter", "", arrears, "TENANT", "", "", order,
                                              message_))
          << message_;
    } else if (arrears < 0) {
      // Negative arrears are a credit: arrears -500 pays 500 of rent ahead and leaves
      // tenant_arrears_kes at -500.
      PayRent(Db(), unit, -arrears);
    }
    return unit;
  }

  // Every call overwrites refund_ and message_, so each check must follow the refund it belongs
  // to.
  bool Refund(int32_t unitId, double damage, bool vacate, std::string_view date = "2026-11-30",
              std::string_view notes = "") {
    return Db().RecordDepositRefund(unitId, date, damage, vacate, notes, refund_, message_);
  }

  // Filled by the last refund; the refusal test shows that a failed one resets id to 0.
  TDepositRefundRecord refund_;
  std::string message_;
};

TEST_F(DepositRefundTest, TheDepositSettlesArrearsAndDamage) {
  // Deposit and arrears set up the unit, damage and vacate go to the refund, and the last three
  // fields are the expected outcome.
  struct Case {
    const char* name;
    double deposit;
    double arrears;
    double damage;
    bool vacate;
    double arrearsDeducted;
    double netRefund;
    double arrearsAfter;
  };
  // Worked: 20000 held against 3000 arrears and 2500 damage refunds 14500. 10000 against 8000 +
  // 4000 refunds 0 and leaves 2000 as arrears. A 500 credit is set to 0 rather than added to the
  // refund, and 1500 damage on a 1000 deposit leaves 500 owed even though the credit was there.
  const Case cases[] = {
      {.name = "everything covered", .deposit = 20000, .arrears = 3000, .damage = 2500, .vacate = false,
       .arrearsDeducted = 3000, .netRefund = 14500, .arrearsAfter = 0},
      {.name = "claims above the deposit stay as arrears", .deposit = 10000, .arrears = 8000, .damage = 4000,
       .vacate = true, .arrearsDeducted = 8000, .netRefund = 0, .arrearsAfter = 2000},
      {.name = "a credit is cleared, not refunded", .deposit = 10000, .arrears = -500, .damage = 0, .vacate = false,
       .arrearsDeducted = 0, .netRefund = 10000, .arrearsAfter = 0},
      {.name = "a credit with damage above the deposit", .deposit = 1000, .arrears = -500, .damage = 1500,
       .vacate = true, .arrearsDeducted = 0, .netRefund = 0, .arrearsAfter = 500},
      {.name = "claims equal to the deposit", .deposit = 5000, .arrears = 4000, .damage = 1000, .vacate = false,
       .arrearsDeducted = 4000, .netRefund = 0, .arrearsAfter = 0},
      {.name = "no deposit, vacating", .deposit = 0, .arrears = 1200, .damage = 300, .vacate = true,
       .arrearsDeducted = 1200, .netRefund = 0, .arrearsAfter = 1500},
      {.name = "damage rounded to cents", .deposit = 5000, .arrears = 0, .damage = 100.004, .vacate = false,
       .arrearsDeducted = 0, .netRefund = 4900, .arrearsAfter = 0},
  };
  // n gives each case its own unit code and is also the expected refund id, since each case writes
  // one refund row into a ledger that starts empty.
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t unit = UnitWith("U-" + std::to_string(++n), c.deposit, c.arrears);
    // A snapshot of the whole ledger, used after the refund to show that something was written.
    const std::string before = LedgerFingerprint(Db());
    // Both landlord figures are read before the refund so the checks below can show that they did
    // not move.
    const double payableBefore = UnitValue(Db(), unit, "landlord_payable_kes");
    const double paidBefore = UnitValue(Db(), unit, "total_rent_paid_kes");
    ASSERT_TRUE(Refund(unit, c.damage, c.vacate)) << message_;
    EXPECT_EQ(message_, "");
    EXPECT_EQ(refund_.id, n);
    EXPECT_DOUBLE_EQ(refund_.deposit_held_kes, c.deposit);
    EXPECT_DOUBLE_EQ(refund_.rent_arrears_kes, c.arrearsDeducted);
    // The stored damage is rounded to cents, so 100.004 becomes 100.00 and 4900 of a 5000 deposit
    // comes back.
    EXPECT_DOUBLE_EQ(refund_.damage_deduction_kes, TRentalErpDB::RoundKes(c.damage));
    EXPECT_DOUBLE_EQ(refund_.net_refund_kes, c.netRefund);
    // Escrow is emptied in every case, including when claims exceed the deposit.
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "security_deposit_held_kes"), 0);
    // Claims beyond the deposit stay owed: with no deposit, 1200 arrears plus 300 damage leave
    // 1500.
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "tenant_arrears_kes"), c.arrearsAfter);
    // The deposit money that covers claims is not turned into rent: the landlord's figures stay put.
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "landlord_payable_kes"), payableBefore);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "total_rent_paid_kes"), paidBefore);
    // Only a vacating refund marks the unit VACANT and clears its tenant; otherwise the default
    // tenant stays.
    EXPECT_EQ(UnitText(Db(), unit, "occupancy_status"), c.vacate ? "VACANT" : "OCCUPIED");
    EXPECT_EQ(UnitText(Db(), unit, "tenant_name"), c.vacate ? "" : "Brian Otieno");
    EXPECT_EQ(UnitText(Db(), unit, "tenant_phone"), c.vacate ? "" : "+254712345678");
    // Even a refund of 0 changes the ledger, because the refund row is written and escrow is
    // cleared.
    EXPECT_NE(LedgerFingerprint(Db()), before);
    // The invariants are checked per case, and not only in TearDown, so a break is reported under
    // that case's trace.
    EXPECT_TRUE(LedgerInvariantsHold(Db()));
  }
}

TEST_F(DepositRefundTest, StoresTheRefundAndReadsItBack) {
  int32_t unit = UnitWith("APT-B4", 20000, 3000);
  // A blank date does not keep the helper's default: the record shows 2026-11-05. The padded notes
  // are trimmed.
  ASSERT_TRUE(Refund(unit, 2500, true, "  ", "  Cracked tiles in the bathroom ")) << message_;
  EXPECT_EQ(refund_.id, 1);
  EXPECT_EQ(refund_.refund_date, "2026-11-05");
  EXPECT_EQ(refund_.unit_id, unit);
  EXPECT_EQ(refund_.unit_code, "APT-B4");
  EXPECT_EQ(refund_.property_name, "Kilimani Heights");
  // The name of the tenant who left, though vacating cleared it from the unit.
  EXPECT_EQ(refund_.tenant_name, "Brian Otieno");
  EXPECT_EQ(refund_.notes, "Cracked tiles in the bathroom");

  TDepositRefundRecord again;
  // The refund is read back by its id, 1, apart from the copy in refund_.
  ASSERT_TRUE(Db().LoadDepositRefund(1, again));
  EXPECT_EQ(again.refund_date, "2026-11-05");
  EXPECT_DOUBLE_EQ(again.net_refund_kes, 14500);
  // 0 and -1 never name a refund, and 2 is one past the only refund written.
  for (int32_t id : {0, -1, 2}) {
    SCOPED_TRACE(id);
    TDepositRefundRecord none;
    // Set beforehand so the checks show that a failed load clears the record rather than leaving
    // it as it was.
    none.net_refund_kes = 9;
    EXPECT_FALSE(Db().LoadDepositRefund(id, none));
    EXPECT_EQ(none.unit_code, "");
    EXPECT_DOUBLE_EQ(none.net_refund_kes, 0);
  }
}

// A blank tenant name on the unit is stored as "Outgoing Tenant" on the refund; with no claims the
// whole 7000 is refunded.
TEST_F(DepositRefundTest, AUnitWithoutATenantNameRecordsTheOutgoingTenant) {
  UnitInput input;
  input.tenant = "  ";
  int32_t unit = AddUnit(Db(), input);
  PayDeposit(Db(), unit, 7000);
  ASSERT_TRUE(Refund(unit, 0, false)) << message_;
  EXPECT_EQ(refund_.tenant_name, "Outgoing Tenant");
  EXPECT_DOUBLE_EQ(refund_.net_refund_kes, 7000);
}

// After a first settlement the escrow is 0, so a second one is refused unless it vacates. The
// refused attempt writes no row, so the vacating refund takes id 2.
TEST_F(DepositRefundTest, SettlingTwiceNeedsVacating) {
  int32_t unit = UnitWith("APT-B4", 20000, 3000);
  ASSERT_TRUE(Refund(unit, 0, false)) << message_;
  EXPECT_FALSE(Refund(unit, 0, false));
  EXPECT_EQ(message_, "Unit APT-B4 currently holds KES 0.00 security deposit in escrow.");
  ASSERT_TRUE(Refund(unit, 0, true)) << message_;
  EXPECT_EQ(refund_.id, 2);
  EXPECT_DOUBLE_EQ(refund_.net_refund_kes, 0);
  EXPECT_EQ(UnitText(Db(), unit, "occupancy_status"), "VACANT");
}

// Cases are invalid in more than one way where possible, so each message shows the check order:
// unit id 0 before damage, damage before the unit lookup, and the lookup before escrow.
TEST_F(DepositRefundTest, RefusalsComeInOrderAndWriteNothing) {
  // A unit that owes arrears but holds nothing in escrow, so a refund that does not vacate is
  // refused.
  int32_t noDeposit = UnitWith("SHOP-02", 0, 1200);
  struct Case {
    const char* name;
    int32_t unitId;
    double damage;
    bool vacate;
    const char* want;
  };
  const Case cases[] = {
      {.name = "unit id 0 first", .unitId = 0, .damage = -1, .vacate = false,
       .want = "Please select a valid rental unit for move-out settlement."},
      {.name = "negative damage", .unitId = 999, .damage = -0.01, .vacate = false,
       .want = "Inspection damage deduction cannot be negative."},
      {.name = "unit not found", .unitId = 999, .damage = 0, .vacate = true,
       .want = "Selected rental unit was not found."},
      {.name = "nothing in escrow", .unitId = noDeposit, .damage = 0, .vacate = false,
       .want = "Unit SHOP-02 currently holds KES 0.00 security deposit in escrow."},
  };
  const std::string before = LedgerFingerprint(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Set to a nonzero id so the check below shows that a refusal resets it to 0.
    refund_.id = 5;
    EXPECT_FALSE(Refund(c.unitId, c.damage, c.vacate));
    EXPECT_EQ(message_, c.want);
    EXPECT_EQ(refund_.id, 0);
    // A refusal writes nothing, so the fingerprint taken before the loop must still match after
    // every case.
    EXPECT_EQ(LedgerFingerprint(Db()), before);
  }
}

TEST_F(DepositRefundTest, AFailureHalfWayLeavesNothingBehind) {
  int32_t unit = UnitWith("APT-B4", 20000, 3000);
  const std::string before = LedgerFingerprint(Db());
  {
    // The direct statement runs under the ledger's lock. The trigger is TEMP, so it exists only on
    // this connection.
    TRentalErpDB::Lock lock(Db());
    // Every insert into deposit_refunds now aborts, so the refund fails after its earlier steps
    // have already run.
    Db().Exec("CREATE TEMP TRIGGER fail_refund BEFORE INSERT ON deposit_refunds "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }
  // The unit is vacated before the refund row is written; the failure must put the tenant back.
  EXPECT_THROW(Refund(unit, 2500, true), rmd::SqlError);
  // The SqlError escapes the refund and all of its writes are undone, so the fingerprint matches
  // the one taken before.
  EXPECT_EQ(LedgerFingerprint(Db()), before);
  // The tenant cleared by vacating is back, which shows the unit update was rolled back too.
  EXPECT_EQ(UnitText(Db(), unit, "tenant_name"), "Brian Otieno");
}

}  // namespace
}  // namespace rmd::test
