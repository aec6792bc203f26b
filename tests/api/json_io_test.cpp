// The reply writer: the same text as the JSON library would write, also for awkward strings.
#include "api/json_io.h"
#include "tests/support/test_support.h"

namespace rmd::test {
namespace {

TEST(JsonIoTest, DumpMatchesTheLibraryAndReplacesInvalidUtf8) {
  struct Case {
    std::string text;
    std::string want;  // empty: exactly what the library writes; else this text (each bad byte becomes U+FFFD)
  };
  const Case cases[] = {
      {"plain <b>&amp;</b>", ""},
      {"quote \" backslash \\ slash /", ""},
      {"controls \n\r\t\b\f \x01 \x1f \x7f", ""},
      {"KES 12,500.00 — Nairobi · ✓ 😀", ""},
      {"bad \xff byte", "\"bad \xEF\xBF\xBD byte\""},
      {"cut \xE2\x82", "\"cut \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"overlong \xC0\xAF", "\"overlong \xEF\xBF\xBD\xEF\xBF\xBD\""},
      {"surrogate \xED\xA0\x80", "\"surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},
      {std::string("nul \0 inside", sizeof("nul \0 inside") - 1), ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    Json value = Json::object();
    value["ok"] = true;
    value["s"] = c.text;
    value["n"] = 12500.5;
    value["list"] = Json::array({1, "x", nullptr, false, Json::object({{"k", c.text}})});
    if (c.want.empty()) {
      EXPECT_EQ(DumpJson(value), value.dump());
    } else {
      EXPECT_EQ(DumpJson(Json(c.text)), c.want);
    }
    EXPECT_NO_THROW(Json::parse(DumpJson(value)));
  }
}

}  // namespace
}  // namespace rmd::test
