// Template filling and the text helpers shared by the documents.
#include "documents/html_template.h"

#include <charconv>
#include <cmath>
#include <stdexcept>
#include <system_error>

#include "documents/ureceipt.h"

namespace rmd::docs {

// Copies the text between placeholders and looks each name up linearly in slots, where the first
// match wins. For example, "a{{x}}b" with x = "<" gives "a&lt;b", and "a{{&x}}b" gives "a<b".
std::string FillTemplate(std::string_view tmpl, std::initializer_list<Slot> slots) {
  std::string out;
  out.reserve(tmpl.size() * 2);
  size_t pos = 0;
  while (pos < tmpl.size()) {
    size_t open = tmpl.find("{{", pos);
    if (open == std::string_view::npos) {
      out.append(tmpl.substr(pos));
      break;
    }
    out.append(tmpl.substr(pos, open - pos));
    size_t close = tmpl.find("}}", open + 2);
    if (close == std::string_view::npos) throw std::logic_error("unclosed template placeholder");
    std::string_view name = tmpl.substr(open + 2, close - open - 2);
    // A leading ampersand marks a raw slot, and the ampersand is dropped before the name is looked
    // up, so {{&body}} needs a slot named "body".
    bool raw = !name.empty() && name.front() == '&';
    if (raw) name.remove_prefix(1);
    const Slot* found = nullptr;
    for (const Slot& slot : slots) {
      if (slot.name == name) {
        found = &slot;
        break;
      }
    }
    if (found == nullptr) throw std::logic_error("template placeholder without a value: " + std::string(name));
    out += raw ? std::string(found->value) : TReceiptFormatter::HtmlEscape(found->value);
    pos = close + 2;
  }
  return out;
}

// Every byte up to and including the space counts as a blank, so tabs, line ends and other control
// bytes are trimmed. The unsigned cast stops UTF-8 bytes, which are 0x80 and above, from testing
// as negative and being trimmed.
std::string Trim(std::string_view text) {
  size_t b = 0, e = text.size();
  while (b < e && static_cast<unsigned char>(text[b]) <= ' ') ++b;
  while (e > b && static_cast<unsigned char>(text[e - 1]) <= ' ') --e;
  return std::string(text.substr(b, e - b));
}

std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

namespace {
bool IsContinuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }
}  // namespace

std::string_view Utf8Prefix(std::string_view text, size_t maxBytes) {
  if (text.size() <= maxBytes) return text;
  // For example, "aé" is the bytes 61 C3 A9. With maxBytes 2, the byte at index 2 is a
  // continuation byte, so the cut steps back to 1 and "a" is returned.
  size_t cut = maxBytes;
  // A character is at most four bytes: step back at most three, so broken input still gets cut.
  for (int back = 0; back < 3 && cut > 0 && IsContinuation(text[cut]); ++back) --cut;
  return text.substr(0, cut);
}

std::string_view FirstChars(std::string_view text, size_t count) {
  size_t pos = 0;
  // Each step takes one lead byte and then all the continuation bytes after it. A count of zero
  // returns an empty view, and a count past the end returns the whole text.
  for (size_t n = 0; n < count && pos < text.size(); ++n) {
    ++pos;
    while (pos < text.size() && IsContinuation(text[pos])) ++pos;
  }
  return text.substr(0, pos);
}

std::string FixedPoint(double value, int decimals) {
  // Infinities and NaN print as zero. A conversion that does not fit the buffer also yields "0".
  if (!std::isfinite(value)) value = 0;
  char buf[400];
  auto [end, ec] = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed, decimals);
  if (ec != std::errc()) return "0";
  return std::string(buf, end);
}

}  // namespace rmd::docs
