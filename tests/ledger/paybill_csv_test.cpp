// Reading statement lines without a database: line breaks, CSV fields, amounts, suffixes, garbage.
#include "ledger/paybill_csv.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace rmd::paybill {
namespace {

using Fields = std::vector<std::string>;

TEST(PaybillCsv, SplitsLinesAtEveryKindOfBreak) {
  struct Case {
    std::string_view text;
    std::vector<std::string_view> want;
  };
  // A CR LF pair is one break, but LF followed by CR is two. A final break adds no empty last
  // line, and empty text yields no lines at all.
  const Case cases[] = {
      {.text = "a\r\nb\r\n", .want = {"a", "b"}},
      {.text = "a\nb", .want = {"a", "b"}},
      {.text = "a\rb\r", .want = {"a", "b"}},
      {.text = "a\r\n\r\nb", .want = {"a", "", "b"}},
      {.text = "a\n\rb", .want = {"a", "", "b"}},
      {.text = "a\n\n", .want = {"a", ""}},
      {.text = "", .want = {}},
      {.text = "\n", .want = {""}},
      {.text = "only", .want = {"only"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_EQ(SplitLines(c.text), c.want);
  }
}

TEST(PaybillCsv, DropsOnlyALeadingByteOrderMark) {
  // Only the complete three-byte mark at the very start is removed. A trailing mark, or a
  // truncated two-byte prefix, is left as it is.
  EXPECT_EQ(StripByteOrderMark("\xEF\xBB\xBFReceiptNo"), "ReceiptNo");
  EXPECT_EQ(StripByteOrderMark("ReceiptNo\xEF\xBB\xBF"), "ReceiptNo\xEF\xBB\xBF");
  EXPECT_EQ(StripByteOrderMark("\xEF\xBB"), "\xEF\xBB");
}

TEST(PaybillCsv, SplitsFieldsWithQuotes) {
  struct Case {
    std::string_view line;
    Fields want;
  };
  // Fields keep their surrounding blanks, a doubled quote inside a quoted field stands for one
  // quote, and an empty line still gives one empty field.
  const Case cases[] = {
      {.line = "a,b,c", .want = {"a", "b", "c"}},
      {.line = " a , b ", .want = {" a ", " b "}},
      {.line = "a,,c,", .want = {"a", "", "c", ""}},
      {.line = "", .want = {""}},
      {.line = ",", .want = {"", ""}},
      {.line = R"(x,"1,500.00",y)", .want = {"x", "1,500.00", "y"}},
      {.line = R"("say ""hi""",b)", .want = {R"(say "hi")", "b"}},
      {.line = R"("""",b)", .want = {R"(")", "b"}},
      {.line = R"("",b)", .want = {"", "b"}},
      // Blanks before an opening quote do not stop it being a quoted field.
      {.line = R"(a,  "1,500.00" ,b)", .want = {"a", "1,500.00 ", "b"}},
      // Text after a closing quote is kept up to the next comma.
      {.line = R"("ab"cd,e)", .want = {"abcd", "e"}},
      // A quote inside an unquoted field is an ordinary character.
      {.line = R"(ab"c,d)", .want = {R"(ab"c)", "d"}},
      // A quote that never closes runs to the end of the line.
      {.line = R"(a,"b,c,d)", .want = {"a", "b,c,d"}},
      {.line = R"(a,")", .want = {"a", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.line));
    EXPECT_EQ(SplitCsvLine(c.line), c.want);
  }
}

TEST(PaybillCsv, StopsAfterTheFieldsItNeeds) {
  // The second argument caps the number of fields returned. A line with fewer fields than the cap
  // returns what it has, and a cap of 0 returns none.
  EXPECT_EQ(SplitCsvLine("1,2,3,4,5,6,7,8", 6), (Fields{"1", "2", "3", "4", "5", "6"}));
  EXPECT_EQ(SplitCsvLine("1,2", 6), (Fields{"1", "2"}));
  EXPECT_TRUE(SplitCsvLine("1,2", 0).empty());
  // A million commas check that a capped split stops early, and that an uncapped split still
  // returns all 1,000,001 empty fields.
  std::string commas(1000000, ',');
  EXPECT_EQ(SplitCsvLine(commas, 6).size(), 6u);
  EXPECT_EQ(SplitCsvLine(commas).size(), 1000001u);
}

TEST(PaybillCsv, ReadsAmountsAsPlainDecimals) {
  struct Case {
    std::string_view text;
    double want;
  };
  // Blanks around the text are ignored and commas anywhere are dropped before reading, so ,,,7,,
  // gives 7. An optional sign, leading zeros, and a missing digit on either side of the point are
  // allowed. Exponents, hex, inf, nan, inner blanks, a doubled sign or a trailing quote all read
  // as 0.
  const Case cases[] = {
      {.text = "1500", .want = 1500},
      {.text = " 1,500.00 ", .want = 1500},
      {.text = "1,234,567.891", .want = 1234567.891},
      {.text = "0.01", .want = 0.01},
      {.text = ".5", .want = 0.5},
      {.text = "5.", .want = 5},
      {.text = "+20", .want = 20},
      {.text = "-20", .want = -20},
      {.text = "00012", .want = 12},
      {.text = ",,,7,,", .want = 7},
      // Unreadable: counts as 0.
      {.text = "", .want = 0},
      {.text = "abc", .want = 0},
      {.text = "12a", .want = 0},
      {.text = "KES 1500", .want = 0},
      {.text = "1 500", .want = 0},
      {.text = "1.2.3", .want = 0},
      {.text = "1e3", .want = 0},
      {.text = "inf", .want = 0},
      {.text = "nan", .want = 0},
      {.text = "0x10", .want = 0},
      {.text = "-", .want = 0},
      {.text = ".", .want = 0},
      {.text = "+-1", .want = 0},
      {.text = "1,500.00\"", .want = 0},
      // More than a double holds to the cent: not a readable amount.
      {.text = "99999999999999999999", .want = 0},
      {.text = "90071992547409", .want = 90071992547409},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text));
    EXPECT_DOUBLE_EQ(ReadStatementAmount(c.text), c.want);
  }
}

TEST(PaybillCsv, SplitsDepositSuffixes) {
  struct Case {
    std::string_view account;
    std::string_view unit;
    bool deposit;
  };
  // The suffix must be exactly -DEP or -DEPOSIT including its hyphen, and the rest is returned
  // without trimming. A blank before DEP, a plural suffix, or a bare DEP leaves the account whole
  // and not a deposit.
  const Case cases[] = {
      {.account = "APT-B4", .unit = "APT-B4", .deposit = false},
      {.account = "APT-B4-DEP", .unit = "APT-B4", .deposit = true},
      {.account = "APT-B4-DEPOSIT", .unit = "APT-B4", .deposit = true},
      {.account = "APT B4-DEP", .unit = "APT B4", .deposit = true},
      {.account = "APT-B4 DEP", .unit = "APT-B4 DEP", .deposit = false},
      {.account = "APT-B4-DEPOSITS", .unit = "APT-B4-DEPOSITS", .deposit = false},
      {.account = "-DEP", .unit = "", .deposit = true},
      {.account = "DEP", .unit = "DEP", .deposit = false},
      {.account = "", .unit = "", .deposit = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.account));
    AccountReference got = SplitAccountReference(c.account);
    EXPECT_EQ(got.unitName, c.unit);
    EXPECT_EQ(got.isDeposit, c.deposit);
  }
}

TEST(PaybillCsv, ParsesAReceiptLine) {
  // The receipt number is trimmed and upper-cased, and the time and name are trimmed with their
  // inner blanks kept. The phone is normalised to the +254 form, the account is trimmed and
  // upper-cased but keeps its blank, and the quoted amount is read with its comma.
  auto line = ParseStatementLine(" qk12ab , 2026-11-01 09:15 ,0712 345 678, Jane  Doe ,apt b4-dep,\"25,000.50\" ", false);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->reference, "QK12AB");
  EXPECT_EQ(line->time, "2026-11-01 09:15");
  EXPECT_EQ(line->phone, "+254712345678");
  EXPECT_EQ(line->name, "Jane  Doe");
  EXPECT_EQ(line->account, "APT B4-DEP");
  EXPECT_DOUBLE_EQ(line->amount, 25000.5);
}

TEST(PaybillCsv, IgnoresLinesThatCarryNoReceipt) {
  struct Case {
    std::string_view name;
    std::string line;
    bool firstLine;
    bool taken;
  };
  // A line needs at least six fields, a non-blank receipt number, and an amount of at least 0.01,
  // so 0.009, negative and unreadable amounts are refused. On the first line only, a receipt
  // number containing REF is refused. NUL and escape bytes refuse the line while a tab is allowed.
  // An unclosed quote swallows the rest of the line into one field, leaving too few, and a
  // 5000-character name is refused.
  const Case cases[] = {
      {.name = "empty", .line = "", .firstLine = false, .taken = false},
      {.name = "blanks", .line = " \t ", .firstLine = false, .taken = false},
      {.name = "four fields", .line = "QK1,t,0712345678,Jane", .firstLine = false, .taken = false},
      {.name = "five fields, no amount", .line = "QK1,t,0712345678,Jane,APT-B4", .firstLine = false, .taken = false},
      {.name = "six fields", .line = "QK1,t,0712345678,Jane,APT-B4,100", .firstLine = false, .taken = true},
      {.name = "seven fields", .line = "QK1,t,0712345678,Jane,APT-B4,100,extra", .firstLine = false, .taken = true},
      {.name = "header on line 0",
       .line = "ReceiptNo,CompletionTime,MSISDN,SenderName,AccountReference,AmountKES",
       .firstLine = true,
       .taken = false},
      {.name = "REF in a first-line code", .line = "QREF12,t,p,n,APT-B4,100", .firstLine = true, .taken = false},
      {.name = "REF in a later code", .line = "QREF12,t,p,n,APT-B4,100", .firstLine = false, .taken = true},
      {.name = "no receipt number", .line = " ,t,p,n,APT-B4,100", .firstLine = false, .taken = false},
      {.name = "amount 0.009", .line = "QK1,t,p,n,APT-B4,0.009", .firstLine = false, .taken = false},
      {.name = "amount 0.01", .line = "QK1,t,p,n,APT-B4,0.01", .firstLine = false, .taken = true},
      {.name = "negative amount", .line = "QK1,t,p,n,APT-B4,-500", .firstLine = false, .taken = false},
      {.name = "letters in amount", .line = "QK1,t,p,n,APT-B4,1O0", .firstLine = false, .taken = false},
      {.name = "NUL byte", .line = std::string("QK1,t,p,n\0x,APT-B4,100", 22), .firstLine = false, .taken = false},
      {.name = "escape byte", .line = "QK1,t,p,n\x1b,APT-B4,100", .firstLine = false, .taken = false},
      {.name = "tab inside", .line = "QK1,t,p,Jane\tDoe,APT-B4,100", .firstLine = false, .taken = true},
      {.name = "unterminated quote", .line = "\"QK1,t,p,n,APT-B4,100", .firstLine = false, .taken = false},
      {.name = "too long", .line = "QK1,t,p," + std::string(5000, 'n') + ",APT-B4,100", .firstLine = false,
       .taken = false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.name));
    EXPECT_EQ(ParseStatementLine(c.line, c.firstLine).has_value(), c.taken);
  }
}

// Each byte that cannot start or continue a valid sequence becomes the same three-byte
// replacement, one per bad byte, so overlong forms, surrogates and sequences cut short all expand.
// Well-formed four-byte sequences pass unchanged.
TEST(PaybillCsv, KeepsStoredTextValidUtf8) {
  EXPECT_EQ(ValidUtf8("Jos\xC3\xA9"), "Jos\xC3\xA9");
  EXPECT_EQ(ValidUtf8("Jos\xE9"), "Jos\xEF\xBF\xBD");  // a Windows-1252 byte
  EXPECT_EQ(ValidUtf8("\xC0\xAF"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // overlong
  EXPECT_EQ(ValidUtf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // surrogate
  EXPECT_EQ(ValidUtf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
  EXPECT_EQ(ValidUtf8("\xF4\x90\x80\x80").substr(0, 3), "\xEF\xBF\xBD");  // above U+10FFFF
  EXPECT_EQ(ValidUtf8("\xE2\x82"), "\xEF\xBF\xBD\xEF\xBF\xBD");  // cut short

  // Parsing applies the same repair to the sender name, so a stored name never keeps a stray byte.
  auto line = ParseStatementLine("QK1,t,p,Jos\xE9,APT-B4,100", false);
  ASSERT_TRUE(line.has_value());
  EXPECT_EQ(line->name, "Jos\xEF\xBF\xBD");
}

}  // namespace
}  // namespace rmd::paybill
