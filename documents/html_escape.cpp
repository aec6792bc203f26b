// Escaping of every value inserted into an HTML document.
#include "documents/ureceipt.h"

// The apostrophe is left as it is: every attribute in the documents is double-quoted, so it
// cannot end one, and names such as O'Brien print unchanged.
std::string TReceiptFormatter::HtmlEscape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char c : text) {
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      default: out += c;
    }
  }
  return out;
}
