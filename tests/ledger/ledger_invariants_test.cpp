// The invariant check itself: it passes on an honest ledger and names what a tampered one got wrong.
#include <gtest/gtest.h>

#include "ledger/udb.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

// Builds a known good ledger, then changes it through raw SQL to show that LedgerInvariantsHold
// reports each inconsistency.
class LedgerInvariantsTest : public LedgerTest {
 protected:
  // A small honest month: two units billed, rent and a deposit paid, an over-payment, a deposit raised by edit.
  void HonestMonth() {
    std::string message;
    // a_ and b_ are the unit ids the tamper cases address as 1 and 2.
    ASSERT_TRUE(Db().SaveUnit("APT-A1", "Court", "Landlord", "", "Alice", "", 10000, 500, 5000, 8, a_, message));
    ASSERT_TRUE(Db().SaveUnit("APT-A2", "Court", "Landlord", "", "Brian", "", 8000, 0, 0, 10, b_, message));
    int32_t billed = 0, skipped = 0;
    double total = 0;
    ASSERT_TRUE(Db().RunMonthlyBilling("2026-10", "", billed, skipped, total, message));
    TRentPaymentRecord r;
    // Receipts are numbered in call order: QA1 is RNT-2026-0001, the cash payment 0002, DEP1 0003,
    // DEP2 0004 and QA2 0005. The tamper cases rely on this.
    ASSERT_TRUE(Db().RecordPayment(a_, "M-Pesa Paybill", "QA1", 10500, false, "", r, message));
    ASSERT_TRUE(Db().RecordPayment(b_, "Cash", "", 9000, false, "", r, message));
    // The true flag marks a deposit payment, and the tamper case on RNT-2026-0003 treats it as
    // one.
    ASSERT_TRUE(Db().RecordPayment(b_, "Bank EFT", "DEP1", 16000, true, "", r, message));
    int32_t same = 0;
    // The same unit saved again with the seventh value raised from 5000 to 7500; the 2500 deposit
    // paid next covers the difference.
    ASSERT_TRUE(Db().SaveUnit("APT-A1", "Court", "Landlord", "", "Alice", "", 10000, 500, 7500, 8, same, message));
    ASSERT_TRUE(Db().RecordPayment(a_, "Bank EFT", "DEP2", 2500, true, "", r, message));
    ASSERT_TRUE(Db().RunMonthlyBilling("2026-11", "", billed, skipped, total, message));
    ASSERT_TRUE(Db().RecordPayment(a_, "M-Pesa Paybill", "QA2", 4000, false, "", r, message));
  }
  // Raw SQL under the ledger's lock, without going through the posting code.
  void Tamper(const std::string& sql) {
    TRentalErpDB::Lock lock(Db());
    Db().Exec(sql);
  }
  int32_t a_ = 0, b_ = 0;
};

TEST_F(LedgerInvariantsTest, HoldOnAnEmptyAndOnAnHonestLedger) {
  EXPECT_TRUE(LedgerInvariantsHold(Db()));
  HonestMonth();
  EXPECT_TRUE(LedgerInvariantsHold(Db()));
}

TEST_F(LedgerInvariantsTest, HoldWhenJournalsInterleaveWithinTheSameSecond) {
  // Everything below is written at the same clock second, so only the replay can find the order.
  HonestMonth();
  clock_.Set("2026-12-01 08:00:00");
  int32_t billed = 0, skipped = 0;
  double total = 0;
  std::string message;
  TRentPaymentRecord r;
  ASSERT_TRUE(Db().RecordPayment(b_, "Cash", "", 100, false, "", r, message));
  ASSERT_TRUE(Db().RunMonthlyBilling("2026-12", "", billed, skipped, total, message));
  ASSERT_TRUE(Db().RecordPayment(b_, "Cash", "", 200, false, "", r, message));
  EXPECT_TRUE(LedgerInvariantsHold(Db()));
}

TEST_F(LedgerInvariantsTest, NameWhatATamperedLedgerGotWrong) {
  struct Case {
    const char* name;
    std::string sql;
    std::string mentions;
  };
  // Each case changes one figure, and the message from the check must contain the text in
  // mentions.
  const Case cases[] = {
      {"arrears moved without a journal", "UPDATE units SET tenant_arrears_kes = tenant_arrears_kes + 1 WHERE id = 1;",
       "unit APT-A1"},
      {"landlord payable moved", "UPDATE units SET landlord_payable_kes = landlord_payable_kes - 0.01 WHERE id = 2;",
       "landlord payable"},
      {"deposit lowered", "UPDATE units SET security_deposit_held_kes = 0 WHERE id = 2;", "deposit held"},
      {"stored after-balance wrong",
       "UPDATE rent_payments SET arrears_after_kes = arrears_after_kes + 5 WHERE receipt_no = 'RNT-2026-0002';",
       "RNT-2026-0002"},
      {"commission split wrong", "UPDATE rent_payments SET commission_kes = 1 WHERE receipt_no = 'RNT-2026-0001';",
       "commission"},
      {"deposit earning commission",
       "UPDATE rent_payments SET commission_kes = 10 WHERE receipt_no = 'RNT-2026-0003';", "deposit"},
      {"billed total off", "UPDATE units SET total_billed_kes = total_billed_kes + 100 WHERE id = 2;",
       "total_billed_kes"},
      {"rent paid total off", "UPDATE units SET total_rent_paid_kes = 0 WHERE id = 1;", "total_rent_paid_kes"},
      {"bill total off", "UPDATE monthly_billings SET total_charge_kes = 1 WHERE invoice_no = 'INV-2026-0001';",
       "INV-2026-0001"},
      {"reference used twice", "UPDATE rent_payments SET ref_code = 'QA1' WHERE receipt_no = 'RNT-2026-0004';",
       "reference QA1"},
      {"reference in lower case", "UPDATE rent_payments SET ref_code = 'qa2x' WHERE receipt_no = 'RNT-2026-0005';",
       "qa2x"},
  };
  HonestMonth();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case runs inside a savepoint so its change can be undone and the next case starts from
    // the good ledger.
    Tamper("SAVEPOINT tamper;");
    Tamper(c.sql);
    ::testing::AssertionResult result = LedgerInvariantsHold(Db());
    // The result is taken before the rollback because the check must see the changed rows.
    Tamper("ROLLBACK TO tamper; RELEASE tamper;");
    EXPECT_FALSE(result);
    EXPECT_NE(std::string(result.message()).find(c.mentions), std::string::npos) << result.message();
  }
  // Shows that the rollbacks restored the good ledger.
  EXPECT_TRUE(LedgerInvariantsHold(Db()));
}

}  // namespace
}  // namespace rmd::test
