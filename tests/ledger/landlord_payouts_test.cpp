// Landlord remittances: the over-payout shield, the whole-balance default, refusals and reading back.
#include <gtest/gtest.h>

#include "tests/support/ledger_invariants.h"
#include "tests/support/posting_fixtures.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Fixture for remittances. TearDown checks the invariants after each test, and Payout fixes padded
// notes and defaults the mode to Bank EFT.
class LandlordPayoutTest : public LedgerTest {
 protected:
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // Every call overwrites voucher_ and message_.
  bool Payout(int32_t unitId, double amount, std::string_view ref, std::string_view mode = "Bank EFT") {
    return Db().RecordLandlordPayout(unitId, mode, ref, amount, "  March rent  ", voucher_, message_);
  }

  // Cleared by a refusal, so after a failed payout voucher_no reads empty and the amount reads 0.
  TLandlordPayoutRecord voucher_;
  std::string message_;
};

// Each case starts from a fresh unit owing its landlord 9200: 10000 of rent paid in, less 800
// commission.
TEST_F(LandlordPayoutTest, RemittancesLowerThePayable) {
  struct Case {
    const char* name;
    double amount;
    double paid;
    double after;
  };
  // Amounts are rounded to cents first. 0.009 becomes 0 and so pays the whole 9200, 9200.004
  // becomes exactly the balance and passes, and 1234.567 pays 1234.57, leaving 9200 - 1234.57 =
  // 7965.43.
  const Case cases[] = {
      {.name = "part of the balance", .amount = 5000.00, .paid = 5000.00, .after = 4200.00},
      {.name = "no amount pays everything", .amount = 0, .paid = 9200.00, .after = 0.00},
      {.name = "0.009 counts as no amount", .amount = 0.009, .paid = 9200.00, .after = 0.00},
      {.name = "exactly the balance", .amount = 9200.00, .paid = 9200.00, .after = 0.00},
      {.name = "a fraction of a cent over rounds to the balance", .amount = 9200.004, .paid = 9200.00, .after = 0.00},
      {.name = "cents are rounded", .amount = 1234.567, .paid = 1234.57, .after = 7965.43},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    int32_t unit = UnitOwingLandlord9200(Db(), "U-" + std::to_string(++n));
    // Each case gets its own reference, because a reference already used is refused.
    ASSERT_TRUE(Payout(unit, c.amount, "EFT" + std::to_string(n))) << message_;
    EXPECT_EQ(message_, "");
    EXPECT_DOUBLE_EQ(voucher_.available_before_kes, 9200.00);
    EXPECT_DOUBLE_EQ(voucher_.amount_paid_kes, c.paid);
    EXPECT_DOUBLE_EQ(voucher_.payable_after_kes, c.after);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "landlord_payable_kes"), c.after);
    // Nothing but the payable moves.
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "tenant_arrears_kes"), -10000.00);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "total_rent_paid_kes"), 10000.00);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "total_commission_kes"), 800.00);
    EXPECT_TRUE(LedgerInvariantsHold(Db()));
  }
}

// A blank mode falls back to Bank EFT, the reference is trimmed and upper-cased, the notes are
// trimmed, and the voucher takes the first LND number and the clock's time.
TEST_F(LandlordPayoutTest, StoresTheVoucherAndReadsItBack) {
  int32_t unit = UnitOwingLandlord9200(Db());
  ASSERT_TRUE(Db().RecordLandlordPayout(unit, "  ", " eft/2026/0042 ", 5000, "  March rent ", voucher_, message_))
      << message_;
  EXPECT_EQ(voucher_.voucher_no, "LND-2026-0001");
  EXPECT_EQ(voucher_.unit_id, unit);
  EXPECT_EQ(voucher_.unit_code, "APT-B4");
  EXPECT_EQ(voucher_.property_name, "Kilimani Heights");
  EXPECT_EQ(voucher_.landlord_name, "Grace Wanjiku");
  EXPECT_EQ(voucher_.landlord_phone, "+254722111222");
  EXPECT_EQ(voucher_.payment_mode, "Bank EFT");
  EXPECT_EQ(voucher_.ref_code, "EFT/2026/0042");
  EXPECT_EQ(voucher_.notes, "March rent");
  EXPECT_EQ(voucher_.created_at, "2026-11-05 14:03:09");

  // The voucher keeps the landlord of its day; the unit's code and property are read as they are now.
  UnitInput changed;
  // Saving a unit under the default code again changes this unit's landlord and property, as the
  // reload and the next payout show.
  changed.landlord = "Samuel Kariuki";
  changed.landlordPhone = "0700 999 888";
  changed.property = "Kilimani Heights Block B";
  AddUnit(Db(), changed);
  TLandlordPayoutRecord again;
  // Padding around the voucher number is trimmed before the lookup.
  ASSERT_TRUE(Db().LoadLandlordPayout(" LND-2026-0001  ", again));
  EXPECT_EQ(again.landlord_name, "Grace Wanjiku");
  EXPECT_EQ(again.landlord_phone, "+254722111222");
  EXPECT_EQ(again.property_name, "Kilimani Heights Block B");
  EXPECT_DOUBLE_EQ(again.amount_paid_kes, 5000.00);

  // An amount of 0 pays what is left, 9200 - 5000 = 4200, to the landlord the unit now names.
  ASSERT_TRUE(Payout(unit, 0, "EFT-2", "M-Pesa B2C")) << message_;
  EXPECT_EQ(voucher_.voucher_no, "LND-2026-0002");
  EXPECT_EQ(voucher_.payment_mode, "M-Pesa B2C");
  EXPECT_EQ(voucher_.landlord_name, "Samuel Kariuki");
  EXPECT_DOUBLE_EQ(voucher_.amount_paid_kes, 4200.00);

  // An empty number, a blank one and the next number not yet issued all fail and leave the record
  // empty.
  for (const char* number : {"", "  ", "LND-2026-0003"}) {
    SCOPED_TRACE(number);
    TLandlordPayoutRecord none;
    EXPECT_FALSE(Db().LoadLandlordPayout(number, none));
    EXPECT_EQ(none.voucher_no, "");
  }
}

// Cases are invalid in more than one way, so each message shows the check order: reference
// present, reference unused, unit found, balance above zero, amount not negative, amount within
// the balance.
TEST_F(LandlordPayoutTest, RefusalsComeInOrderAndWriteNothing) {
  int32_t owed = UnitOwingLandlord9200(Db());
  UnitInput emptySpec;
  emptySpec.code = "SHOP-02";
  int32_t nothingOwed = AddUnit(Db(), emptySpec);
  // The deposit's receipt follows the one made for the owed unit, hence RNT-2026-0002. It goes to
  // escrow, so SHOP-02's payable stays 0, as asserted below.
  const std::string usedRef = PayDeposit(Db(), nothingOwed, 5000).ref_code;  // a deposit is not the landlord's
  struct Case {
    const char* name;
    int32_t unitId;
    std::string ref;
    double amount;
    std::string want;
  };
  const Case cases[] = {
      {.name = "missing reference before the unit is looked up", .unitId = 999, .ref = "  ", .amount = -5,
       .want = "Remittance reference code (Bank EFT / M-Pesa B2C / Cheque Ref) is required."},
      {.name = "reference used on a rent payment", .unitId = 999, .ref = usedRef, .amount = 1,
       .want = "DUPLICATE REF SHIELD: Reference \"" + usedRef + "\" was already recorded on RNT-2026-0002."},
      {.name = "unit not found", .unitId = 999, .ref = "EFT-1", .amount = 1,
       .want = "Selected rental unit was not found."},
      {.name = "nothing owed", .unitId = nothingOwed, .ref = "EFT-1", .amount = 0,
       .want = "OVER-PAYOUT SHIELD: Unit currently has KES 0.00 verified net landlord payable balance."},
      {.name = "negative amount", .unitId = owed, .ref = "EFT-1", .amount = -5000,
       .want = "Remittance amount cannot be negative."},
      {.name = "a cent above the balance", .unitId = owed, .ref = "EFT-1", .amount = 9200.01,
       .want = "OVER-PAYOUT SHIELD: Requested payout (KES 9,200.01) exceeds net landlord balance after commission & "
               "repairs (KES 9,200.00)."},
      {.name = "far above the balance", .unitId = owed, .ref = "EFT-1", .amount = 1500000,
       .want = "OVER-PAYOUT SHIELD: Requested payout (KES 1,500,000.00) exceeds net landlord balance after "
               "commission & repairs (KES 9,200.00)."},
  };
  ASSERT_DOUBLE_EQ(UnitValue(Db(), nothingOwed, "landlord_payable_kes"), 0.00);
  const std::string before = LedgerFingerprint(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset so the check shows that a refusal resets the amount to 0.
    voucher_.amount_paid_kes = 3;
    EXPECT_FALSE(Payout(c.unitId, c.amount, c.ref));
    EXPECT_EQ(message_, c.want);
    EXPECT_EQ(voucher_.voucher_no, "");
    EXPECT_DOUBLE_EQ(voucher_.amount_paid_kes, 0);
    // No refusal writes anything.
    EXPECT_EQ(LedgerFingerprint(Db()), before);
  }
}

// A repair charged to the landlord and each remittance lower the balance: 9200 - 3000 = 6200, and
// 6000 paid out leaves 200.
TEST_F(LandlordPayoutTest, RepairsAndEarlierRemittancesLimitTheNextOne) {
  int32_t unit = UnitOwingLandlord9200(Db());
  TMaintenanceOrderRecord order;
  ASSERT_TRUE(Db().CreateMaintenanceOrder(unit, "Roof leak", "Peter", "", 3000, "LANDLORD", "", "", order, message_))
      << message_;
  ASSERT_TRUE(Payout(unit, 6000, "EFT-1")) << message_;
  EXPECT_DOUBLE_EQ(voucher_.available_before_kes, 6200.00);
  EXPECT_FALSE(Payout(unit, 200.01, "EFT-2"));
  EXPECT_EQ(message_,
            "OVER-PAYOUT SHIELD: Requested payout (KES 200.01) exceeds net landlord balance after commission & "
            "repairs (KES 200.00).");
  // 0 pays the remaining 200.
  ASSERT_TRUE(Payout(unit, 0, "EFT-2")) << message_;
  EXPECT_DOUBLE_EQ(voucher_.amount_paid_kes, 200.00);
  EXPECT_FALSE(Payout(unit, 0, "EFT-3"));
  EXPECT_EQ(message_, "OVER-PAYOUT SHIELD: Unit currently has KES 0.00 verified net landlord payable balance.");
  // A voucher's reference is spent: the next use is refused naming the voucher.
  EXPECT_FALSE(Payout(unit, 0, "eft-1"));
  // The reference check ignores case and runs before the balance check, so the duplicate is
  // reported rather than the zero balance.
  EXPECT_EQ(message_, "DUPLICATE REF SHIELD: Reference \"EFT-1\" was already recorded on LND-2026-0001.");
}

TEST_F(LandlordPayoutTest, AFailureHalfWayLeavesNothingBehind) {
  int32_t unit = UnitOwingLandlord9200(Db());
  const std::string before = LedgerFingerprint(Db());
  {
    TRentalErpDB::Lock lock(Db());
    // Every insert into landlord_payouts now aborts, so the payout fails after any earlier writes
    // it made.
    Db().Exec("CREATE TEMP TRIGGER fail_payout BEFORE INSERT ON landlord_payouts "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }
  EXPECT_THROW(Payout(unit, 5000, "EFT-1"), rmd::SqlError);
  // All of the payout's writes are undone.
  EXPECT_EQ(LedgerFingerprint(Db()), before);
  {
    TRentalErpDB::Lock lock(Db());
    Db().Exec("DROP TRIGGER fail_payout;");
  }
  // With the trigger dropped, the same payout succeeds and still takes LND-2026-0001, so the
  // failed attempt used up no number.
  ASSERT_TRUE(Payout(unit, 5000, "EFT-1")) << message_;
  EXPECT_EQ(voucher_.voucher_no, "LND-2026-0001");
}

}  // namespace
}  // namespace rmd::test
