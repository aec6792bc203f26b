// Reading a Paybill statement: lines, CSV fields, amounts and account references, without the database.
#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace rmd::paybill {

// Longest line taken as a statement line. A real statement line is well under 300 bytes; anything
// far longer is not a receipt and would only carry a huge name or reference into the ledger.
inline constexpr size_t kMaxLineBytes = 4096;

// A statement line has six fields; any after the sixth are not read.
inline constexpr size_t kStatementFields = 6;

// The header the template writes and statements usually start with.
inline constexpr std::string_view kTemplateHeader = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES";

// The text without a leading UTF-8 byte order mark.
std::string_view StripByteOrderMark(std::string_view text);

// Splits text into lines at CR LF, LF or CR. A break at the very end does not start another line.
std::vector<std::string_view> SplitLines(std::string_view text);

// Splits one line into comma-separated fields. A field whose first character other than blanks is a
// double quote runs to the matching closing quote (two quotes inside stand for one), so it may hold
// commas; text between the closing quote and the next comma is kept; a quote that never closes runs
// to the end of the line. Fields are returned untrimmed. At most maxFields fields are returned; the
// rest of the line is not looked at, so a line of a million commas costs no more than a short one.
std::vector<std::string> SplitCsvLine(std::string_view line, size_t maxFields = static_cast<size_t>(-1));

// Blanks and control characters removed at both ends.
std::string_view TrimBlanks(std::string_view text);

// ASCII upper case; other bytes unchanged.
std::string UpperAscii(std::string_view text);

// Invalid UTF-8 sequences replaced by U+FFFD, so stored texts are always valid UTF-8.
std::string ValidUtf8(std::string_view text);

// The amount field: trimmed, every comma removed, read as a plain decimal number with a point.
// Unreadable text (letters, exponents, an empty field, more than a cent can hold exactly) gives 0.
double ReadStatementAmount(std::string_view text);

// The account reference split into the unit it names and whether it is a deposit
// ("-DEPOSIT" or "-DEP" at the end). The account is expected trimmed and in upper case.
struct AccountReference {
  std::string unitName;
  bool isDeposit = false;
};
AccountReference SplitAccountReference(std::string_view account);

// One receipt read from a statement line, every text already trimmed and valid UTF-8.
struct StatementLine {
  std::string reference;  // upper case: the payment reference
  std::string time;       // completion time as written
  std::string phone;      // normalised
  std::string name;       // sender name
  std::string account;    // upper case, suffix included
  double amount = 0;      // as read, not yet rounded
};

// Reads one line. Nothing for a line that carries no receipt: empty, fewer than five fields, the header
// (line 0 only, a reference containing RECEIPT or REF), no receipt number, an amount of 0.009 or less,
// longer than kMaxLineBytes, or holding control characters (NUL and the like never occur in a
// statement, so such a line is binary garbage and is ignored rather than guessed at).
std::optional<StatementLine> ParseStatementLine(std::string_view line, bool isFirstLine);

}  // namespace rmd::paybill
