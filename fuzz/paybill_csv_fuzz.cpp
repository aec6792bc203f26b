// libFuzzer target: any bytes as a Paybill statement, through the line splitter, CSV splitter and line parser.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "ledger/paybill_csv.h"

namespace {

void Require(bool condition) {
  if (!condition) std::abort();
}

// True only when ValidUtf8 leaves the text unchanged and the text has no DEL and no control byte
// other than tab.
bool IsCleanText(const std::string& text) {
  if (rmd::paybill::ValidUtf8(text) != text) return false;
  for (unsigned char c : text) {
    if ((c < 0x20 && c != '\t') || c == 0x7F) return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  using namespace rmd::paybill;
  std::string_view text(reinterpret_cast<const char*>(data), size);
  std::vector<std::string_view> lines = SplitLines(StripByteOrderMark(text));
  for (size_t i = 0; i < lines.size(); ++i) {
    std::string_view line = lines[i];
    Require(line.find('\r') == std::string_view::npos && line.find('\n') == std::string_view::npos);

    // The capped split is the start of the full one, and never more fields than commas allow.
    std::vector<std::string> all = SplitCsvLine(line);
    std::vector<std::string> first = SplitCsvLine(line, kStatementFields);
    // Quoted commas can merge fields, so the field count is never zero and never more than the
    // number of commas plus one.
    Require(!all.empty() && all.size() <= static_cast<size_t>(std::count(line.begin(), line.end(), ',')) + 1);
    // The capped split must equal the first kStatementFields fields of the full split, or all of
    // them when there are fewer.
    Require(first.size() == std::min(all.size(), kStatementFields));
    for (size_t f = 0; f < first.size(); ++f) Require(first[f] == all[f]);

    // The second argument is true only for the first line of the statement.
    std::optional<StatementLine> parsed = ParseStatementLine(line, i == 0);
    if (!parsed) continue;
    Require(!parsed->reference.empty());
    // An accepted line must have an amount above 0.009 and below 1e14, clean and size-bounded text
    // fields, and no lowercase ASCII in its reference or account.
    Require(parsed->amount > 0.009 && parsed->amount < 1e14);
    for (const std::string* field :
         {&parsed->reference, &parsed->time, &parsed->phone, &parsed->name, &parsed->account}) {
      Require(IsCleanText(*field));
      Require(field->size() <= kMaxLineBytes * 3);
    }
    for (char c : parsed->reference) Require(!(c >= 'a' && c <= 'z'));
    for (char c : parsed->account) Require(!(c >= 'a' && c <= 'z'));
    AccountReference account = SplitAccountReference(parsed->account);
    Require(account.unitName.size() <= parsed->account.size());
  }
  return 0;
}
