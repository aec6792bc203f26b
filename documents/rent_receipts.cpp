// Rent and deposit receipts: the A4 document and the 42-column thermal text.
#include "documents/ureceipt.h"

std::string TReceiptFormatter::RentReceiptHtml(const TRentPaymentRecord&, const TRentalSettings&) { return {}; }
std::string TReceiptFormatter::ThermalReceiptText(const TRentPaymentRecord&, const TRentalSettings&) { return {}; }
std::string TReceiptFormatter::CenterLine(std::string_view) { return {}; }
std::string TReceiptFormatter::LabelValueLine(std::string_view, std::string_view) { return {}; }
void TReceiptFormatter::AddWrapped(std::vector<std::string>&, std::string_view, bool) {}
