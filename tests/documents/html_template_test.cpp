// Template filling and the shared text helpers of the documents.
#include <gtest/gtest.h>

#include <stdexcept>

#include "documents/html_template.h"

namespace rmd::docs {
namespace {

// A plain {{name}} is HTML-escaped, while {{&name}} inserts the value as markup. Filling is a
// single pass over the template, so braces inside a value come out as text, and one name may be
// used more than once.
TEST(FillTemplateTest, EscapesValuesUnlessMarkedAsMarkup) {
  EXPECT_EQ(FillTemplate("<p>{{name}}</p>{{&mark}}", {{"name", "Tom & \"Jerry\" <3"}, {"mark", "<svg/>"}}),
            "<p>Tom &amp; &quot;Jerry&quot; &lt;3</p><svg/>");
  // A value is never read as a template itself.
  EXPECT_EQ(FillTemplate("{{a}}-{{b}}", {{"a", "{{b}}"}, {"b", "x"}}), "{{b}}-x");
  EXPECT_EQ(FillTemplate("{{a}}{{a}}", {{"a", "1"}}), "11");
  EXPECT_EQ(FillTemplate("no placeholders", {}), "no placeholders");
}

// A placeholder with no matching value, or an opening {{ that never closes, throws logic_error
// instead of leaving text in the output.
TEST(FillTemplateTest, APlaceholderWithoutAValueIsAProgrammingError) {
  EXPECT_THROW(FillTemplate("{{missing}}", {{"other", "x"}}), std::logic_error);
  EXPECT_THROW(FillTemplate("{{open", {}), std::logic_error);
}

// Utf8Prefix keeps at most maxBytes and backs off to a character boundary. "ab" plus a three-byte
// dash keeps only "ab" at 3 or 4 bytes, and all five bytes at 5. FirstChars counts characters, not
// bytes.
TEST(TextHelpersTest, CutsKeepWholeCharacters) {
  const std::string dash = "\xE2\x80\x94";
  struct Case {
    std::string text;
    size_t maxBytes;
    std::string want;
  };
  const Case cases[] = {
      {"abc", 5, "abc"},
      {"abcdef", 3, "abc"},
      {"ab" + dash, 3, "ab"},
      {"ab" + dash, 4, "ab"},
      {"ab" + dash, 5, "ab" + dash},
      {dash + dash, 4, dash},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(Utf8Prefix(c.text, c.maxBytes), c.want);
  }
  EXPECT_EQ(FirstChars("\xC3\x91" "ab", 2), "\xC3\x91" "a");
  EXPECT_EQ(FirstChars("2026-11-05 14:03:09", 10), "2026-11-05");
  EXPECT_EQ(FirstChars("abc", 10), "abc");
}

// FixedPoint always writes the requested decimals, padding 10 to "10.0". Trim drops tabs, CR and
// LF as well as spaces. UpperAscii leaves non-ASCII bytes untouched.
TEST(TextHelpersTest, NumbersUseAPointAndTrimRemovesControls) {
  EXPECT_EQ(FixedPoint(-10.8, 2), "-10.80");
  EXPECT_EQ(FixedPoint(7.25, 1), "7.2");  // exact tie: to even, as printf does
  EXPECT_EQ(FixedPoint(10, 1), "10.0");
  EXPECT_EQ(Trim(" \t\r\nA B\n "), "A B");
  EXPECT_EQ(UpperAscii("acme \xC3\xB1"), "ACME \xC3\xB1");
}

}  // namespace
}  // namespace rmd::docs
