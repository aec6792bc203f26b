// Portfolio statistics: counts and sums straight from the tables.
#include <gtest/gtest.h>

#include "ledger/udb.h"
#include "tests/support/ledger_invariants.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

class PortfolioStatsTest : public LedgerScenarioTest {
 protected:
  // Runs billing for the given period across all units and discards the counts and total. If the
  // run is refused, the test fails and prints the returned message.
  void Bill(const std::string& period) {
    int32_t billed = 0, skipped = 0;
    double total = 0;
    std::string message;
    ASSERT_TRUE(Db().RunMonthlyBilling(period, "", billed, skipped, total, message)) << message;
  }
  // Records a payment through a fixed channel. With deposit true, the amount goes to the deposit
  // held instead of to rent, which the arrears test relies on.
  void Pay(int32_t unitId, const std::string& ref, double amount, bool deposit = false) {
    TRentPaymentRecord r;
    std::string message;
    ASSERT_TRUE(Db().RecordPayment(unitId, "M-Pesa Paybill", ref, amount, deposit, "", r, message)) << message;
  }
};

TEST_F(PortfolioStatsTest, EmptyLedgerIsAllZero) {
  // With no units and no journal rows, every count and every sum must come back as zero.
  TPortfolioStats s = Db().GetPortfolioStats();
  EXPECT_EQ(s.unit_count, 0);
  EXPECT_EQ(s.occupied_count, 0);
  EXPECT_EQ(s.vacant_count, 0);
  EXPECT_EQ(s.rent_roll_kes, 0);
  EXPECT_EQ(s.total_billed_kes, 0);
  EXPECT_EQ(s.total_rent_paid_kes, 0);
  EXPECT_EQ(s.total_arrears_kes, 0);
  EXPECT_EQ(s.total_deposits_kes, 0);
  EXPECT_EQ(s.total_commission_kes, 0);
  EXPECT_EQ(s.total_maintenance_kes, 0);
  EXPECT_EQ(s.total_landlord_payable_kes, 0);
  EXPECT_EQ(s.total_payouts_kes, 0);
  EXPECT_EQ(s.billing_count, 0);
  EXPECT_EQ(s.payment_count, 0);
  EXPECT_EQ(s.maintenance_count, 0);
  EXPECT_EQ(s.payout_count, 0);
  EXPECT_EQ(s.open_unmatched_count, 0);
}

TEST_F(PortfolioStatsTest, OccupancyAndRentRollCountOnlyLetUnits) {
  AddUnit("APT-A1", "Alice Wanjiru", 10000, 500);
  // An empty tenant name makes this unit vacant.
  AddUnit("APT-A2", "", 8000, 0);
  TPortfolioStats s = Db().GetPortfolioStats();
  EXPECT_EQ(s.unit_count, 2);
  EXPECT_EQ(s.occupied_count, 1);
  EXPECT_EQ(s.vacant_count, 1);
  // The rent roll adds rent and service charge of occupied units only: 10000 + 500. The vacant
  // unit's 8000 is left out.
  EXPECT_DOUBLE_EQ(s.rent_roll_kes, 10500);
}

TEST_F(PortfolioStatsTest, ArrearsIgnoreCreditsAndDepositsAreNotRent) {
  int32_t owing = AddUnit("APT-A1", "Alice Wanjiru", 2000, 0, 0, 10);
  int32_t credit = AddUnit("APT-A2", "Brian Otieno", 1000, 0, 5000, 10);
  // Both units are billed: 2000 + 1000 = 3000, written as two billing rows.
  Bill("2026-11");
  Pay(credit, "QK-CREDIT-1", 1500);  // 500 in credit
  // This deposit payment adds 7000 to the 5000 already held on the other unit, giving 12000. It
  // does not reduce the 2000 rent owing here.
  Pay(owing, "QK-DEP-1", 7000, true);

  TPortfolioStats s = Db().GetPortfolioStats();
  // Only positive balances are summed. The credit unit stands at 1000 - 1500 = -500, so the total
  // is the 2000 owing, not 2000 - 500 = 1500.
  EXPECT_DOUBLE_EQ(s.total_arrears_kes, 2000);
  EXPECT_DOUBLE_EQ(s.total_billed_kes, 3000);
  EXPECT_DOUBLE_EQ(s.total_rent_paid_kes, 1500);
  // Commission is 10% of the 1500 rent paid, and the landlord's share is the remaining 1350. The
  // 7000 deposit earns no commission.
  EXPECT_DOUBLE_EQ(s.total_commission_kes, 150);
  EXPECT_DOUBLE_EQ(s.total_landlord_payable_kes, 1350);
  EXPECT_DOUBLE_EQ(s.total_deposits_kes, 12000);
  EXPECT_EQ(s.billing_count, 2);
  // Both payments are counted, the deposit payment included.
  EXPECT_EQ(s.payment_count, 2);
}

// Rows of the journals other operations write, put in directly: only the counting is under test here.
class PortfolioJournalCountsTest : public LedgerTest {};

TEST_F(PortfolioJournalCountsTest, CountsWorkOrdersPayoutsAndOpenPaybillItems) {
  int32_t id = 0;
  std::string message;
  ASSERT_TRUE(Db().SaveUnit("APT-A1", "Court", "Landlord", "", "Tenant", "", 10000, 0, 0, 8, id, message));
  {
    // The lock is held for the raw inserts, which write to the journals directly.
    TRentalErpDB::Lock lock(Db());
    Db().Exec(
        "INSERT INTO maintenance_orders (work_order_no, unit_id, issue_title, artisan_name, artisan_phone, cost_kes, "
        "charge_to, ref_code, landlord_payable_after_kes, tenant_arrears_after_kes, notes, created_at) VALUES "
        "('MNT-2026-0001', 1, 'Leak', 'Fundi', '', 1500.5, 'TENANT', 'MNT-2026-0001', 0, 0, '', ''),"
        "('MNT-2026-0002', 1, 'Door', 'Fundi', '', 2000, 'LANDLORD', 'MNT-2026-0002', 0, 0, '', '');");
    Db().Exec(
        "INSERT INTO landlord_payouts (voucher_no, unit_id, landlord_name, landlord_phone, payment_mode, ref_code, "
        "available_before_kes, amount_paid_kes, payable_after_kes, notes, created_at) VALUES "
        "('LND-2026-0001', 1, 'Landlord', '', 'Bank EFT', 'FT1', 9000, 4000, 5000, '', '');");
    Db().Exec(
        "INSERT INTO mpesa_unmatched (ref_code, sender_phone, sender_name, acct_hint, amount_kes, tx_time, status) "
        "VALUES ('QA1', '', '', 'X', 100, '', 'OPEN'), ('QA2', '', '', 'Y', 200, '', 'MATCHED'),"
        "('QA3', '', '', 'Z', 300, '', 'OPEN');");
  }
  TPortfolioStats s = Db().GetPortfolioStats();
  // Both work orders are counted and summed whatever they are charged to: 1500.5 + 2000 = 3500.5.
  EXPECT_EQ(s.maintenance_count, 2);
  EXPECT_DOUBLE_EQ(s.total_maintenance_kes, 3500.5);
  EXPECT_EQ(s.payout_count, 1);
  // Payouts sum the amount paid, 4000, not the 9000 that was available before.
  EXPECT_DOUBLE_EQ(s.total_payouts_kes, 4000);
  // Only rows with status OPEN count, here QA1 and QA3; the MATCHED row QA2 is left out.
  EXPECT_EQ(s.open_unmatched_count, 2);
  {
    TRentalErpDB::Lock lock(Db());
    Db().Exec("UPDATE mpesa_unmatched SET status = 'MATCHED' WHERE ref_code = 'QA1';");
  }
  // Stats are read fresh on each call, so marking QA1 as matched drops the count to 1.
  EXPECT_EQ(Db().GetPortfolioStats().open_unmatched_count, 1);
}

}  // namespace
}  // namespace rmd::test
