// The ledger's money invariants, checked after a scenario: every balance is explained by the journals.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "ledger/udb.h"
#include "tests/support/test_support.h"

namespace rmd::test {

// True when, for every unit:
// - its history (bills, payments, and whatever other journals are registered in ledger_invariants.cpp)
//   replays as one chain from a fresh unit to the balances it holds now, with every after-balance stored on
//   a journal row equal to the running balance at that point;
// - its running totals (billed, rent paid, commission, landlord repairs) equal the sums of their journals;
// and every journal row's own figures agree (commission split, bill total), and no outside reference is
// used twice. The failure message names the unit, the document and the figures that disagree.
::testing::AssertionResult LedgerInvariantsHold(TRentalErpDB& db);

// A ledger scenario: a real ledger whose invariants are checked when the test ends.
class LedgerScenarioTest : public LedgerTest {
 protected:
  void TearDown() override { EXPECT_TRUE(LedgerInvariantsHold(Db())); }

  // Registers a unit through the register (an empty tenant makes it vacant); fails the test if refused.
  int32_t AddUnit(const std::string& code, const std::string& tenant, double rent, double serviceCharge = 0,
                  double deposit = 0, double commissionPct = 8.0);
};

}  // namespace rmd::test
