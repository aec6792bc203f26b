// Work orders: landlord deductions under the over-deduction shield, tenant charges, refusals and reading back.
#include <gtest/gtest.h>

#include "tests/support/ledger_invariants.h"
#include "tests/support/posting_fixtures.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

class MaintenanceOrderTest : public LedgerTest {
 protected:
  // Runs after every test, including those that expect refusals or a thrown error, so no path
  // through order creation may leave the ledger's balances inconsistent.
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // Calls CreateMaintenanceOrder with a fixed phone and notes padded with blanks. The resulting
  // record lands in order_ and any refusal text in message_, and both are overwritten on each
  // call.
  bool Order(int32_t unitId, double cost, std::string_view chargeTo, std::string_view ref = "",
             std::string_view title = "Burst kitchen pipe", std::string_view artisan = "Peter Mwangi") {
    return Db().CreateMaintenanceOrder(unitId, title, artisan, "0733 000 111", cost, chargeTo, ref, "  Fixed  ",
                                       order_, message_);
  }

  // Reused across calls within one test. Tests that expect a failure preset a field first, to show
  // that the call clears it.
  TMaintenanceOrderRecord order_;
  std::string message_;
};

TEST_F(MaintenanceOrderTest, ChargesMoveTheRightBalances) {
  // Each row starts from a fresh unit where the landlord is owed 9,200.00 and the tenant stands at
  // -10,000.00, a credit. The after-values are those starting figures moved by the rounded cost.
  struct Case {
    const char* name;
    double cost;
    const char* chargeTo;
    const char* storedTarget;
    double payableAfter;
    double arrearsAfter;
    double repairsAfter;
  };
  // Landlord repairs lower the payable and add to total repairs, while tenant charges only raise
  // arrears. For example, 9,200.004 rounds to 9,200.00, which equals the payable and so is
  // allowed, leaving 0. A tenant charge of 250.125 rounds to 250.12 under ties-to-even and moves
  // arrears from -10,000.00 to -9,749.88.
  const Case cases[] = {
      {.name = "landlord repair", .cost = 3000.00, .chargeTo = "LANDLORD", .storedTarget = "LANDLORD",
       .payableAfter = 6200.00, .arrearsAfter = -10000.00, .repairsAfter = 3000.00},
      {.name = "repair equal to the payable", .cost = 9200.00, .chargeTo = "landlord", .storedTarget = "LANDLORD",
       .payableAfter = 0.00, .arrearsAfter = -10000.00, .repairsAfter = 9200.00},
      {.name = "empty target is the landlord", .cost = 1200.50, .chargeTo = "  ", .storedTarget = "LANDLORD",
       .payableAfter = 7999.50, .arrearsAfter = -10000.00, .repairsAfter = 1200.50},
      {.name = "repair rounding to the payable", .cost = 9200.004, .chargeTo = "LANDLORD",
       .storedTarget = "LANDLORD", .payableAfter = 0.00, .arrearsAfter = -10000.00, .repairsAfter = 9200.00},
      {.name = "tenant charge", .cost = 1500.00, .chargeTo = "TENANT", .storedTarget = "TENANT",
       .payableAfter = 9200.00, .arrearsAfter = -8500.00, .repairsAfter = 0.00},
      {.name = "tenant in lower case with blanks", .cost = 250.125, .chargeTo = " tenant ", .storedTarget = "TENANT",
       .payableAfter = 9200.00, .arrearsAfter = -9749.88, .repairsAfter = 0.00},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A distinct unit code per row keeps each case on its own unit, so balances from earlier rows
    // never carry over.
    int32_t unit = UnitOwingLandlord9200(Db(), "U-" + std::to_string(++n));
    ASSERT_TRUE(Order(unit, c.cost, c.chargeTo)) << message_;
    EXPECT_EQ(message_, "");
    EXPECT_EQ(order_.charge_to, c.storedTarget);
    // The balances reported on the returned order must match what the unit row holds afterwards,
    // as read back by the next three checks.
    EXPECT_DOUBLE_EQ(order_.landlord_payable_after_kes, c.payableAfter);
    EXPECT_DOUBLE_EQ(order_.tenant_arrears_after_kes, c.arrearsAfter);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "landlord_payable_kes"), c.payableAfter);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "tenant_arrears_kes"), c.arrearsAfter);
    EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "total_landlord_repairs_kes"), c.repairsAfter);
    // Invariants are checked per row as well as in TearDown, so a break points to the row that
    // caused it.
    EXPECT_TRUE(LedgerInvariantsHold(Db()));
  }
}

TEST_F(MaintenanceOrderTest, StoresTheOrderAndReadsItBack) {
  int32_t unit = UnitOwingLandlord9200(Db());
  // Title, artisan, reference and notes arrive padded and the cost has a third decimal, to show
  // what is trimmed, upper-cased and rounded on the way in.
  ASSERT_TRUE(Db().CreateMaintenanceOrder(unit, "  Replace geyser element ", " Peter Mwangi ", "0733 000 111", 2450.556,
                                          "LANDLORD", " qk7rt55 ", "  Invoice 88 ", order_, message_))
      << message_;
  // The first order in a fresh ledger takes sequence number 0001.
  EXPECT_EQ(order_.work_order_no, "MNT-2026-0001");
  EXPECT_EQ(order_.unit_id, unit);
  EXPECT_EQ(order_.unit_code, "APT-B4");
  EXPECT_EQ(order_.property_name, "Kilimani Heights");
  EXPECT_EQ(order_.landlord_name, "Grace Wanjiku");
  EXPECT_EQ(order_.tenant_name, "Brian Otieno");
  EXPECT_EQ(order_.issue_title, "Replace geyser element");
  EXPECT_EQ(order_.artisan_name, "Peter Mwangi");
  // The local number with its leading 0 is stored in the +254 form with blanks removed.
  EXPECT_EQ(order_.artisan_phone, "+254733000111");
  // 2,450.556 rounds up to 2,450.56, so the payable falls from 9,200.00 to 6,749.44.
  EXPECT_DOUBLE_EQ(order_.cost_kes, 2450.56);
  EXPECT_EQ(order_.ref_code, "QK7RT55");
  EXPECT_DOUBLE_EQ(order_.landlord_payable_after_kes, 6749.44);
  EXPECT_EQ(order_.notes, "Invoice 88");
  EXPECT_EQ(order_.created_at, "2026-11-05 14:03:09");

  // Read back later, the unit's names are those it has now.
  UnitInput renamed;
  renamed.tenant = "Faith Njeri";
  AddUnit(Db(), renamed);
  TMaintenanceOrderRecord again;
  // Blanks around the number are trimmed before the lookup, and the cost and reference come back
  // exactly as stored.
  ASSERT_TRUE(Db().LoadMaintenanceOrder("  MNT-2026-0001 ", again));
  EXPECT_EQ(again.tenant_name, "Faith Njeri");
  EXPECT_EQ(again.ref_code, "QK7RT55");
  EXPECT_DOUBLE_EQ(again.cost_kes, 2450.56);

  // The second order numbers on; without a reference it is known by its own number.
  ASSERT_TRUE(Order(unit, 100, "TENANT")) << message_;
  EXPECT_EQ(order_.work_order_no, "MNT-2026-0002");
  EXPECT_EQ(order_.ref_code, "MNT-2026-0002");
}

TEST_F(MaintenanceOrderTest, LoadingAnUnknownOrEmptyNumberFindsNothing) {
  int32_t unit = UnitOwingLandlord9200(Db());
  ASSERT_TRUE(Order(unit, 100, "TENANT")) << message_;
  // The lookup trims blanks but does not fold case, so the lower-case form of the existing number
  // is not found. A blank number matches nothing, and neither does a number not yet issued.
  for (const char* number : {"", "   ", "MNT-2026-0002", "mnt-2026-0001"}) {
    SCOPED_TRACE(number);
    TMaintenanceOrderRecord found;
    // Preset so the checks below prove that a failed load resets the record rather than leaving it
    // untouched.
    found.cost_kes = 5;
    EXPECT_FALSE(Db().LoadMaintenanceOrder(number, found));
    EXPECT_EQ(found.work_order_no, "");
    EXPECT_DOUBLE_EQ(found.cost_kes, 0);
  }
}

TEST_F(MaintenanceOrderTest, RefusalsComeInOrderAndWriteNothing) {
  int32_t unit = UnitOwingLandlord9200(Db());
  // The 1.00 rent payment both puts a reference in use and leaves the landlord payable at
  // 9,200.92, the figure the over-deduction rows quote.
  PayRent(Db(), unit, 1.00);  // its reference QFX... is now in use
  TRentPaymentRecord used;
  ASSERT_TRUE(Db().LoadPayment("RNT-2026-0002", used));
  struct Case {
    const char* name;
    int32_t unitId;
    const char* title;
    const char* artisan;
    double cost;
    const char* chargeTo;
    std::string ref;
    std::string want;
  };
  // Checks run in a fixed order: title, artisan, cost, charge target, reference, unit, then
  // over-deduction. Most rows pass every check before their own and are also wrong in later fields
  // (unit 999, target BOTH, a used reference), so only the earliest failing check can produce the
  // expected message. A cost of 0.009, below one cent, gets the same refusal as an exact 0.
  const Case cases[] = {
      {.name = "blank title first", .unitId = 999, .title = "  ", .artisan = "", .cost = -1, .chargeTo = "BOTH",
       .ref = used.ref_code, .want = "Please describe the maintenance issue or repair task."},
      {.name = "blank artisan", .unitId = 999, .title = "Leak", .artisan = " ", .cost = 0, .chargeTo = "BOTH",
       .ref = used.ref_code, .want = "Assigned artisan or contractor name is required."},
      {.name = "zero cost", .unitId = 999, .title = "Leak", .artisan = "Peter", .cost = 0, .chargeTo = "BOTH",
       .ref = used.ref_code, .want = "Work order cost must be greater than KES 0.00."},
      {.name = "cost of 0.009", .unitId = unit, .title = "Leak", .artisan = "Peter", .cost = 0.009,
       .chargeTo = "TENANT", .ref = "", .want = "Work order cost must be greater than KES 0.00."},
      {.name = "unknown target", .unitId = 999, .title = "Leak", .artisan = "Peter", .cost = 10, .chargeTo = "AGENCY",
       .ref = used.ref_code, .want = "Charge target must be LANDLORD or TENANT."},
      {.name = "used reference, even for a unit that does not exist", .unitId = 999, .title = "Leak",
       .artisan = "Peter", .cost = 10, .chargeTo = "TENANT", .ref = " " + used.ref_code + " ",
       .want = "DUPLICATE REF SHIELD: Reference \"" + used.ref_code + "\" was already used on RNT-2026-0002."},
      {.name = "unit not found", .unitId = 999, .title = "Leak", .artisan = "Peter", .cost = 10000,
       .chargeTo = "LANDLORD", .ref = "NEWREF1", .want = "Selected rental unit was not found."},
      {.name = "over-deduction", .unitId = unit, .title = "Leak", .artisan = "Peter", .cost = 10000,
       .chargeTo = "LANDLORD", .ref = "NEWREF1",
       .want = "OVER-DEDUCTION SHIELD: Landlord repair cost (KES 10,000.00) exceeds available net landlord payable "
               "(KES 9,200.92)."},
      {.name = "a cent above the payable", .unitId = unit, .title = "Leak", .artisan = "Peter", .cost = 9200.93,
       .chargeTo = "LANDLORD", .ref = "",
       .want = "OVER-DEDUCTION SHIELD: Landlord repair cost (KES 9,200.93) exceeds available net landlord payable "
               "(KES 9,200.92)."},
  };
  const std::string before = LedgerFingerprint(Db());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Preset so each refusal is shown to reset the output record.
    order_.cost_kes = 77;
    EXPECT_FALSE(Db().CreateMaintenanceOrder(c.unitId, c.title, c.artisan, "", c.cost, c.chargeTo, c.ref, "", order_,
                                             message_));
    EXPECT_EQ(message_, c.want);
    EXPECT_EQ(order_.work_order_no, "");
    EXPECT_DOUBLE_EQ(order_.cost_kes, 0);
    // The fingerprint taken before the loop must survive every refusal, so no check may write
    // anything before it fails.
    EXPECT_EQ(LedgerFingerprint(Db()), before);
  }
}

TEST_F(MaintenanceOrderTest, NothingOwedToTheLandlordRefusesEveryLandlordRepairButNotATenantCharge) {
  // A freshly added unit owes the landlord nothing, so even one cent charged to the landlord
  // exceeds the payable. A tenant charge is still accepted, raising arrears to 1,500.00 and
  // leaving the payable at 0.
  int32_t unit = AddUnit(Db());
  EXPECT_FALSE(Order(unit, 0.01, "LANDLORD"));
  EXPECT_EQ(message_,
            "OVER-DEDUCTION SHIELD: Landlord repair cost (KES 0.01) exceeds available net landlord payable (KES 0.00).");
  ASSERT_TRUE(Order(unit, 1500.00, "TENANT")) << message_;
  EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "tenant_arrears_kes"), 1500.00);
  EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "landlord_payable_kes"), 0.00);
}

TEST_F(MaintenanceOrderTest, AWorkOrderNumberUsedAsAReferenceCountsAsUsed) {
  int32_t unit = UnitOwingLandlord9200(Db());
  ASSERT_TRUE(Order(unit, 100, "TENANT")) << message_;
  // The reference is upper-cased before comparison, and work order numbers count among used
  // references, so the first order's own number in lower case is refused.
  EXPECT_FALSE(Order(unit, 100, "TENANT", "mnt-2026-0001"));
  EXPECT_EQ(message_, "DUPLICATE REF SHIELD: Reference \"MNT-2026-0001\" was already used on MNT-2026-0001.");
}

TEST_F(MaintenanceOrderTest, AFailureHalfWayLeavesNothingBehind) {
  int32_t unit = UnitOwingLandlord9200(Db());
  const std::string before = LedgerFingerprint(Db());
  {
    // The temporary trigger aborts every insert into maintenance_orders, so the create fails after
    // the unit balances have already been changed.
    TRentalErpDB::Lock lock(Db());
    Db().Exec("CREATE TEMP TRIGGER fail_order BEFORE INSERT ON maintenance_orders "
              "BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }
  // The unit's balances are updated before the order row is written; the failed insert must undo them.
  EXPECT_THROW(Order(unit, 3000, "LANDLORD"), rmd::SqlError);
  // An unchanged fingerprint shows that the balance updates were rolled back along with the failed
  // insert.
  EXPECT_EQ(LedgerFingerprint(Db()), before);
  {
    TRentalErpDB::Lock lock(Db());
    Db().Exec("DROP TRIGGER fail_order;");
  }
  ASSERT_TRUE(Order(unit, 3000, "LANDLORD")) << message_;
  // The failed attempt used up no sequence number, so the first successful order is still 0001,
  // and the payable drops from 9,200.00 to 6,200.00 only once.
  EXPECT_EQ(order_.work_order_no, "MNT-2026-0001");
  EXPECT_DOUBLE_EQ(UnitValue(Db(), unit, "landlord_payable_kes"), 6200.00);
}

}  // namespace
}  // namespace rmd::test
