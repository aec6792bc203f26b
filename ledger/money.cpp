// Rounding to cents and money text: the two helpers every stored and shown amount passes through.
#include <cmath>
#include <cstdio>

#include "ledger/udb.h"

double TRentalErpDB::RoundKes(double amount) {
  // Nothing that is not a number is ever stored as money.
  if (!std::isfinite(amount)) return 0.0;
  double cents = amount * 100.0;
  // Beyond 2^53 a double holds no fraction of a cent to round away.
  if (!std::isfinite(cents) || std::fabs(cents) > 9007199254740992.0) return amount;
  // nearbyint follows the default rounding mode, ties to even; never changed in this program.
  double rounded = std::nearbyint(cents) / 100.0;
  // -0.004 rounds to nothing: store a plain 0, never a negative zero that could print as "-0".
  return rounded == 0.0 ? 0.0 : rounded;
}

std::string TRentalErpDB::FormatKes(double amount) {
  if (!std::isfinite(amount)) return "KES 0.00";
  const double a = std::fabs(amount);
  double whole = 0;
  int c = 0;
  if (a < 90071992547409.0) {
    // Whole shillings and cents from an exact integer count of cents: no locale, no printf grouping.
    double cents = std::nearbyint(a * 100.0);
    whole = std::floor(cents / 100.0);
    c = static_cast<int>(cents - whole * 100.0);
  } else {
    // Too large for an exact count of cents (a * 100 may even overflow): split off the fraction instead.
    whole = std::floor(a);
    c = static_cast<int>(std::nearbyint((a - whole) * 100.0));
    if (c >= 100) {
      whole += 1;
      c = 0;
    }
  }
  const bool negative = amount < 0 && (whole > 0 || c > 0);
  char digits[400];
  std::snprintf(digits, sizeof digits, "%.0f", whole);
  std::string grouped;
  std::string d = digits;
  for (size_t i = 0; i < d.size(); ++i) {
    if (i > 0 && (d.size() - i) % 3 == 0) grouped += ',';
    grouped += d[i];
  }
  char tail[8];
  std::snprintf(tail, sizeof tail, ".%02d", c);
  return std::string("KES ") + (negative ? "-" : "") + grouped + tail;
}

namespace {

const char* const kOnes[20] = {"",        "One",     "Two",       "Three",    "Four",     "Five",    "Six",
                               "Seven",   "Eight",   "Nine",      "Ten",      "Eleven",   "Twelve",  "Thirteen",
                               "Fourteen", "Fifteen", "Sixteen",  "Seventeen", "Eighteen", "Nineteen"};
const char* const kTens[10] = {"", "", "Twenty", "Thirty", "Forty", "Fifty", "Sixty", "Seventy", "Eighty", "Ninety"};

// Largest whole-shilling part worded exactly; beyond it the words would mean nothing to a reader.
constexpr double kMaxWordedShillings = 999999999999999.0;

bool IsSeparator(char c) { return c == ' ' || c == '-' || c == '.' || c == '/' || c == '_'; }
bool IsAsciiAlnum(char c) { return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
char UpperAscii(char c) { return (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c; }

std::string TrimControls(std::string_view s) {
  size_t b = 0, e = s.size();
  while (b < e && static_cast<unsigned char>(s[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(s[e - 1]) <= ' ') --e;
  return std::string(s.substr(b, e - b));
}

}  // namespace

std::string TRentalErpDB::HundredsInWords(int32_t n) {
  std::string text;
  if (n <= 0) return text;
  if (n >= 100) {
    int h = n / 100;
    // Only the millions group can exceed 999 (1,000 million and up); word its hundreds as a number.
    text = (h < 20) ? std::string(kOnes[h]) : HundredsInWords(h);
    text += " Hundred";
    n %= 100;
    if (n > 0) text += ' ';
  }
  if (n >= 20) {
    text += kTens[n / 10];
    if (n % 10 > 0) {
      text += '-';
      text += kOnes[n % 10];
    }
  } else if (n > 0) {
    text += kOnes[n];
  }
  return text;
}

std::string TRentalErpDB::AmountInWords(double amount) {
  double a = std::fabs(amount);
  if (!std::isfinite(a)) a = 0;
  if (a > kMaxWordedShillings) a = kMaxWordedShillings;
  double w = std::trunc(a + 0.0001);
  double c = std::nearbyint((a - w) * 100.0);
  if (c < 0) c = 0;
  if (c >= 100) {
    w += 1;
    c = 0;
  }
  std::string text;
  if (w == 0) {
    text = "Zero";
  } else {
    auto whole = static_cast<int64_t>(w);
    // Billions get a group of their own (2,000,000,000 reads "Two Billion"); below that, millions are
    // not reduced modulo 1000, so 1,500,000,000 stays "Fifteen Hundred Million".
    int64_t billions = whole >= 2000000000LL ? whole / 1000000000LL : 0;
    int64_t rest = whole - billions * 1000000000LL;
    int64_t m = rest / 1000000;
    int64_t t = (rest / 1000) % 1000;
    int64_t u = rest % 1000;
    auto add = [&text](const std::string& words) {
      if (!text.empty()) text += ' ';
      text += words;
    };
    if (billions > 0) {
      // Up to 999,999 billion: thousands of billions read "Two Thousand Five Hundred Billion".
      int64_t bt = billions / 1000, bu = billions % 1000;
      std::string group;
      if (bt > 0) group = HundredsInWords(static_cast<int32_t>(bt)) + " Thousand";
      if (bu > 0) group += (group.empty() ? "" : " ") + HundredsInWords(static_cast<int32_t>(bu));
      add(group + " Billion");
    }
    if (m > 0) add(HundredsInWords(static_cast<int32_t>(m)) + " Million");
    if (t > 0) add(HundredsInWords(static_cast<int32_t>(t)) + " Thousand");
    if (u > 0) add(HundredsInWords(static_cast<int32_t>(u)));
  }
  if (c > 0) return "Kenya Shillings " + text + " and " + std::to_string(static_cast<int>(c)) + "/100 Only";
  return "Kenya Shillings " + text + " Only";
}

std::string TRentalErpDB::NormalizeUnitCode(std::string_view text) {
  std::string out;
  bool separatorSeen = false;
  for (char ch : text) {
    char c = UpperAscii(ch);
    if (IsAsciiAlnum(c)) {
      if (separatorSeen && !out.empty()) out += '-';
      out += c;
      separatorSeen = false;
    } else if (IsSeparator(c)) {
      separatorSeen = true;
    }
  }
  return out;
}

std::string TRentalErpDB::CompactUnitCode(std::string_view text) {
  std::string out;
  for (char ch : text) {
    char c = UpperAscii(ch);
    if (IsAsciiAlnum(c)) out += c;
  }
  return out;
}

std::string TRentalErpDB::NormalizePhone(std::string_view text) {
  std::string digits;
  for (char c : text) {
    if (c >= '0' && c <= '9') digits += c;
  }
  if (digits.size() == 10 && digits[0] == '0') return "+254" + digits.substr(1);
  if (digits.size() == 12 && digits.starts_with("254")) return "+" + digits;
  if (digits.size() == 9 && (digits[0] == '7' || digits[0] == '1')) return "+254" + digits;
  return TrimControls(text);
}

bool TRentalErpDB::IsValidBillingPeriod(std::string_view text) {
  if (text.size() != 7 || text[4] != '-') return false;
  if (text[0] != '1' && text[0] != '2') return false;
  for (int i = 1; i < 4; ++i) {
    if (text[i] < '0' || text[i] > '9') return false;
  }
  if (text[5] < '0' || text[5] > '9' || text[6] < '0' || text[6] > '9') return false;
  int month = (text[5] - '0') * 10 + (text[6] - '0');
  return month >= 1 && month <= 12;
}
