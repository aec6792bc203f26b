// Reading a Paybill statement line by line: splitting, trimming, amounts and account suffixes.
#include "ledger/paybill_csv.h"

#include <charconv>
#include <cmath>

#include "ledger/udb.h"

namespace rmd::paybill {

namespace {

// Above this a double no longer holds every cent exactly; no Paybill receipt comes near it.
constexpr double kLargestExactAmount = 90071992547409.0;

// A tab is not counted as a control character, so a line with tabs inside it still reaches the
// field split in ParseStatementLine. DEL (0x7F) is counted.
bool IsControl(unsigned char c) { return (c < 0x20 && c != '\t') || c == 0x7F; }

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A plain decimal: optional sign, digits with at most one point, at least one digit.
bool IsPlainDecimal(std::string_view s) {
  // A sign alone or a point alone leaves digit false and fails, so "+" and "." are refused. A
  // second point fails at once, so "1.2.3" is refused.
  size_t i = 0;
  if (i < s.size() && (s[i] == '+' || s[i] == '-')) ++i;
  bool digit = false, point = false;
  for (; i < s.size(); ++i) {
    if (IsDigit(s[i])) {
      digit = true;
    } else if (s[i] == '.' && !point) {
      point = true;
    } else {
      return false;
    }
  }
  return digit;
}

}  // namespace

std::string_view StripByteOrderMark(std::string_view text) {
  // Only one mark at the very start is removed. A mark anywhere else stays in the text.
  if (text.starts_with("\xEF\xBB\xBF")) text.remove_prefix(3);
  return text;
}

std::vector<std::string_view> SplitLines(std::string_view text) {
  std::vector<std::string_view> lines;
  size_t start = 0;
  size_t i = 0;
  while (i < text.size()) {
    char c = text[i];
    // CR LF counts as one break because the LF is skipped. A lone CR or a lone LF each ends a
    // line, so "a\n\nb" gives "a", "", "b".
    if (c == '\r' || c == '\n') {
      lines.push_back(text.substr(start, i - start));
      if (c == '\r' && i + 1 < text.size() && text[i + 1] == '\n') ++i;
      start = ++i;
    } else {
      ++i;
    }
  }
  // After a break at the very end, start equals the size, so no empty last line is added.
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

std::vector<std::string> SplitCsvLine(std::string_view line, size_t maxFields) {
  std::vector<std::string> fields;
  // With maxFields 0 the result is empty, not one field.
  if (maxFields == 0) return fields;
  size_t i = 0;
  const size_t n = line.size();
  for (;;) {
    std::string field;
    // Blanks before an opening quote are dropped with it: ` "1,500.00"` is still a quoted field.
    size_t j = i;
    while (j < n && line[j] == ' ') ++j;
    // Inside quotes a comma is plain text, and "" stands for one quote. For example, "x""y,z"
    // gives x"y,z.
    if (j < n && line[j] == '"') {
      i = j + 1;
      for (;;) {
        if (i >= n) break;  // a quote that never closes runs to the end of the line
        if (line[i] == '"') {
          if (i + 1 < n && line[i + 1] == '"') {
            field += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        field += line[i++];
      }
    }
    // Unquoted text, or what follows a closing quote, up to the next comma.
    size_t comma = line.find(',', i);
    size_t end = comma == std::string_view::npos ? n : comma;
    field.append(line.substr(i, end - i));
    fields.push_back(std::move(field));
    // Once maxFields is reached, the rest of the line is dropped. For example, "a,b,c" with
    // maxFields 2 gives "a" and "b".
    if (comma == std::string_view::npos || fields.size() == maxFields) break;
    i = comma + 1;
  }
  return fields;
}

std::string_view TrimBlanks(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return text.substr(b, e - b);
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

std::string ValidUtf8(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  const auto* s = reinterpret_cast<const unsigned char*>(text.data());
  const size_t n = text.size();
  size_t i = 0;
  while (i < n) {
    unsigned char c = s[i];
    size_t len = 0;
    unsigned char lo = 0x80, hi = 0xBF;  // allowed range of the second byte
    if (c < 0x80) {
      len = 1;
    } else if (c >= 0xC2 && c <= 0xDF) {
      len = 2;
    } else if (c >= 0xE0 && c <= 0xEF) {
      len = 3;
      if (c == 0xE0) lo = 0xA0;  // no overlong forms
      if (c == 0xED) hi = 0x9F;  // no surrogates
    } else if (c >= 0xF0 && c <= 0xF4) {
      len = 4;
      if (c == 0xF0) lo = 0x90;
      if (c == 0xF4) hi = 0x8F;  // nothing above U+10FFFF
    }
    // A sequence cut short by the end of the text fails here as well.
    bool ok = len > 0 && i + len <= n;
    for (size_t k = 1; ok && k < len; ++k) {
      unsigned char b = s[i + k];
      ok = k == 1 ? (b >= lo && b <= hi) : (b >= 0x80 && b <= 0xBF);
    }
    // On failure only one byte is skipped, so the next byte is tried as a new start. For example,
    // C3 followed by 'A' gives U+FFFD then "A".
    if (ok) {
      out.append(text.substr(i, len));
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      ++i;
    }
  }
  return out;
}

double ReadStatementAmount(std::string_view text) {
  std::string digits;
  // Commas are taken as thousands separators, so "1,500.00" is read as 1500.00.
  for (char c : TrimBlanks(text)) {
    if (c != ',') digits += c;
  }
  if (!IsPlainDecimal(digits)) return 0;
  std::string_view s = digits;
  bool negative = false;
  // std::from_chars does not accept a leading plus, so the sign is removed here and put back at
  // the end.
  if (s.front() == '+' || s.front() == '-') {
    negative = s.front() == '-';
    s.remove_prefix(1);
  }
  double value = 0;
  auto [ptr, ec] = std::from_chars(s.data(), s.data() + s.size(), value, std::chars_format::fixed);
  // The pointer check means trailing text such as "12abc" gives 0 and not 12.
  if (ec != std::errc() || ptr != s.data() + s.size() || !std::isfinite(value)) return 0;
  // The limit is checked before the sign is put back, so it bounds negative amounts too.
  if (value > kLargestExactAmount) return 0;
  return negative ? -value : value;
}

AccountReference SplitAccountReference(std::string_view account) {
  AccountReference out;
  // The suffix is cut by its length, 8 or 4 bytes. For example, "B4-DEP" gives unit "B4" as a
  // deposit.
  if (account.ends_with("-DEPOSIT")) {
    out.unitName = std::string(account.substr(0, account.size() - 8));
    out.isDeposit = true;
  } else if (account.ends_with("-DEP")) {
    out.unitName = std::string(account.substr(0, account.size() - 4));
    out.isDeposit = true;
  } else {
    out.unitName = std::string(account);
  }
  return out;
}

std::optional<StatementLine> ParseStatementLine(std::string_view line, bool isFirstLine) {
  line = TrimBlanks(line);
  // The length limit is applied after trimming, so surrounding blanks do not count against it.
  if (line.empty() || line.size() > kMaxLineBytes) return std::nullopt;
  for (char c : line) {
    if (IsControl(static_cast<unsigned char>(c))) return std::nullopt;
  }
  std::vector<std::string> fields = SplitCsvLine(line, kStatementFields);
  if (fields.size() < 5) return std::nullopt;

  StatementLine out;
  // The header test runs on the upper-cased reference, so "ReceiptNo" matches RECEIPT.
  out.reference = ValidUtf8(UpperAscii(TrimBlanks(fields[0])));
  if (isFirstLine &&
      (out.reference.find("RECEIPT") != std::string::npos || out.reference.find("REF") != std::string::npos)) {
    return std::nullopt;
  }
  out.time = ValidUtf8(TrimBlanks(fields[1]));
  // NormalizePhone gets the untrimmed field; it keeps only digits for known forms. For example, "
  // 0712345678" gives "+254712345678".
  out.phone = ValidUtf8(TRentalErpDB::NormalizePhone(fields[2]));
  out.name = ValidUtf8(TrimBlanks(fields[3]));
  out.account = ValidUtf8(UpperAscii(TrimBlanks(fields[4])));
  // A line with only five fields gets amount 0, which the next check then rejects.
  out.amount = fields.size() >= 6 ? ReadStatementAmount(fields[5]) : 0;
  // Zero, negative and unreadable amounts all fall at or below 0.009, so the line is dropped.
  if (out.reference.empty() || out.amount <= 0.009) return std::nullopt;
  return out;
}

}  // namespace rmd::paybill
