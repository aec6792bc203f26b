// Stylesheet, crest, stamp and bar pattern against their worked examples.
#include <gtest/gtest.h>

#include <regex>
#include <string>
#include <vector>

#include "documents/ureceipt.h"
#include "tests/support/document_fixtures.h"

namespace rmd::test {
namespace {

// One dark bar read back from the pattern SVG: its left edge and its width. The defaulted equality
// lets a whole vector of bars be compared in one EXPECT_EQ.
struct Bar {
  int x;
  int width;
  bool operator==(const Bar&) const = default;
};

// Collects every dark bar in document order. The pattern pins y, height and fill exactly, so a
// rect with any other geometry or colour is not counted, and a change to those attributes makes
// every bar list come back empty.
std::vector<Bar> Bars(const std::string& svg) {
  std::vector<Bar> bars;
  // Static, so the regex is compiled once and not on every call.
  static const std::regex re(R"re(<rect x="(\d+)" y="4" width="(\d+)" height="28" fill="#0f172a"/>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) {
    // Both captures match digits only, so stoi reads them as plain integers.
    bars.push_back({std::stoi((*it)[1]), std::stoi((*it)[2])});
  }
  return bars;
}

// One glyph placed on a stamp ring. The fields stay as the raw attribute strings, so tests compare
// the exact formatted text, e.g. "-10.80", and the letter as written, entities included.
struct RingLetter {
  std::string y;
  std::string angle;
  std::string letter;
};

// Gathers every text element rotated about the stamp centre (75, 75), in document order. Only the
// y value tells the rings apart: the tests keep 26.2 for the top ring and 130.8 for the bottom
// ring.
std::vector<RingLetter> RingLetters(const std::string& svg) {
  std::vector<RingLetter> out;
  static const std::regex re(
      R"re(<text x="75" y="([0-9.]+)" text-anchor="middle" transform="rotate\(([-0-9.]+) 75 75\)">([^<]*)</text>)re");
  for (std::sregex_iterator it(svg.begin(), svg.end(), re), end; it != end; ++it) {
    out.push_back({(*it)[1], (*it)[2], (*it)[3]});
  }
  return out;
}

// Only &, <, > and the double quote are rewritten. The apostrophe and multi-byte UTF-8 pass
// through unchanged. An existing entity is escaped again ("&lt;" becomes "&amp;lt;"), so escaping
// the same text twice changes it twice.
TEST(HtmlEscapeTest, ReplacesTheFourCharactersAndLeavesTheApostrophe) {
  struct Case {
    std::string_view input;
    std::string_view want;
  };
  const Case cases[] = {
      {"", ""},
      {"plain text", "plain text"},
      {"&lt;", "&amp;lt;"},
      {"O'Brien", "O'Brien"},
      {"<a href=\"x\">Tom & Jerry</a>", "&lt;a href=&quot;x&quot;&gt;Tom &amp; Jerry&lt;/a&gt;"},
      {"Held in Escrow \xE2\x80\x94 0%", "Held in Escrow \xE2\x80\x94 0%"},
  };
  for (const Case& c : cases) {
    // SCOPED_TRACE tags any failure with the row's input, so the failing case in the table can be
    // told apart.
    SCOPED_TRACE(c.input);
    EXPECT_EQ(TReceiptFormatter::HtmlEscape(c.input), c.want);
  }
}

// The whole stylesheet is compared as one string. The colour argument must land in exactly three
// places: the header's bottom border, the badge background and the total box's border. Every other
// rule is fixed, so any change to the CSS has to be copied into this literal.
TEST(DocumentFrameTest, StylesheetCarriesTheBrandColourInItsThreePlaces) {
  const std::string want =
      "<style>"
      ".jr-paper{background:#ffffff;color:#0f172a;max-width:820px;margin:0 auto;padding:34px 40px;border:1px solid "
      "#cbd5e1;border-radius:10px;box-shadow:0 10px 26px rgba(15,23,42,0.08);font-family:Inter,system-ui,-apple-system,"
      "sans-serif;font-size:13px;line-height:1.45;box-sizing:border-box}"
      ".jr-hdr{display:flex;justify-content:space-between;align-items:flex-start;gap:18px;border-bottom:3px solid "
      "#123abc;padding-bottom:16px;margin-bottom:18px}"
      ".jr-brand{display:flex;gap:14px;align-items:center}"
      ".jr-title{margin:0;font-size:20px;font-weight:900;color:#0f172a}"
      ".jr-sub{margin:2px 0;color:#475569;font-size:12px}"
      ".jr-docbox{text-align:right}"
      ".jr-badge{display:inline-block;background:#123abc;color:#ffffff;padding:5px 12px;border-radius:999px;"
      "font-weight:800;font-size:11px;letter-spacing:0.6px}"
      ".jr-grid{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:10px 14px;background:#f8fafc;border:1px "
      "solid #e2e8f0;border-radius:8px;padding:12px 16px;margin-bottom:16px}"
      ".jr-kv{font-size:12.5px}"
      ".jr-kv strong{color:#0f172a}"
      ".jr-table-wrap{width:100%;overflow-x:auto;margin-bottom:16px}"
      ".jr-tbl{width:100%;border-collapse:collapse;font-size:12.5px}"
      ".jr-tbl th{background:#f1f5f9;color:#1e293b;text-align:left;padding:9px 10px;border-bottom:2px solid #cbd5e1;"
      "font-size:11px;text-transform:uppercase;letter-spacing:0.4px}"
      ".jr-tbl td{padding:8px 10px;border-bottom:1px solid #e2e8f0;color:#0f172a}"
      ".jr-num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
      ".jr-tbl th.jr-num{white-space:normal}"
      ".jr-tot{background:#f0fdfa;border:1.5px solid #123abc;border-radius:8px;padding:12px "
      "16px;margin-bottom:16px;display:flex;justify-content:space-between;align-items:center;gap:14px}"
      ".jr-foot{display:flex;justify-content:space-between;align-items:flex-end;gap:20px;margin-top:20px;padding-top:"
      "14px;border-top:1px dashed #cbd5e1}"
      ".jr-signs{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:18px;margin-top:26px;text-align:"
      "center;font-size:11.5px;color:#334155}"
      ".jr-sign-line{border-top:1px solid #64748b;padding-top:6px;margin-top:28px;font-weight:700}"
      "</style>";
  EXPECT_EQ(TReceiptFormatter::DocumentStyles("#123abc"), want);
}

// The stored colour is trimmed first. A hex code, a colour name or an rgb() form is kept as
// written, and anything else, blank included, falls back to #0d9488. The stamp check shows the
// stamp's strokes carry the same resolved value that BrandColor returns, not the stored text.
TEST(DocumentFrameTest, BrandColourIsTrimmedAndDefaultsWhenBlankOrNotAColour) {
  struct Case {
    std::string_view stored;
    std::string_view want;
  };
  const Case cases[] = {
      {"", "#0d9488"},
      {"   ", "#0d9488"},
      {"  #7c3aed ", "#7c3aed"},
      {"teal", "teal"},
      {"rgb(13, 148, 136)", "rgb(13, 148, 136)"},
      // Anything that could close the rule or load something is not a colour.
      {"red;}</style><script>alert(1)</script>", "#0d9488"},
      {"red\" onload=\"x", "#0d9488"},
      {"url(//evil.example/x.png)", "#0d9488"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stored);
    // A fresh copy of the fixture settings each round, so only brand_color differs between cases.
    TRentalSettings s = SampleSettings();
    s.brand_color = std::string(c.stored);
    EXPECT_EQ(TReceiptFormatter::BrandColor(s), c.want);
    EXPECT_NE(TReceiptFormatter::StampSvg(s, "2026-01-15", "").find("stroke=\"" + std::string(c.want) + "\""),
              std::string::npos);
  }
}

// A whitespace-only logo counts as none, so the crest is the inline SVG mark. The second argument
// sets the displayed width and height, while the 72-unit viewBox keeps the drawing's own
// coordinates. Only the gradient's first stop follows the brand colour; the second stop and the
// house shapes use fixed colours.
TEST(DocumentFrameTest, CrestIsTheSvgMarkWithoutALogo) {
  TRentalSettings s = SampleSettings();
  s.brand_color = "#7c3aed";
  s.logo_data_uri = "  ";
  const std::string crest = TReceiptFormatter::CrestHtml(s, 58);
  // rfind(prefix, 0) == 0 is the starts-with check: the search can only match at position 0.
  EXPECT_EQ(crest.rfind("<svg width=\"58\" height=\"58\" viewBox=\"0 0 72 72\" style=\"display:block\"", 0), 0u);
  EXPECT_NE(crest.find("xmlns=\"http://www.w3.org/2000/svg\""), std::string::npos);
  EXPECT_NE(crest.find("<stop offset=\"0%\" stop-color=\"#7c3aed\"/><stop offset=\"100%\" stop-color=\"#115e59\"/>"),
            std::string::npos);
  EXPECT_NE(crest.find("<rect x=\"6\" y=\"6\" width=\"60\" height=\"60\" rx=\"14\" fill=\"url(#propCrest)\"/>"),
            std::string::npos);
  EXPECT_NE(crest.find("<path d=\"M18 52 L18 28 L36 17 L54 28 L54 52 Z\" fill=\"#ccfbf1\"/>"), std::string::npos);
  // The windows keep the fixed teal whatever the brand colour.
  EXPECT_NE(crest.find("<rect x=\"25\" y=\"31\" width=\"7\" height=\"7\" rx=\"1.5\" fill=\"#0d9488\"/>"),
            std::string::npos);
  EXPECT_NE(crest.find("<rect x=\"40\" y=\"31\" width=\"7\" height=\"7\" rx=\"1.5\" fill=\"#0d9488\"/>"),
            std::string::npos);
  EXPECT_NE(crest.find("<rect x=\"32\" y=\"41\" width=\"8\" height=\"11\" rx=\"1.5\" fill=\"#115e59\"/>"),
            std::string::npos);
}

// A stored logo replaces the SVG mark with an img whose src is HTML-escaped. The quotes and angle
// brackets in the second and third cases become entities, so the value stays inside src. The
// base64 characters +, / and = pass through as they are.
TEST(DocumentFrameTest, CrestIsTheLogoWhenOneIsStoredAndTheLogoCannotLeaveItsAttribute) {
  struct Case {
    std::string_view logo;
    std::string_view wantSrc;
  };
  const Case cases[] = {
      {"data:image/png;base64,iVBORw0KGgo+/=", "data:image/png;base64,iVBORw0KGgo+/="},
      {"x\" onerror=\"alert(1)", "x&quot; onerror=&quot;alert(1)"},
      {"\"><script>alert(1)</script>", "&quot;&gt;&lt;script&gt;alert(1)&lt;/script&gt;"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.logo);
    TRentalSettings s = SampleSettings();
    s.logo_data_uri = std::string(c.logo);
    // An exact match: the size 54 appears as both width and height in the inline style.
    EXPECT_EQ(TReceiptFormatter::CrestHtml(s, 54),
              "<img src=\"" + std::string(c.wantSrc) +
                  "\" alt=\"Agency Crest\" style=\"width:54px;height:54px;object-fit:contain;border-radius:10px;"
                  "display:block\">");
  }
}

TEST(StampTest, TopRingSpreadsTheAgencyNameAboutTheTop) {
  struct Case {
    std::string_view agency;
    std::vector<std::string> letters;
    std::vector<std::string> angles;
  };
  const Case cases[] = {
      {"Acme", {"A", "C", "M", "E"}, {"-10.80", "-3.60", "3.60", "10.80"}},
      {"  x ", {"X"}, {"0.00"}},
      {"", {}, {}},
      // A blank keeps its slot: the angles of A and B stay at the ends.
      {"A B", {"A", "B"}, {"-7.20", "7.20"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.agency);
    TRentalSettings s = SampleSettings();
    s.agency_name = std::string(c.agency);
    std::vector<RingLetter> top;
    for (const RingLetter& l : RingLetters(TReceiptFormatter::StampSvg(s, "2026-01-15", "RECEIPTED"))) {
      // 26.2 is the top ring's y, so this keeps only the agency-name letters and drops the bottom
      // ring.
      if (l.y == "26.2") top.push_back(l);
    }
    // ASSERT ends the case before the loop could index past a shorter vector.
    ASSERT_EQ(top.size(), c.letters.size());
    for (size_t i = 0; i < top.size(); ++i) {
      EXPECT_EQ(top[i].letter, c.letters[i]);
      EXPECT_EQ(top[i].angle, c.angles[i]);
    }
  }
}

// With 30 letters the 7.2-degree step would span 29 × 7.2 = 208.8 degrees, so the letters share a
// 196-degree arc instead. First at -98.00, then -98 + 6.7586 = -91.24, last at 98.00.
TEST(StampTest, ManyLettersShareTheFullSpreadBelowTheCap) {
  TRentalSettings s = SampleSettings();
  s.agency_name = "ABCDEFGHIJKLMNOPQRSTUVWXYZABCD";  // 30 letters: 196/29 = 6.7586 degrees apart
  std::vector<RingLetter> top;
  for (const RingLetter& l : RingLetters(TReceiptFormatter::StampSvg(s, "2026-01-15", ""))) {
    if (l.y == "26.2") top.push_back(l);
  }
  ASSERT_EQ(top.size(), 30u);
  EXPECT_EQ(top.front().angle, "-98.00");
  EXPECT_EQ(top[1].angle, "-91.24");
  EXPECT_EQ(top.back().angle, "98.00");
}

TEST(StampTest, LongAgencyNameIsCutToThirtyFourCharacters) {
  TRentalSettings s = SampleSettings();
  s.agency_name = "Our Property Management & Estates Agency";  // 40 characters
  std::string ring;
  size_t count = 0;
  for (const RingLetter& l : RingLetters(TReceiptFormatter::StampSvg(s, "2026-01-15", ""))) {
    // Joining the top-ring letters in order rebuilds the cut name without its blanks, since blanks
    // draw no text element. The & is counted as one slot but written as &amp;.
    if (l.y == "26.2") {
      ring += l.letter;
      ++count;
    }
  }
  // The first 34 characters end in a blank, trimmed away: "OUR PROPERTY MANAGEMENT & ESTATES",
  // 29 letters once its four blanks (which draw nothing) are left out.
  EXPECT_EQ(ring, "OURPROPERTYMANAGEMENT&amp;ESTATES");
  EXPECT_EQ(count, 29u);
}

// The bottom ring holds "ESTATES DESK", a bullet, and the first ten characters of the trimmed
// date, so "  2026-01-15 14:03:09" gives 2026-01-15. Angles fall as the slot index rises: slot i
// sits at (12 - i) × 5.4, from 64.80 down to -64.80 over 25 slots. The stamp word is trimmed and
// upper-cased too.
TEST(StampTest, BottomRingReadsTheDeskCodeLeftToRight) {
  TRentalSettings s = SampleSettings();
  const std::string svg = TReceiptFormatter::StampSvg(s, "  2026-01-15 14:03:09", "receipted ");
  // "ESTATES DESK * 2026-01-15": 25 slots, step capped at 5.4, blanks at slots 8, 13 and 15.
  const std::string text = "ESTATES DESK * 2026-01-15";
  std::vector<RingLetter> bottom;
  for (const RingLetter& l : RingLetters(svg)) {
    if (l.y == "130.8") bottom.push_back(l);
  }
  // 22 text elements: 25 slots minus the three blanks, which draw nothing.
  ASSERT_EQ(bottom.size(), 22u);
  size_t k = 0;
  const char* const wantAngles[] = {"64.80", "59.40", "54.00", "48.60", "43.20", "37.80", "32.40", "27.00", "21.60",
                                    "16.20", "10.80", "5.40",  "0.00",  "-5.40", "-10.80", "-16.20", "-21.60",
                                    "-27.00", "-32.40", "-37.80", "-43.20", "-48.60", "-54.00", "-59.40", "-64.80"};
  for (size_t i = 0; i < text.size(); ++i) {
    // Blanks are skipped in the expected text but i still advances, so each angle comes from the
    // slot index that counts blanks.
    if (text[i] == ' ') continue;
    SCOPED_TRACE(i);
    EXPECT_EQ(bottom[k].angle, wantAngles[i]);
    // The '*' slot is drawn as the numeric entity &#8226;, not as the raw character.
    EXPECT_EQ(bottom[k].letter, text[i] == '*' ? std::string("&#8226;") : std::string(1, text[i]));
    ++k;
  }
  EXPECT_NE(svg.find(">RECEIPTED</text>"), std::string::npos);
}

// All three circles and the group holding the ring text take the brand colour. The whole stamp is
// tilted -8 degrees at 0.90 opacity. A whitespace-only stamp word counts as blank.
TEST(StampTest, FrameOfTheStamp) {
  TRentalSettings s = SampleSettings();
  s.brand_color = "#7c3aed";
  const std::string svg = TReceiptFormatter::StampSvg(s, "2026-01-15", "  ");
  EXPECT_EQ(svg.rfind("<svg width=\"138\" height=\"138\" viewBox=\"0 0 150 150\" xmlns=\"http://www.w3.org/2000/svg\" "
                      "style=\"display:block;transform:rotate(-8deg);opacity:0.90\">",
                      0),
            0u);
  EXPECT_NE(svg.find("<circle cx=\"75\" cy=\"75\" r=\"68\" fill=\"none\" stroke=\"#7c3aed\" stroke-width=\"3.2\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<circle cx=\"75\" cy=\"75\" r=\"63\" fill=\"none\" stroke=\"#7c3aed\" stroke-width=\"1\" "
                     "stroke-dasharray=\"3,2\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<circle cx=\"75\" cy=\"75\" r=\"42\" fill=\"none\" stroke=\"#7c3aed\" stroke-width=\"1.6\"/>"),
            std::string::npos);
  EXPECT_NE(svg.find("<g fill=\"#7c3aed\" font-family=\"Inter,Arial,sans-serif\" font-size=\"8.4\" "
                     "font-weight=\"800\">"),
            std::string::npos);
  // The fixed centre line is set at 9.4 and the stamp word, checked next, at 10.0.
  EXPECT_NE(svg.find("font-size=\"9.4\" font-weight=\"900\">PROPERTY OFFICE</text>"), std::string::npos);
  // A blank stamp word prints VERIFIED.
  EXPECT_NE(svg.find("font-size=\"10.0\" font-weight=\"900\">VERIFIED</text>"), std::string::npos);
}

// Letters are split per UTF-8 character, not per byte. The two-byte first letter stays whole in
// one text element, so the name still fills four slots and its first letter sits at -10.80, as in
// "Acme".
TEST(StampTest, NonAsciiAgencyNameStaysWholeLetters) {
  TRentalSettings s = SampleSettings();
  s.agency_name = "\xC3\x91" "ami";  // Ñami
  std::vector<RingLetter> top;
  for (const RingLetter& l : RingLetters(TReceiptFormatter::StampSvg(s, "2026-01-15", ""))) {
    if (l.y == "26.2") top.push_back(l);
  }
  ASSERT_EQ(top.size(), 4u);
  EXPECT_EQ(top[0].letter, "\xC3\x91");
  EXPECT_EQ(top[0].angle, "-10.80");
}

// Each byte gives two bars, starting at x = 8. The first bar is 1 + (byte mod 3) wide. The second
// starts 2 after it and is 2 wide when bit 2 (value 4) is set, else 1. The next pair starts 3
// after that, and the width is the final position plus 8. For "A" (65): bar 8–11, bar 13–14, end
// 17, width 25.
TEST(BarcodeTest, BarsFollowTheBytesOfTheNumber) {
  struct Case {
    std::string_view number;
    std::vector<Bar> bars;
    int width;
    int captionX;
  };
  const Case cases[] = {
      {"A", {{8, 3}, {13, 1}}, 25, 12},
      {"AB", {{8, 3}, {13, 1}, {17, 1}, {20, 1}}, 32, 16},
      {"", {}, 16, 8},
      // "D" is 68: 68 mod 3 = 2 gives width 3; bit 2 set gives a wide second bar.
      {"D", {{8, 3}, {13, 2}}, 26, 13},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.number);
    const std::string svg = TReceiptFormatter::BarcodeSvg(c.number);
    // Bars only counts rects of the exact dark form, so the empty case proves no bar is drawn at
    // all.
    EXPECT_EQ(Bars(svg), c.bars);
    const std::string w = std::to_string(c.width);
    // The svg width and the viewBox width are the same number: the bar span plus an 8-unit margin
    // on each side. The empty number gives 8 + 8 = 16.
    EXPECT_EQ(svg.rfind("<svg width=\"" + w + "\" height=\"44\" viewBox=\"0 0 " + w +
                            " 44\" style=\"display:block\" xmlns=\"http://www.w3.org/2000/svg\">",
                        0),
              0u);
    // The caption is centred at half the width, rounded down: 25 gives 12, and 16 gives 8.
    EXPECT_NE(svg.find("<text x=\"" + std::to_string(c.captionX) +
                       "\" y=\"41\" text-anchor=\"middle\" font-family=\"monospace\" font-size=\"8.5\" "
                       "fill=\"#334155\">" +
                       std::string(c.number) + "</text></svg>"),
              std::string::npos);
  }
}

TEST(BarcodeTest, ReceiptNumberAndEscapedCaption) {
  const std::vector<Bar> bars = Bars(TReceiptFormatter::BarcodeSvg("RNT-2026-0001"));
  // 13 characters give 26 bars, two per byte.
  ASSERT_EQ(bars.size(), 26u);
  // "R" is 82: 82 mod 3 = 1 gives width 2, bit 2 clear gives a narrow second bar.
  EXPECT_EQ(bars[0], (Bar{8, 2}));
  EXPECT_EQ(bars[1], (Bar{12, 1}));
  // The caption is escaped: <, & and the double quote come out as entities.
  EXPECT_NE(TReceiptFormatter::BarcodeSvg("<&\"").find(">&lt;&amp;&quot;</text>"), std::string::npos);
}

}  // namespace
}  // namespace rmd::test
