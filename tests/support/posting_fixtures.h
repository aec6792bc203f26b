// Ledger set-ups the posting tests share: units registered, rent and deposits paid, through the real operations.
#pragma once

#include <cstdint>
#include <string>

#include "ledger/udb.h"

namespace rmd::test {

struct UnitInput {
  std::string code = "APT-B4";
  std::string property = "Kilimani Heights";
  std::string landlord = "Grace Wanjiku";
  std::string landlordPhone = "0722 111 222";
  std::string tenant = "Brian Otieno";
  std::string tenantPhone = "0712 345 678";
  double rent = 10000.00;
  double serviceCharge = 500.00;
  double deposit = 0;
  double commissionPct = 8;
};

// Registers a unit through SaveUnit; fails the test when refused.
int32_t AddUnit(TRentalErpDB& db, const UnitInput& input = {});

// Posts a rent (or deposit) payment with a fresh reference; fails the test when refused.
TRentPaymentRecord PayRent(TRentalErpDB& db, int32_t unitId, double amount);
TRentPaymentRecord PayDeposit(TRentalErpDB& db, int32_t unitId, double amount);

// One unit at commission 8 after a rent payment of 10,000.00: landlord payable 9,200.00, arrears -10,000.00.
int32_t UnitOwingLandlord9200(TRentalErpDB& db, const std::string& code = "APT-B4");

// Reads one column of one unit as a number.
double UnitValue(TRentalErpDB& db, int32_t unitId, const std::string& column);
std::string UnitText(TRentalErpDB& db, int32_t unitId, const std::string& column);
int64_t RowCount(TRentalErpDB& db, const std::string& table);

// Every row of every ledger table as text: equal before and after means nothing was written.
std::string LedgerFingerprint(TRentalErpDB& db);

}  // namespace rmd::test
