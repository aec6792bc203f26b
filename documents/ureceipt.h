// The document formatter: every printable document and export, built from records and settings.
#pragma once

#include <string>
#include <string_view>

#include "ledger/udb.h"

// Stateless document builder; every operation takes records and settings and returns text.
class TReceiptFormatter {
 public:
  static std::string HtmlEscape(std::string_view text);
};
