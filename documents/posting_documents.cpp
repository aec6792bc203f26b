// Work orders, landlord remittance vouchers and move-out refund statements.
#include "documents/ureceipt.h"

std::string TReceiptFormatter::WorkOrderHtml(const TMaintenanceOrderRecord&, const TRentalSettings&) { return {}; }
std::string TReceiptFormatter::RemittanceVoucherHtml(const TLandlordPayoutRecord&, const TRentalSettings&) { return {}; }
std::string TReceiptFormatter::RefundStatementHtml(const TDepositRefundRecord&, const TRentalSettings&) { return {}; }
std::string TReceiptFormatter::RefundStatementNumber(const TDepositRefundRecord&) { return {}; }
