// Rent and deposit payments: the order of the checks, the commission split, the escrow, receipts read back.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "ledger/udb.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

class PaymentsTest : public LedgerScenarioTest {
 protected:
  // Holds the return value, the payment record and the message of one RecordPayment call.
  struct Posted {
    bool ok = false;
    TRentPaymentRecord payment;
    std::string message;
  };
  // Deposit and notes default to a plain rent payment with no notes.
  Posted Pay(int32_t unitId, const std::string& mode, const std::string& ref, double amount, bool deposit = false,
             const std::string& notes = "") {
    Posted p;
    p.ok = Db().RecordPayment(unitId, mode, ref, amount, deposit, notes, p.payment, p.message);
    return p;
  }
  // An empty second argument is passed to RunMonthlyBilling. ASSERT works here because the
  // function returns void.
  void Bill(const std::string& period) {
    int32_t billed = 0, skipped = 0;
    double total = 0;
    std::string message;
    ASSERT_TRUE(Db().RunMonthlyBilling(period, "", billed, skipped, total, message)) << message;
  }
  // Joins arrears, deposit held, landlord payable, rent paid and commission into one string in
  // that order, so all five can be compared at once. The REAL columns print as, for example,
  // 500.0.
  std::string UnitBalances(int32_t id) {
    return Scalar("SELECT tenant_arrears_kes || ' ' || security_deposit_held_kes || ' ' || landlord_payable_kes || ' ' "
                  "|| total_rent_paid_kes || ' ' || total_commission_kes AS v FROM units WHERE id = " +
                  std::to_string(id));
  }
};

TEST_F(PaymentsTest, RentPaymentSplitsCommissionAtTheUnitsOwnRate) {
  int32_t id = AddUnit("APT-B4", "Alice Wanjiru", 10000, 500, 0, 8);
  Bill("2026-11");
  // The notes have blanks at both ends; they come back trimmed.
  Posted p = Pay(id, "M-Pesa Paybill", "QK51XY7Z9A", 10000, false, "  November rent ");
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.message, "");
  const TRentPaymentRecord& r = p.payment;
  EXPECT_EQ(r.receipt_no, "RNT-2026-0001");
  EXPECT_GT(r.id, 0);
  EXPECT_EQ(r.unit_id, id);
  EXPECT_EQ(r.unit_code, "APT-B4");
  EXPECT_EQ(r.property_name, "Riverside Court");
  EXPECT_EQ(r.landlord_name, "Jane Landlord");
  EXPECT_EQ(r.tenant_name, "Alice Wanjiru");
  EXPECT_EQ(r.tenant_phone, "+254711222333");
  EXPECT_EQ(r.payment_mode, "M-Pesa Paybill");
  EXPECT_EQ(r.ref_code, "QK51XY7Z9A");
  EXPECT_EQ(r.amount_kes, 10000);
  EXPECT_FALSE(r.is_security_deposit);
  EXPECT_EQ(r.commission_pct, 8);
  // 8% of 10000 is 800, leaving 9200 net for the landlord.
  EXPECT_EQ(r.commission_kes, 800);
  EXPECT_EQ(r.net_landlord_kes, 9200);
  // Billing raises arrears by the 10000 rent and the payment clears 10000, leaving the 500 that
  // was already owed.
  EXPECT_EQ(r.arrears_after_kes, 500);
  EXPECT_EQ(r.deposit_held_after_kes, 0);
  EXPECT_EQ(r.landlord_payable_after_kes, 9200);
  EXPECT_EQ(r.notes, "November rent");
  EXPECT_EQ(r.created_at, "2026-11-05 14:03:09");
  EXPECT_EQ(UnitBalances(id), "500.0 0.0 9200.0 10000.0 800.0");
}

TEST_F(PaymentsTest, AgencyDefaultCommissionPlaysNoPart) {
  int32_t id = AddUnit("SHOP-02", "Mama Mboga Stores", 30000, 0, 0, 12.5);
  Posted p = Pay(id, "Bank EFT", "FT2611050001", 30000);
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.payment.commission_pct, 12.5);
  // 12.5% of 30000 is 3750. The rate comes from the unit, whatever the agency default is.
  EXPECT_EQ(p.payment.commission_kes, 3750);
  EXPECT_EQ(p.payment.net_landlord_kes, 26250);
}

TEST_F(PaymentsTest, CommissionIsRoundedToCentsAndNetMakesUpTheAmount) {
  struct Case {
    double pct;
    double amount;
    double commission;
    double net;
  };
  // Case 1: 7.5% of 333.33 is 24.99975, rounded to 25.00. Case 3: the amount becomes 1234.57, and
  // 8% of it, 98.7656, rounds to 98.77.
  const Case cases[] = {
      {7.5, 333.33, 25.00, 308.33},  // 24.99975
      {8, 0.01, 0.00, 0.01},
      {8, 1234.567, 98.77, 1135.80},  // the amount itself is rounded first: 1234.57
      {0, 5000, 0, 5000},
      {100, 5000, 5000, 0},
  };
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.pct) + "% of " + std::to_string(c.amount));
    ++n;
    // Each case uses a new unit so it can have its own commission rate. The numbered codes keep
    // the units distinct.
    int32_t id = AddUnit("ROOM-" + std::to_string(n), "Tenant " + std::to_string(n), 5000, 0, 0, c.pct);
    // Cash is used so that no reference is needed and no reference is reused between cases.
    Posted p = Pay(id, "Cash", "", c.amount);
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_DOUBLE_EQ(p.payment.commission_kes, c.commission);
    EXPECT_DOUBLE_EQ(p.payment.net_landlord_kes, c.net);
  }
}

TEST_F(PaymentsTest, OverPaymentLeavesACreditThatTheNextBillUsesUp) {
  int32_t id = AddUnit("APT-C1", "Brian Otieno", 5000, 0);
  Bill("2026-10");
  Posted p = Pay(id, "M-Pesa Paybill", "QK00000001", 7000);
  ASSERT_TRUE(p.ok) << p.message;
  // Billing added 5000 and the tenant paid 7000, leaving 2000 in credit as negative arrears.
  EXPECT_EQ(p.payment.arrears_after_kes, -2000);
  AddUnit("APT-C1", "Brian Otieno", 10000, 0);  // the new lease rent
  Bill("2026-11");
  // The 10000 bill less the 2000 credit comes to 8000 owed.
  EXPECT_EQ(Scalar("SELECT arrears_after_kes AS v FROM monthly_billings WHERE billing_month = '2026-11'"), "8000.0");
  EXPECT_EQ(Scalar("SELECT tenant_arrears_kes AS v FROM units"), "8000.0");
}

TEST_F(PaymentsTest, DepositRaisesOnlyTheDepositHeld) {
  int32_t id = AddUnit("VILLA-7", "Carol Njeri", 45000, 4500, 0, 6);
  Bill("2026-11");
  ASSERT_TRUE(Pay(id, "M-Pesa Paybill", "QKRENT0001", 20000).ok);
  std::string before = UnitBalances(id);
  // 45000 rent + 4500 owed - 20000 paid = 29500. Commission at 6% of 20000 is 1200, so 18800 goes
  // to the landlord.
  EXPECT_EQ(before, "29500.0 0.0 18800.0 20000.0 1200.0");

  Posted p = Pay(id, "Bank EFT", "DEP-778899", 20000, true);
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_TRUE(p.payment.is_security_deposit);
  EXPECT_EQ(p.payment.commission_pct, 0);
  EXPECT_EQ(p.payment.commission_kes, 0);
  EXPECT_EQ(p.payment.net_landlord_kes, 0);
  EXPECT_EQ(p.payment.deposit_held_after_kes, 20000);
  EXPECT_EQ(p.payment.arrears_after_kes, 29500);
  EXPECT_EQ(p.payment.landlord_payable_after_kes, 18800);
  // Only the deposit held changed; the other four figures match the snapshot.
  EXPECT_EQ(UnitBalances(id), "29500.0 20000.0 18800.0 20000.0 1200.0");
}

TEST_F(PaymentsTest, DepositAddsToWhatTheRegisterAlreadyHolds) {
  int32_t id = AddUnit("VILLA-8", "Dan Kamau", 45000, 0, 15000);
  Posted p = Pay(id, "Cash", "", 5000, true);
  ASSERT_TRUE(p.ok) << p.message;
  // The 5000 deposit adds to the 15000 already held.
  EXPECT_EQ(p.payment.deposit_held_after_kes, 20000);
  AddUnit("VILLA-8", "Dan Kamau", 45000, 0, 25000);  // an edit raises the deposit held
  Posted rent = Pay(id, "Cash", "", 45000);
  ASSERT_TRUE(rent.ok);
  // The next rent payment reports the edited 25000, so the deposit shown is whatever the register
  // holds now.
  EXPECT_EQ(rent.payment.deposit_held_after_kes, 25000);
}

TEST_F(PaymentsTest, ChecksRunInTheirFixedOrder) {
  int32_t id = AddUnit("APT-D1", "Esther Achieng", 10000);
  ASSERT_TRUE(Pay(id, "M-Pesa Paybill", "QKUSED0001", 100).ok);
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  struct Case {
    const char* name;
    int32_t unit;
    std::string mode;
    std::string ref;
    double amount;
    std::string want;
  };
  const std::string amountMsg = "Payment amount must be greater than KES 0.00.";
  const std::string refMsg = "M-Pesa or Bank transaction reference code is required.";
  const std::string shieldMsg = "DUPLICATE REF SHIELD: Reference \"QKUSED0001\" was already used on RNT-2026-0001.";
  const std::string unitMsg = "Selected rental unit was not found.";
  // The cases follow the order of checks: amount, then reference, then shield, then unit. In each
  // case a later check would also fail, yet the earlier message wins.
  const Case cases[] = {
      {"zero amount before everything", 999, "Bank EFT", "", 0, amountMsg},
      {"amount at the cent threshold", 999, "", "QKUSED0001", 0.009, amountMsg},
      {"negative amount", id, "Cash", "", -50, amountMsg},
      {"not a number", id, "Cash", "", nan, amountMsg},
      {"infinite amount", id, "Cash", "", inf, amountMsg},
      {"missing reference before the unit", 999, "Bank EFT", "", 10, refMsg},
      {"blank reference, default mode", id, "", "   ", 10, refMsg},
      {"blank reference, cheque", id, "Cheque", "", 10, refMsg},
      {"used reference before the unit", 999, "M-Pesa Paybill", "qkused0001", 10, shieldMsg},
      {"used reference with blanks", id, "Bank EFT", "  QKused0001 ", 10, shieldMsg},
      {"unknown unit", 999, "Bank EFT", "FT-NEW-1", 10, unitMsg},
      {"unit id zero", 0, "Cash", "", 10, unitMsg},
  };
  std::string balances = UnitBalances(id);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Posted p = Pay(c.unit, c.mode, c.ref, c.amount);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, c.want);
    // On refusal the payment record is left empty.
    EXPECT_EQ(p.payment.receipt_no, "");
    EXPECT_EQ(p.payment.amount_kes, 0);
  }
  EXPECT_EQ(Scalar("SELECT COUNT(*) AS v FROM rent_payments"), "1");
  EXPECT_EQ(UnitBalances(id), balances);
  // Nothing was numbered by the refusals.
  Posted next = Pay(id, "Cash", "", 0.01);
  ASSERT_TRUE(next.ok) << next.message;
  // No refusal used up a receipt number, so the second payment gets 0002.
  EXPECT_EQ(next.payment.receipt_no, "RNT-2026-0002");
}

TEST_F(PaymentsTest, CashNeedsNoReferenceAndIsKnownByItsReceiptNumber) {
  int32_t id = AddUnit("APT-E1", "Faith Chebet", 10000);
  struct Case {
    std::string mode;
    std::string wantReceipt;
  };
  // Each of these modes contains "cash" in some letter case, and each posts without a reference.
  const Case cases[] = {
      {"CASH", "RNT-2026-0001"},
      {"Cash Office", "RNT-2026-0002"},
      {"  petty cash  ", "RNT-2026-0003"},
      {"Cashier's cheque", "RNT-2026-0004"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.mode);
    Posted p = Pay(id, c.mode, "", 1000);
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_EQ(p.payment.receipt_no, c.wantReceipt);
    // The receipt number takes the place of the missing reference.
    EXPECT_EQ(p.payment.ref_code, c.wantReceipt);
  }
  // The mode is stored trimmed.
  EXPECT_EQ(Scalar("SELECT payment_mode AS v FROM rent_payments WHERE receipt_no = 'RNT-2026-0003'"), "petty cash");
  // The receipt number now counts as a used reference.
  Posted reuse = Pay(id, "Bank EFT", "rnt-2026-0002", 1000);
  EXPECT_FALSE(reuse.ok);
  EXPECT_EQ(reuse.message, "DUPLICATE REF SHIELD: Reference \"RNT-2026-0002\" was already used on RNT-2026-0002.");
}

TEST_F(PaymentsTest, ReferenceIsStoredTrimmedInUpperCaseAndUsableOnce) {
  int32_t a = AddUnit("APT-F1", "George Mwangi", 10000);
  int32_t b = AddUnit("APT-F2", "Hellen Wairimu", 10000);
  // Tabs are trimmed as well as spaces, and the reference is upper-cased. The empty mode becomes
  // M-Pesa Paybill.
  Posted first = Pay(a, "", "  qk7h2l9mzp \t", 10000);
  ASSERT_TRUE(first.ok) << first.message;
  EXPECT_EQ(first.payment.ref_code, "QK7H2L9MZP");
  EXPECT_EQ(first.payment.payment_mode, "M-Pesa Paybill");
  for (const char* again : {"QK7H2L9MZP", "qk7h2l9mzp", " Qk7H2l9MzP "}) {
    SCOPED_TRACE(again);
    Posted p = Pay(b, "M-Pesa Paybill", again, 500);
    EXPECT_FALSE(p.ok);
    EXPECT_EQ(p.message, "DUPLICATE REF SHIELD: Reference \"QK7H2L9MZP\" was already used on RNT-2026-0001.");
  }
  // A deposit is a use of the reference like any other.
  Posted dep = Pay(b, "Bank EFT", "fT-99", 500, true);
  ASSERT_TRUE(dep.ok);
  EXPECT_EQ(Pay(a, "Bank EFT", "FT-99", 1).message,
            "DUPLICATE REF SHIELD: Reference \"FT-99\" was already used on RNT-2026-0002.");
}

TEST_F(PaymentsTest, VacantUnitsAcceptPayments) {
  // An empty tenant name marks the unit as vacant.
  int32_t id = AddUnit("APT-G1", "", 10000);
  Posted p = Pay(id, "Cash", "", 2500);
  ASSERT_TRUE(p.ok) << p.message;
  EXPECT_EQ(p.payment.arrears_after_kes, -2500);
  EXPECT_EQ(p.payment.tenant_name, "");
}

TEST_F(PaymentsTest, LoadPaymentFindsByReceiptNumberOnly) {
  int32_t id = AddUnit("APT-H1", "Ivy Moraa", 10000);
  ASSERT_TRUE(Pay(id, "Cash", "", 4000).ok);
  TRentPaymentRecord r;
  // Whitespace around the receipt number is trimmed before the lookup.
  EXPECT_TRUE(Db().LoadPayment("  RNT-2026-0001 \n", r));
  EXPECT_EQ(r.receipt_no, "RNT-2026-0001");
  EXPECT_EQ(r.amount_kes, 4000);
  EXPECT_EQ(r.arrears_after_kes, -4000);

  // Receipt numbers must match exactly in case. Empty, blank and quote-laden inputs find nothing.
  for (const char* missing : {"", "   ", "RNT-2026-0002", "rnt-2026-0001", "RNT-2026-0001' OR '1'='1"}) {
    SCOPED_TRACE(missing);
    // The record is copied from a loaded one first, so the checks below prove that a failed load
    // clears it.
    TRentPaymentRecord none = r;
    EXPECT_FALSE(Db().LoadPayment(missing, none));
    EXPECT_EQ(none.receipt_no, "");
    EXPECT_EQ(none.id, 0);
    EXPECT_EQ(none.amount_kes, 0);
  }
}

TEST_F(PaymentsTest, ReceiptShowsTheUnitsNamesAsTheyAreNowAndTheFiguresOfItsDay) {
  int32_t id = AddUnit("APT-J1", "Ivy Moraa", 10000);
  Bill("2026-11");
  ASSERT_TRUE(Pay(id, "Cash", "", 4000).ok);
  ASSERT_TRUE(Pay(id, "Cash", "", 1000).ok);
  AddUnit("APT-J1", "Kevin Ouma", 10000);  // a new tenant on the same unit
  TRentPaymentRecord r;
  ASSERT_TRUE(Db().LoadPayment("RNT-2026-0001", r));
  // The tenant name is read from the unit as it is now, not as it was when the payment was made.
  EXPECT_EQ(r.tenant_name, "Kevin Ouma");
  // The arrears stay as they were after that payment: the 10000 bill less 4000 paid.
  EXPECT_EQ(r.arrears_after_kes, 6000);
  // 3680 is 4000 less 320, which is an 8% commission.
  EXPECT_EQ(r.landlord_payable_after_kes, 3680);
}

TEST_F(PaymentsTest, FailurePartWayLeavesNothingAndTheNumberIsNotLost) {
  int32_t id = AddUnit("APT-K1", "Lucy Akinyi", 10000);
  Bill("2026-11");
  std::string before = UnitBalances(id);
  {
    TRentalErpDB::Lock lock(Db());
    Db().Exec("CREATE TRIGGER fail_payment BEFORE INSERT ON rent_payments BEGIN SELECT RAISE(ABORT, 'disk full'); END;");
  }
  TRentPaymentRecord r;
  std::string message;
  // The SqlError is thrown and the balances are rolled back.
  EXPECT_THROW(Db().RecordPayment(id, "Bank EFT", "FT-1", 5000, false, "", r, message), rmd::SqlError);
  EXPECT_EQ(UnitBalances(id), before);
  {
    TRentalErpDB::Lock lock(Db());
    Db().Exec("DROP TRIGGER fail_payment;");
  }
  // The reference was never used and the receipt number was never taken.
  Posted p = Pay(id, "Bank EFT", "FT-1", 5000);
  ASSERT_TRUE(p.ok) << p.message;
  // The reference and the first receipt number are both still free after the failure.
  EXPECT_EQ(p.payment.receipt_no, "RNT-2026-0001");
}

TEST_F(PaymentsTest, PaymentsSurviveReopeningTheLedger) {
  int32_t id = AddUnit("APT-L1", "Mary Nduta", 10000);
  ASSERT_TRUE(Pay(id, "Cash", "", 1500).ok);
  Reopen();
  TRentPaymentRecord r;
  ASSERT_TRUE(Db().LoadPayment("RNT-2026-0001", r));
  EXPECT_EQ(r.amount_kes, 1500);
  // Numbering carries on after a reopen, so the next payment gets 0002.
  EXPECT_EQ(Pay(id, "Cash", "", 1).payment.receipt_no, "RNT-2026-0002");
}

}  // namespace
}  // namespace rmd::test
