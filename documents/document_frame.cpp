// The frame every document shares: the stylesheet with the brand colour and the three generated
// marks (crest, stamp, bar pattern).
//
// Every document is DocumentStyles(brand colour) followed by one div.jr-paper holding, in order:
// the header (div.jr-hdr: div.jr-brand with the crest, the h2.jr-title and div.jr-sub lines; then
// div.jr-docbox with span.jr-badge, the document number and a div.jr-sub date line), the key facts
// (div.jr-grid with four div.jr-kv cells, a strong label then the value), the table
// (div.jr-table-wrap > table.jr-tbl with thead and tbody, numbers in .jr-num), the total box
// (div.jr-tot), the signatures (div.jr-signs with three div.jr-sign-line) and the footer
// (div.jr-foot: bar pattern on the left, stamp on the right). Each document writes that skeleton
// out in full in its own template, so one template shows one whole document.
#include <string>

#include "documents/html_template.h"
#include "documents/ureceipt.h"

using rmd::docs::FillTemplate;
using rmd::docs::FirstChars;
using rmd::docs::FixedPoint;
using rmd::docs::Trim;
using rmd::docs::UpperAscii;

namespace {

constexpr std::string_view kDefaultBrandColor = "#0d9488";

constexpr std::string_view kStyles =
    "<style>"
    ".jr-paper{background:#ffffff;color:#0f172a;max-width:820px;margin:0 auto;padding:34px 40px;"
    "border:1px solid #cbd5e1;border-radius:10px;box-shadow:0 10px 26px rgba(15,23,42,0.08);"
    "font-family:Inter,system-ui,-apple-system,sans-serif;font-size:13px;line-height:1.45;box-sizing:border-box}"
    ".jr-hdr{display:flex;justify-content:space-between;align-items:flex-start;gap:18px;"
    "border-bottom:3px solid {{brand}};padding-bottom:16px;margin-bottom:18px}"
    ".jr-brand{display:flex;gap:14px;align-items:center}"
    ".jr-title{margin:0;font-size:20px;font-weight:900;color:#0f172a}"
    ".jr-sub{margin:2px 0;color:#475569;font-size:12px}"
    ".jr-docbox{text-align:right}"
    ".jr-badge{display:inline-block;background:{{brand}};color:#ffffff;padding:5px 12px;border-radius:999px;"
    "font-weight:800;font-size:11px;letter-spacing:0.6px}"
    ".jr-grid{display:grid;grid-template-columns:repeat(2,minmax(0,1fr));gap:10px 14px;background:#f8fafc;"
    "border:1px solid #e2e8f0;border-radius:8px;padding:12px 16px;margin-bottom:16px}"
    ".jr-kv{font-size:12.5px}"
    ".jr-kv strong{color:#0f172a}"
    ".jr-table-wrap{width:100%;overflow-x:auto;margin-bottom:16px}"
    ".jr-tbl{width:100%;border-collapse:collapse;font-size:12.5px}"
    ".jr-tbl th{background:#f1f5f9;color:#1e293b;text-align:left;padding:9px 10px;border-bottom:2px solid #cbd5e1;"
    "font-size:11px;text-transform:uppercase;letter-spacing:0.4px}"
    ".jr-tbl td{padding:8px 10px;border-bottom:1px solid #e2e8f0;color:#0f172a}"
    ".jr-num{text-align:right;font-variant-numeric:tabular-nums;white-space:nowrap}"
    // Column heads may wrap: five unbreakable heads made the deposit receipt wider than an A4 page.
    ".jr-tbl th.jr-num{white-space:normal}"
    ".jr-tot{background:#f0fdfa;border:1.5px solid {{brand}};border-radius:8px;padding:12px 16px;"
    "margin-bottom:16px;display:flex;justify-content:space-between;align-items:center;gap:14px}"
    ".jr-foot{display:flex;justify-content:space-between;align-items:flex-end;gap:20px;margin-top:20px;"
    "padding-top:14px;border-top:1px dashed #cbd5e1}"
    ".jr-signs{display:grid;grid-template-columns:repeat(3,minmax(0,1fr));gap:18px;margin-top:26px;"
    "text-align:center;font-size:11.5px;color:#334155}"
    ".jr-sign-line{border-top:1px solid #64748b;padding-top:6px;margin-top:28px;font-weight:700}"
    "</style>";

constexpr std::string_view kLogoCrest =
    R"~(<img src="{{logo}}" alt="Agency Crest" style="width:{{size}}px;height:{{size}}px;object-fit:contain;border-radius:10px;display:block">)~";

constexpr std::string_view kSvgCrest =
    R"~(<svg width="{{size}}" height="{{size}}" viewBox="0 0 72 72" style="display:block" xmlns="http://www.w3.org/2000/svg">)~"
    R"~(<defs><linearGradient id="propCrest" x1="0" y1="0" x2="1" y2="1">)~"
    R"~(<stop offset="0%" stop-color="{{brand}}"/><stop offset="100%" stop-color="#115e59"/></linearGradient></defs>)~"
    R"~(<rect x="6" y="6" width="60" height="60" rx="14" fill="url(#propCrest)"/>)~"
    R"~(<path d="M18 52 L18 28 L36 17 L54 28 L54 52 Z" fill="#ccfbf1"/>)~"
    R"~(<rect x="25" y="31" width="7" height="7" rx="1.5" fill="#0d9488"/>)~"
    R"~(<rect x="40" y="31" width="7" height="7" rx="1.5" fill="#0d9488"/>)~"
    R"~(<rect x="32" y="41" width="8" height="11" rx="1.5" fill="#115e59"/>)~"
    R"~(</svg>)~";

constexpr std::string_view kStamp =
    R"~(<svg width="138" height="138" viewBox="0 0 150 150" xmlns="http://www.w3.org/2000/svg" style="display:block;transform:rotate(-8deg);opacity:0.90">)~"
    R"~(<circle cx="75" cy="75" r="68" fill="none" stroke="{{brand}}" stroke-width="3.2"/>)~"
    R"~(<circle cx="75" cy="75" r="63" fill="none" stroke="{{brand}}" stroke-width="1" stroke-dasharray="3,2"/>)~"
    R"~(<circle cx="75" cy="75" r="42" fill="none" stroke="{{brand}}" stroke-width="1.6"/>)~"
    R"~(<g fill="{{brand}}" font-family="Inter,Arial,sans-serif" font-size="8.4" font-weight="800">{{&letters}}</g>)~"
    R"~(<text x="75" y="72" text-anchor="middle" fill="{{brand}}" font-family="Inter,Arial,sans-serif" font-size="9.4" font-weight="900">PROPERTY OFFICE</text>)~"
    R"~(<text x="75" y="85" text-anchor="middle" fill="{{brand}}" font-family="Inter,Arial,sans-serif" font-size="10.0" font-weight="900">{{word}}</text>)~"
    R"~(</svg>)~";

constexpr std::string_view kRingLetter =
    R"~(<text x="75" y="{{y}}" text-anchor="middle" transform="rotate({{angle}} 75 75)">{{&letter}}</text>)~";

constexpr std::string_view kBarcode =
    R"~(<svg width="{{width}}" height="44" viewBox="0 0 {{width}} 44" style="display:block" xmlns="http://www.w3.org/2000/svg">)~"
    R"~({{&bars}}<text x="{{captionX}}" y="41" text-anchor="middle" font-family="monospace" font-size="8.5" fill="#334155">{{number}}</text>)~"
    R"~(</svg>)~";

constexpr std::string_view kBar = R"~(<rect x="{{x}}" y="4" width="{{width}}" height="28" fill="#0f172a"/>)~";

// A colour value reaches a style element, where HTML escaping does not apply; only the characters
// of colour names, hex, rgb()/hsl() forms are let through, so a stored value cannot add CSS rules
// or load anything from elsewhere.
bool IsPlainColour(std::string_view colour) {
  for (char c : colour) {
    bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '#' || c == '(' ||
              c == ')' || c == ',' || c == '.' || c == '%' || c == ' ' || c == '-';
    if (!ok) return false;
  }
  return true;
}

// Splits UTF-8 text into its characters (code points), each as its bytes.
std::vector<std::string_view> Characters(std::string_view text) {
  std::vector<std::string_view> out;
  size_t pos = 0;
  while (pos < text.size()) {
    std::string_view one = rmd::docs::FirstChars(text.substr(pos), 1);
    out.push_back(one);
    pos += one.size();
  }
  return out;
}

// Letters spread along the ring: angle of letter i is (i-1)*step - (n-1)*step/2 on top, reversed
// at the bottom so the bottom text reads left to right, upright. The step is single precision.
std::string RingLetters(std::string_view text, float spread, float cap, bool bottom) {
  std::vector<std::string_view> letters = Characters(text);
  const size_t n = letters.size();
  float step = 0.0f;
  if (n > 1) step = spread / static_cast<float>(n - 1);
  if (step > cap) step = cap;
  const double s = step;
  const double half = static_cast<double>(n > 0 ? n - 1 : 0) * s * 0.5;
  std::string out;
  for (size_t i = 0; i < n; ++i) {
    std::string_view letter = letters[i];
    if (letter == " ") continue;  // a blank keeps its slot but draws nothing
    double angle = bottom ? half - static_cast<double>(i) * s : static_cast<double>(i) * s - half;
    std::string glyph = (bottom && letter == "*") ? std::string("&#8226;") : TReceiptFormatter::HtmlEscape(letter);
    out += FillTemplate(kRingLetter, {{"y", bottom ? "130.8" : "26.2"}, {"angle", FixedPoint(angle, 2)}, {"letter", glyph}});
  }
  return out;
}

}  // namespace

std::string TReceiptFormatter::BrandColor(const TRentalSettings& settings) {
  std::string colour = Trim(settings.brand_color);
  if (colour.empty() || !IsPlainColour(colour)) return std::string(kDefaultBrandColor);
  return colour;
}

std::string TReceiptFormatter::DocumentStyles(std::string_view brandColor) {
  return FillTemplate(kStyles, {{"brand", brandColor}});
}

std::string TReceiptFormatter::CrestHtml(const TRentalSettings& settings, int size) {
  const std::string px = std::to_string(size);
  // The logo is stored from a request: it is escaped like every other value (a real data URI holds
  // none of the escaped characters, so it is unchanged), so a quote in it cannot leave the attribute.
  if (!Trim(settings.logo_data_uri).empty()) {
    return FillTemplate(kLogoCrest, {{"logo", settings.logo_data_uri}, {"size", px}});
  }
  return FillTemplate(kSvgCrest, {{"size", px}, {"brand", BrandColor(settings)}});
}

std::string TReceiptFormatter::StampSvg(const TRentalSettings& settings, std::string_view deskCode,
                                        std::string_view stampWord) {
  std::string word = UpperAscii(Trim(stampWord));
  if (word.empty()) word = "VERIFIED";
  std::string ring = UpperAscii(Trim(settings.agency_name));
  if (Characters(ring).size() > 34) ring = Trim(FirstChars(ring, 34));
  const std::string bottom = "ESTATES DESK * " + std::string(FirstChars(Trim(deskCode), 10));
  const std::string letters = RingLetters(ring, 196.0f, 7.2f, false) + RingLetters(bottom, 136.0f, 5.4f, true);
  return FillTemplate(kStamp, {{"brand", BrandColor(settings)}, {"letters", letters}, {"word", word}});
}

std::string TReceiptFormatter::BarcodeSvg(std::string_view documentNo) {
  int x = 8;  // left quiet margin
  std::string bars;
  auto addBar = [&](int width, int gap) {
    bars += FillTemplate(kBar, {{"x", std::to_string(x)}, {"width", std::to_string(width)}});
    x += width + gap;
  };
  for (char ch : documentNo) {
    const auto b = static_cast<unsigned char>(ch);
    addBar(b % 3 + 1, 2);
    addBar((b & 4) != 0 ? 2 : 1, 3);
  }
  const int width = x + 8;
  return FillTemplate(kBarcode, {{"width", std::to_string(width)},
                                 {"bars", bars},
                                 {"captionX", std::to_string(width / 2)},
                                 {"number", documentNo}});
}
