// Money and code helpers: rounding, money text, amounts in words, unit codes, phones, billing periods.
#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <limits>
#include <string>

#include "ledger/udb.h"

namespace {

// NaN and the infinities check that non-finite input degrades to zero. kMax probes the largest
// finite double, which must pass through rounding unchanged and still format as digits.
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kMax = std::numeric_limits<double>::max();

TEST(RoundKes, RoundsToWholeCentsWithTiesToEven) {
  struct Case {
    double in;
    double want;
  };
  // Expectations follow the decimal digits as written, not the nearest double. 0.005 is stored
  // slightly above half a cent yet rounds to 0, 0.015 is stored slightly below yet rounds to 0.02,
  // and 2.675, stored just under, gives 2.68. Exact ties such as 0.125 and 8.125 go to the even
  // cent, 0.12 and 8.12, and 99,999,999.995 carries up to 100,000,000.00.
  const Case cases[] = {
      {.in = 0, .want = 0},
      {.in = 0.125, .want = 0.12},
      {.in = 0.135, .want = 0.14},
      {.in = -0.125, .want = -0.12},
      {.in = -0.135, .want = -0.14},
      {.in = 0.115, .want = 0.12},
      {.in = 8.125, .want = 8.12},
      {.in = 2.675, .want = 2.68},
      {.in = 0.004, .want = 0},
      {.in = 0.005, .want = 0},  // 0.5 cent: tie, goes to the even 0
      {.in = 0.015, .want = 0.02},
      {.in = 0.0051, .want = 0.01},
      {.in = 250000.01, .want = 250000.01},
      {.in = 12500, .want = 12500},
      {.in = 1234567.891, .want = 1234567.89},
      {.in = 99999999.995, .want = 100000000.0},
      {.in = 2000000000.004, .want = 2000000000.0},
      {.in = -1500.555, .want = -1500.56},
      {.in = 1e17, .want = 1e17},  // beyond cents precision: unchanged
      {.in = -1e300, .want = -1e300},
      {.in = kMax, .want = kMax},
  };
  for (const auto& c : cases) {
    // Seventeen significant digits are enough to tell neighbouring doubles apart in a failure
    // message.
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.in);
    EXPECT_EQ(TRentalErpDB::RoundKes(c.in), c.want);
  }
}

// Negative inputs that round to nothing must give positive zero. This is checked with signbit,
// because -0.0 compares equal to 0.0 and EXPECT_EQ alone would pass.
TEST(RoundKes, NeverReturnsNegativeZeroOrNonNumbers) {
  const double inputs[] = {-0.004, -0.0, -0.005, -1e-300, kNaN, kInf, -kInf};
  for (double in : inputs) {
    SCOPED_TRACE(in);
    double out = TRentalErpDB::RoundKes(in);
    EXPECT_EQ(out, 0.0);
    EXPECT_FALSE(std::signbit(out));
  }
}

TEST(RoundKes, LargeAmountsKeepTheirCents) {
  // Every cent amount up to a hundred million shillings survives rounding unchanged.
  for (int64_t cents : {1LL, 99LL, 1001LL, 25000001LL, 123456789LL, 9999999999LL}) {
    SCOPED_TRACE(cents);
    // The division yields the nearest double to the cent amount, which RoundKes must return
    // unchanged rather than nudging it to a neighbour. The negative is checked too, since the
    // signed cases above round the same way on both sides of zero.
    double amount = static_cast<double>(cents) / 100.0;
    EXPECT_EQ(TRentalErpDB::RoundKes(amount), amount);
    EXPECT_EQ(TRentalErpDB::RoundKes(-amount), -amount);
  }
}

TEST(FormatKes, WritesShillingsWithGroupingAndTwoDecimals) {
  struct Case {
    double in;
    std::string want;
  };
  // Thousands are grouped with commas from the right. Rounding happens before formatting, so
  // 999,999.995 carries into a new group as 1,000,000.00 and -0.004 loses its sign. Whole values
  // print in full digits even at 1e20, and non-finite input prints as zero.
  const Case cases[] = {
      {.in = 0, .want = "KES 0.00"},
      {.in = 0.5, .want = "KES 0.50"},
      {.in = 1, .want = "KES 1.00"},
      {.in = 999.99, .want = "KES 999.99"},
      {.in = 1000, .want = "KES 1,000.00"},
      {.in = 12500, .want = "KES 12,500.00"},
      {.in = 250000.01, .want = "KES 250,000.01"},
      {.in = 1234567.891, .want = "KES 1,234,567.89"},
      {.in = 999999.995, .want = "KES 1,000,000.00"},
      {.in = 0.125, .want = "KES 0.12"},
      {.in = 0.135, .want = "KES 0.14"},
      {.in = -250, .want = "KES -250.00"},
      {.in = -1500, .want = "KES -1,500.00"},
      {.in = -0.125, .want = "KES -0.12"},
      {.in = -0.004, .want = "KES 0.00"},  // a negative that rounds to nothing shows no sign
      {.in = -0.0, .want = "KES 0.00"},
      {.in = 2000000000, .want = "KES 2,000,000,000.00"},
      {.in = 2147483648.25, .want = "KES 2,147,483,648.25"},
      {.in = 10000000000000.25, .want = "KES 10,000,000,000,000.25"},
      {.in = 1e15, .want = "KES 1,000,000,000,000,000.00"},
      {.in = -1e15, .want = "KES -1,000,000,000,000,000.00"},
      {.in = 1e20, .want = "KES 100,000,000,000,000,000,000.00"},
      {.in = kNaN, .want = "KES 0.00"},
      {.in = kInf, .want = "KES 0.00"},
      {.in = -kInf, .want = "KES 0.00"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.in);
    EXPECT_EQ(TRentalErpDB::FormatKes(c.in), c.want);
  }
}

TEST(FormatKes, HugeAmountsGiveDigitsNotGarbage) {
  // For the largest doubles only the shape is checked: the sign prefix, a .00 ending, and nothing
  // but digits, commas and the point in between.
  for (double in : {kMax, -kMax, 1e300, 1.7e306, 4e306}) {
    SCOPED_TRACE(in);
    std::string text = TRentalErpDB::FormatKes(in);
    ASSERT_TRUE(text.starts_with(in < 0 ? "KES -" : "KES "));
    EXPECT_TRUE(text.ends_with(".00")) << text;
    // Skips the four-character prefix, or five characters when the minus sign is present.
    for (char ch : text.substr(in < 0 ? 5 : 4)) {
      EXPECT_TRUE((ch >= '0' && ch <= '9') || ch == ',' || ch == '.') << text;
    }
  }
}

TEST(AmountInWords, WordsShillingsAndCents) {
  struct Case {
    double in;
    std::string want;
  };
  // The sign is dropped, so -4000 reads as Four Thousand. Cents appear as a fraction over 100
  // without a leading zero (0.05 gives 5/100) and are left out when zero. The amount is rounded to
  // the cent first, so 99.999 becomes One Hundred, 0.999 becomes One and -0.004 becomes Zero.
  const Case cases[] = {
      {.in = 0, .want = "Kenya Shillings Zero Only"},
      {.in = 0.5, .want = "Kenya Shillings Zero and 50/100 Only"},
      {.in = 0.05, .want = "Kenya Shillings Zero and 5/100 Only"},
      {.in = 1, .want = "Kenya Shillings One Only"},
      {.in = 19, .want = "Kenya Shillings Nineteen Only"},
      {.in = 20, .want = "Kenya Shillings Twenty Only"},
      {.in = 21, .want = "Kenya Shillings Twenty-One Only"},
      {.in = 99, .want = "Kenya Shillings Ninety-Nine Only"},
      {.in = 100, .want = "Kenya Shillings One Hundred Only"},
      {.in = 110, .want = "Kenya Shillings One Hundred Ten Only"},
      {.in = 999, .want = "Kenya Shillings Nine Hundred Ninety-Nine Only"},
      {.in = 1000, .want = "Kenya Shillings One Thousand Only"},
      {.in = 4000, .want = "Kenya Shillings Four Thousand Only"},
      {.in = -4000, .want = "Kenya Shillings Four Thousand Only"},
      {.in = 12500, .want = "Kenya Shillings Twelve Thousand Five Hundred Only"},
      {.in = 12345.05, .want = "Kenya Shillings Twelve Thousand Three Hundred Forty-Five and 5/100 Only"},
      {.in = 1000000, .want = "Kenya Shillings One Million Only"},
      {.in = 1005000, .want = "Kenya Shillings One Million Five Thousand Only"},
      {.in = 1000001, .want = "Kenya Shillings One Million One Only"},
      {.in = 99.999, .want = "Kenya Shillings One Hundred Only"},
      {.in = 99.99999999, .want = "Kenya Shillings One Hundred Only"},
      {.in = 0.999, .want = "Kenya Shillings One Only"},
      {.in = 0.004, .want = "Kenya Shillings Zero Only"},
      {.in = -0.004, .want = "Kenya Shillings Zero Only"},
      {.in = 250000.01, .want = "Kenya Shillings Two Hundred Fifty Thousand and 1/100 Only"},
      {.in = 999999999.99,
       .want = "Kenya Shillings Nine Hundred Ninety-Nine Million Nine Hundred Ninety-Nine Thousand Nine Hundred "
               "Ninety-Nine and 99/100 Only"},
      {.in = 1000000000, .want = "Kenya Shillings Ten Hundred Million Only"},
      {.in = 1500000000, .want = "Kenya Shillings Fifteen Hundred Million Only"},
      {.in = 1999999999,
       .want = "Kenya Shillings Nineteen Hundred Ninety-Nine Million Nine Hundred Ninety-Nine Thousand Nine Hundred "
               "Ninety-Nine Only"},
      {.in = 2000000000, .want = "Kenya Shillings Two Billion Only"},
      {.in = 2000000001.5, .want = "Kenya Shillings Two Billion One and 50/100 Only"},
      {.in = 2147483648, .want = "Kenya Shillings Two Billion One Hundred Forty-Seven Million Four Hundred Eighty-Three "
                                 "Thousand Six Hundred Forty-Eight Only"},
      {.in = 1e12, .want = "Kenya Shillings One Thousand Billion Only"},
      {.in = 2500000000000, .want = "Kenya Shillings Two Thousand Five Hundred Billion Only"},
      {.in = kNaN, .want = "Kenya Shillings Zero Only"},
      {.in = kInf, .want = "Kenya Shillings Zero Only"},
      {.in = -kInf, .want = "Kenya Shillings Zero Only"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(testing::Message() << std::setprecision(17) << c.in);
    EXPECT_EQ(TRentalErpDB::AmountInWords(c.in), c.want);
  }
}

TEST(AmountInWords, AmountsBeyondTheWordTablesStillGiveWords) {
  // Beyond the word tables the exact words are not pinned, only the frame and that the amount is
  // not worded as zero.
  for (double in : {1e15, 1e18, 1e300, kMax, -kMax}) {
    SCOPED_TRACE(in);
    std::string text = TRentalErpDB::AmountInWords(in);
    EXPECT_TRUE(text.starts_with("Kenya Shillings ")) << text;
    EXPECT_TRUE(text.ends_with(" Only")) << text;
    EXPECT_EQ(text.find("Zero"), std::string::npos) << text;
  }
}

TEST(HundredsInWords, WordsOneGroup) {
  struct Case {
    int32_t in;
    std::string want;
  };
  // Zero and negative groups give empty text. Values above 999 keep counting in hundreds rather
  // than failing, and the extremes of int32_t are probed below only for not crashing.
  const Case cases[] = {
      {.in = 0, .want = ""},
      {.in = -5, .want = ""},
      {.in = 7, .want = "Seven"},
      {.in = 13, .want = "Thirteen"},
      {.in = 40, .want = "Forty"},
      {.in = 45, .want = "Forty-Five"},
      {.in = 100, .want = "One Hundred"},
      {.in = 101, .want = "One Hundred One"},
      {.in = 110, .want = "One Hundred Ten"},
      {.in = 121, .want = "One Hundred Twenty-One"},
      {.in = 999, .want = "Nine Hundred Ninety-Nine"},
      {.in = 1000, .want = "Ten Hundred"},
      {.in = 1999, .want = "Nineteen Hundred Ninety-Nine"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TRentalErpDB::HundredsInWords(c.in), c.want);
  }
  // Out of range but never a crash.
  EXPECT_FALSE(TRentalErpDB::HundredsInWords(std::numeric_limits<int32_t>::max()).empty());
  EXPECT_EQ(TRentalErpDB::HundredsInWords(std::numeric_limits<int32_t>::min()), "");
}

TEST(NormalizeUnitCode, UpperCaseWithSingleHyphens) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Blanks, hyphens, dots, slashes and underscores act as separators, and any run of them
  // collapses into one hyphen with none left at either end. Every other character, including tab,
  // NUL and bytes outside ASCII, is dropped without splitting the code, and letters are
  // upper-cased.
  const Case cases[] = {
      {.in = "  apt  b4 ", .want = "APT-B4"},
      {.in = "apt b4", .want = "APT-B4"},
      {.in = "shop--02", .want = "SHOP-02"},
      {.in = "-A-", .want = "A"},
      {.in = "B#4", .want = "B4"},
      {.in = "a.b/c_d-e f", .want = "A-B-C-D-E-F"},
      {.in = "APT-B4", .want = "APT-B4"},
      {.in = "a\tb", .want = "AB"},  // a tab is not a separator
      {.in = "", .want = ""},
      {.in = "#@!", .want = ""},
      {.in = " - / ", .want = ""},
      {.in = "caf\xC3\xA9 1", .want = "CAF-1"},
      {.in = "\xC3\xA9t\xC3\xA9", .want = "T"},
      {.in = std::string("a\0b", 3), .want = "AB"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TRentalErpDB::NormalizeUnitCode(c.in), c.want);
  }
}

TEST(CompactUnitCode, LettersAndDigitsOnly) {
  struct Case {
    std::string in;
    std::string want;
  };
  // Unlike NormalizeUnitCode, separators vanish too, leaving only upper-cased ASCII letters and
  // digits.
  const Case cases[] = {
      {.in = "apt-b4", .want = "APTB4"}, {.in = " Apt B 4 ", .want = "APTB4"}, {.in = "B#4", .want = "B4"},
      {.in = "", .want = ""},            {.in = "---", .want = ""},           {.in = "\xC3\xA9" "1", .want = "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TRentalErpDB::CompactUnitCode(c.in), c.want);
  }
}

TEST(NormalizePhone, KenyanNumbersGetTheCountryCode) {
  struct Case {
    std::string in;
    std::string want;
  };
  // After spaces and hyphens are removed, three digit shapes are rewritten to +254: ten digits
  // starting with 0, nine digits such as 712345678 or 110123456, and twelve digits starting with
  // 254, with or without a leading plus. Anything else, such as nine digits starting with 6 or
  // eleven digits, is only trimmed of surrounding whitespace and keeps its inner blanks.
  const Case cases[] = {
      {.in = "0712 345 678", .want = "+254712345678"},
      {.in = "712345678", .want = "+254712345678"},
      {.in = "254712345678", .want = "+254712345678"},
      {.in = "+254 712 345 678", .want = "+254712345678"},
      {.in = "0110-123-456", .want = "+254110123456"},
      {.in = "110123456", .want = "+254110123456"},
      {.in = "0202345678", .want = "+254202345678"},  // the second digit is not examined
      {.in = "612345678", .want = "612345678"},
      {.in = "  +1 (555) 010  ", .want = "+1 (555) 010"},
      {.in = "\t0712 34\n", .want = "0712 34"},
      {.in = "07123456789", .want = "07123456789"},
      {.in = "", .want = ""},
      {.in = "   ", .want = ""},
      {.in = "n/a", .want = "n/a"},
      {.in = "\xD9\xA0\xD9\xA7", .want = "\xD9\xA0\xD9\xA7"},  // Arabic-Indic digits are not digits here
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TRentalErpDB::NormalizePhone(c.in), c.want);
  }
}

TEST(IsValidBillingPeriod, AcceptsYearDashMonth) {
  struct Case {
    std::string in;
    bool want;
  };
  // Valid input is exactly four ASCII digits, a hyphen and a two-digit month from 01 to 12.
  // Surrounding blanks, other separators, a letter O for zero and non-ASCII digits are refused,
  // and years such as 0026 and 3026 fall outside the accepted range.
  const Case cases[] = {
      {.in = "2026-11", .want = true},  {.in = "2026-01", .want = true},  {.in = "2026-12", .want = true},
      {.in = "1999-07", .want = true},  {.in = "2026-13", .want = false}, {.in = "2026-00", .want = false},
      {.in = "3026-01", .want = false}, {.in = "0026-01", .want = false}, {.in = "2026/11", .want = false},
      {.in = "2026-1", .want = false},  {.in = "2026-011", .want = false}, {.in = "", .want = false},
      {.in = " 2026-11", .want = false}, {.in = "2O26-11", .want = false}, {.in = "2026-1a", .want = false},
      {.in = "2026--1", .want = false}, {.in = "2026-\xD9\xA1", .want = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.in);
    EXPECT_EQ(TRentalErpDB::IsValidBillingPeriod(c.in), c.want);
  }
}

}  // namespace
