// Sample records for document tests: a plain agency and records, and hostile ones whose every text
// field carries markup characters.
#pragma once

#include <string>
#include <string_view>

#include "ledger/udb.h"

namespace rmd::test {

// Every text field of the hostile records holds this (field name appended), so a document that
// forgets to escape one shows a raw "<b>" or a bare quote.
inline constexpr std::string_view kHostile = "<b>&\"x";
// What the hostile text must look like once escaped.
inline constexpr std::string_view kHostileEscaped = "&lt;b&gt;&amp;&quot;x";

TRentalSettings SampleSettings();
TRentPaymentRecord SampleRentPayment();
TMaintenanceOrderRecord SampleWorkOrder();
TLandlordPayoutRecord SampleVoucher();
TDepositRefundRecord SampleRefund();

TRentalSettings HostileSettings();
TRentPaymentRecord HostileRentPayment();
TMaintenanceOrderRecord HostileWorkOrder();
TLandlordPayoutRecord HostileVoucher();
TDepositRefundRecord HostileRefund();

// True when the bytes are well-formed UTF-8.
bool IsValidUtf8(std::string_view text);

}  // namespace rmd::test
