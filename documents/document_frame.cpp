// The frame every document shares: stylesheet, crest, stamp and bar pattern.
#include "documents/ureceipt.h"

std::string TReceiptFormatter::BrandColor(const TRentalSettings&) { return "#0d9488"; }
std::string TReceiptFormatter::DocumentStyles(std::string_view) { return {}; }
std::string TReceiptFormatter::CrestHtml(const TRentalSettings&, int) { return {}; }
std::string TReceiptFormatter::StampSvg(const TRentalSettings&, std::string_view, std::string_view) { return {}; }
std::string TReceiptFormatter::BarcodeSvg(std::string_view) { return {}; }
