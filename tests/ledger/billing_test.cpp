// The monthly billing run: one bill per occupied unit and month, the shield, the refusals, all-or-nothing.
#include <gtest/gtest.h>

#include "ledger/udb.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Every field starts at a value the billing run would not produce (-1 for the counts and the
// total), so a test can tell whether the run filled it in.
struct RunResult {
  bool ok = false;
  int32_t billed = -1;
  int32_t skipped = -1;
  double total = -1;
  std::string message;
};

class BillingTest : public LedgerScenarioTest {
 protected:
  // Gathers the run's out-parameters and its return value into one value that can be compared.
  RunResult Run(const std::string& period, const std::string& notes = "") {
    RunResult r;
    r.ok = Db().RunMonthlyBilling(period, notes, r.billed, r.skipped, r.total, r.message);
    return r;
  }
  // Every balance and bill, as one text, to show that a refusal wrote nothing.
  std::string LedgerPicture() {
    // Folds each unit's balances and last month, plus each bill, into one string. COALESCE turns
    // "no bills and no units" into an empty string instead of NULL, so two snapshots can still be
    // compared.
    return Scalar(
        "SELECT COALESCE(group_concat(x, '|'), '') AS v FROM ("
        "SELECT id || ':' || tenant_arrears_kes || ':' || total_billed_kes || ':' || last_billed_month AS x FROM units "
        "UNION ALL SELECT invoice_no || ':' || unit_id || ':' || billing_month FROM monthly_billings)");
  }
};

TEST_F(BillingTest, BillsEveryOccupiedUnitOnceInAscendingUnitOrder) {
  int32_t a = AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  int32_t vacant = AddUnit("APT-A2", "", 8000, 500);
  int32_t b = AddUnit("APT-A3", "Brian Otieno", 12500.5, 0);
  int32_t c = AddUnit("APT-A4", "Carol Njeri", 7000, 250);

  RunResult r = Run("2026-11");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.billed, 3);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_DOUBLE_EQ(r.total, 30250.5);
  EXPECT_EQ(r.message, "");

  // Invoice numbers count up in the order the bills were written, which follows the unit ids: a,
  // then b, then c.
  EXPECT_EQ(Scalar("SELECT group_concat(invoice_no || '=' || unit_id, ',') AS v FROM "
                   "(SELECT * FROM monthly_billings ORDER BY id)"),
            "INV-2026-0001=" + std::to_string(a) + ",INV-2026-0002=" + std::to_string(b) +
                ",INV-2026-0003=" + std::to_string(c));
  // Each bill of one run carries the same created_at.
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT created_at) || ' ' || MIN(created_at) AS v FROM monthly_billings"),
            "1 2026-11-05 14:03:09");
  // With no note given, every bill gets the default note naming the month.
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT notes) || ' ' || MIN(notes) AS v FROM monthly_billings"),
            "1 Automated Rent & Service Charge Roll (2026-11)");
  // The unit had no arrears, so after the bill they equal the charge: 0 + 10000 + 500 = 10500.
  EXPECT_EQ(Scalar("SELECT rent_kes || ' ' || garbage_service_kes || ' ' || total_charge_kes || ' ' || "
                   "arrears_after_kes AS v FROM monthly_billings WHERE invoice_no = 'INV-2026-0001'"),
            "10000.0 500.0 10500.0 10500.0");
  EXPECT_EQ(Scalar("SELECT tenant_arrears_kes || ' ' || total_billed_kes || ' ' || last_billed_month AS v FROM units "
                   "WHERE id = " + std::to_string(b)),
            "12500.5 12500.5 2026-11");
  // The brackets make the empty last_billed_month visible; the vacant unit's balances stay at
  // zero.
  EXPECT_EQ(Scalar("SELECT tenant_arrears_kes || ' ' || total_billed_kes || ' [' || last_billed_month || ']' AS v "
                   "FROM units WHERE id = " + std::to_string(vacant)),
            "0.0 0.0 []");
}

// Nothing is left to bill on the second run. Both units count as skipped, and the snapshot before
// and after must match, so the refusal wrote nothing.
TEST_F(BillingTest, SecondRunOfTheSameMonthIsRefusedByTheShieldWithNothingWritten) {
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  AddUnit("APT-A2", "Brian Otieno", 9000, 500);
  ASSERT_TRUE(Run("2026-11").ok);
  std::string before = LedgerPicture();

  RunResult r = Run("2026-11", "second try");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.billed, 0);
  EXPECT_EQ(r.skipped, 2);
  EXPECT_DOUBLE_EQ(r.total, 0);
  EXPECT_EQ(r.message,
            "DUPLICATE BILLING SHIELD: All 2 occupied unit(s) have already been billed for 2026-11 \xE2\x80\x94 "
            "double-billing blocked.");
  EXPECT_EQ(LedgerPicture(), before);

  // The shield is per month: the next month bills again and numbers run on.
  RunResult next = Run("2026-12");
  ASSERT_TRUE(next.ok) << next.message;
  EXPECT_EQ(next.billed, 2);
  EXPECT_EQ(Scalar("SELECT MAX(invoice_no) AS v FROM monthly_billings"), "INV-2026-0004");
  EXPECT_EQ(Scalar("SELECT tenant_arrears_kes AS v FROM units WHERE unit_code = 'APT-A1'"), "21000.0");
}

// AddUnit with a code that already exists changes that unit, so APT-A3 gains a tenant without
// getting a new id.
TEST_F(BillingTest, UnitLetAfterTheRunIsBilledBySecondRunOfTheSameMonth) {
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  AddUnit("APT-A2", "Brian Otieno", 9000, 500);
  int32_t late = AddUnit("APT-A3", "", 8000, 300);
  ASSERT_TRUE(Run("2026-11").ok);

  AddUnit("APT-A3", "Dan Kamau", 8000, 300);  // a tenant moves in: the same unit, now occupied
  // The shield is checked per unit, not per month. The two units billed earlier are skipped, and
  // only APT-A3 is billed: 8000 + 300 = 8300, under the next number, 0003.
  RunResult r = Run("2026-11");
  ASSERT_TRUE(r.ok) << r.message;
  EXPECT_EQ(r.billed, 1);
  EXPECT_EQ(r.skipped, 2);
  EXPECT_DOUBLE_EQ(r.total, 8300);
  EXPECT_EQ(Scalar("SELECT invoice_no AS v FROM monthly_billings WHERE unit_id = " + std::to_string(late)),
            "INV-2026-0003");
}

// A tenant name of blanks counts the same as an empty one. Such a unit is left out of the billed
// count, and later out of the skipped count and the message.
TEST_F(BillingTest, UnitsWithoutATenantAreNeitherBilledNorCounted) {
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  int32_t blank = AddUnit("APT-A2", "Brian Otieno", 9000, 500);
  AddUnit("APT-A3", "", 8000, 500);
  {
    // A unit marked occupied whose tenant name is only blanks has no lease to bill.
    TRentalErpDB::Lock lock(Db());
    auto st = Db().Sql("UPDATE units SET tenant_name = '   ' WHERE id = :id;");
    st->Bind("id", blank);
    st->Run();
  }
  RunResult r = Run("2026-11");
  ASSERT_TRUE(r.ok);
  EXPECT_EQ(r.billed, 1);
  RunResult again = Run("2026-11");
  EXPECT_EQ(again.skipped, 1);
  EXPECT_EQ(again.message,
            "DUPLICATE BILLING SHIELD: All 1 occupied unit(s) have already been billed for 2026-11 \xE2\x80\x94 "
            "double-billing blocked.");
}

// With no tenant on any unit, the run refuses, leaves both counts at 0 and writes no bill.
TEST_F(BillingTest, RefusesWhenNoUnitHasALease) {
  AddUnit("APT-A1", "", 10000, 500);
  RunResult r = Run("2026-11");
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "No occupied units with active leases found to bill for 2026-11.");
  EXPECT_EQ(r.billed, 0);
  EXPECT_EQ(r.skipped, 0);
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM monthly_billings"), "0");

  // A blank period falls back to the current month, which the message shows as 2026-11.
  RunResult empty = Run("");
  EXPECT_EQ(empty.message, "No occupied units with active leases found to bill for 2026-11.");
}

// The period is checked before anything else. Only an exact four-digit year, a dash and a month
// from 01 to 12 pass; blanks around the period are trimmed, and an empty period means the current
// month.
TEST_F(BillingTest, PeriodIsCheckedFirstAndBlankMeansTheCurrentMonth) {
  struct Case {
    std::string period;
    bool ok;
    std::string billedMonth;
  };
  const Case cases[] = {
      {"2026-13", false, ""}, {"2026-00", false, ""}, {"26-11", false, ""},    {"2026/11", false, ""},
      {"2026-1", false, ""},  {"202611", false, ""},  {"Nov 2026", false, ""}, {"2026-11-01", false, ""},
      {"", true, "2026-11"},  {"  2027-01 ", true, "2027-01"},
  };
  // No units at all: a bad period must still be reported as a bad period.
  for (const Case& c : cases) {
    // Valid periods are left out of this first loop: with no units they would get the "no occupied
    // units" message instead.
    if (c.ok) continue;
    SCOPED_TRACE(c.period);
    EXPECT_EQ(Run(c.period).message, "Invalid billing period. Use YYYY-MM format (e.g. 2026-11).");
  }
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.period);
    RunResult r = Run(c.period);
    EXPECT_EQ(r.ok, c.ok) << r.message;
    if (c.ok) {
      // Only one unit exists, so last_billed_month holds the month of the latest successful run.
      EXPECT_EQ(Scalar("SELECT last_billed_month AS v FROM units"), c.billedMonth);
      EXPECT_EQ(Scalar("SELECT notes AS v FROM monthly_billings ORDER BY id DESC LIMIT 1"),
                "Automated Rent & Service Charge Roll (" + c.billedMonth + ")");
    } else {
      EXPECT_EQ(r.message, "Invalid billing period. Use YYYY-MM format (e.g. 2026-11).");
    }
  }
  // Only the two valid periods, "" and "  2027-01 ", each wrote one bill.
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM monthly_billings"), "2");
}

TEST_F(BillingTest, OwnNoteIsStoredTrimmedOnEveryBill) {
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  AddUnit("APT-A2", "Brian Otieno", 9000, 500);
  // The leading blanks and the trailing blank and newline are trimmed off before the note is
  // stored.
  ASSERT_TRUE(Run("2026-11", "  November roll, water included \n").ok);
  EXPECT_EQ(Scalar("SELECT COUNT(DISTINCT notes) || '|' || MIN(notes) AS v FROM monthly_billings"),
            "1|November roll, water included");
}

// A payment of 500 made with no arrears leaves a credit of -500. The next bill of 10500 therefore
// leaves 10000 owing, while total_billed_kes still grows by the full 10500.
TEST_F(BillingTest, CreditIsUsedUpByTheNextBill) {
  int32_t id = AddUnit("APT-B4", "Alice Wanjiru", 10000, 500);
  TRentPaymentRecord payment;
  std::string message;
  ASSERT_TRUE(Db().RecordPayment(id, "M-Pesa Paybill", "QK11AAA001", 500, false, "", payment, message)) << message;
  ASSERT_EQ(payment.arrears_after_kes, -500);

  ASSERT_TRUE(Run("2026-11").ok);
  EXPECT_EQ(Scalar("SELECT total_charge_kes || ' ' || arrears_after_kes AS v FROM monthly_billings"),
            "10500.0 10000.0");
  EXPECT_EQ(Scalar("SELECT tenant_arrears_kes || ' ' || total_billed_kes AS v FROM units"), "10000.0 10500.0");
}

// A trigger makes the second unit's insert fail after the first unit's bill has been written, to
// show the whole run is undone.
TEST_F(BillingTest, FailurePartWayLeavesNothingAndNumbersRunOnAfterwards) {
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  int32_t second = AddUnit("APT-A2", "Brian Otieno", 9000, 500);
  std::string before = LedgerPicture();
  {
    TRentalErpDB::Lock lock(Db());
    // The trigger is created under the lock, just as the ledger's own writes are.
    Db().Exec("CREATE TRIGGER fail_second BEFORE INSERT ON monthly_billings WHEN NEW.unit_id = " +
              std::to_string(second) + " BEGIN SELECT RAISE(ABORT, 'disk trouble'); END;");
  }
  int32_t billed = 0, skipped = 0;
  double total = 0;
  std::string message;
  // The error comes out as an exception, not as a false return, and the snapshot shows the first
  // bill and its balance changes were rolled back.
  EXPECT_THROW(Db().RunMonthlyBilling("2026-11", "", billed, skipped, total, message), rmd::SqlError);
  EXPECT_EQ(LedgerPicture(), before);
  {
    TRentalErpDB::Lock lock(Db());
    Db().Exec("DROP TRIGGER fail_second;");
  }
  RunResult r = Run("2026-11");
  ASSERT_TRUE(r.ok) << r.message;
  // Numbering starts again at 0001, because the bill that was rolled back did not use up its
  // number.
  EXPECT_EQ(Scalar("SELECT group_concat(invoice_no, ',') AS v FROM (SELECT * FROM monthly_billings ORDER BY id)"),
            "INV-2026-0001,INV-2026-0002");
}

// Each bill takes the rent held when it runs: 10500 for November, then 11600 after the change. The
// arrears add up to 22100.
TEST_F(BillingTest, BillsTheRentHeldAtTheMomentOfTheRun) {
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  ASSERT_TRUE(Run("2026-11").ok);
  AddUnit("APT-A1", "Alice Wanjiru", 11000, 600);  // the rent changes after November was billed
  ASSERT_TRUE(Run("2026-12").ok);
  EXPECT_EQ(Scalar("SELECT group_concat(billing_month || '=' || total_charge_kes, ',') AS v FROM "
                   "(SELECT * FROM monthly_billings ORDER BY id)"),
            "2026-11=10500.0,2026-12=11600.0");
  EXPECT_EQ(Scalar("SELECT tenant_arrears_kes AS v FROM units"), "22100.0");
}

// The invoice number is new, so the failure can only come from the database's own rule of one bill
// per unit and month, which holds even without the shield. The lock is held until the end of the
// test.
TEST_F(BillingTest, TheDatabaseItselfRefusesASecondBillForTheSameUnitAndMonth) {
  int32_t id = AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  ASSERT_TRUE(Run("2026-11").ok);
  TRentalErpDB::Lock lock(Db());
  auto st = Db().Sql(
      "INSERT INTO monthly_billings (invoice_no, unit_id, billing_month, rent_kes, garbage_service_kes, "
      "total_charge_kes, arrears_after_kes, notes, created_at) VALUES ('INV-X', :uid, '2026-11', 1, 0, 1, 1, '', '');");
  st->Bind("uid", id);
  EXPECT_THROW(st->Run(), rmd::SqlError);
}

}  // namespace
}  // namespace rmd::test
