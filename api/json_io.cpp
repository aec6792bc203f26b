// JSON in and out of the API.
#include "api/json_io.h"

#include <cmath>
#include <fstream>
#include <sstream>
#include <vector>

namespace rmd {

namespace {

// Beyond about 90 trillion a double no longer holds whole cents exactly, so no amount, percentage,
// reading or id can sensibly be that large: such a body is refused like any unusable one.
constexpr double kLargestUsableNumber = 9.0e13;

// Checks one node; non-numbers pass so the walker can call it on every node. Each number kind is
// bounded in its own type.
bool NumberUsable(const Json& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    // NaN and infinity fail isfinite; 1e14 is refused, 9e13 accepted.
    return std::isfinite(d) && std::fabs(d) <= kLargestUsableNumber;
  }
  if (value.is_number_integer()) {
    auto v = value.get<int64_t>();
    // The bound as an integer is 90000000000000, so 90000000000001 is refused.
    return v >= -static_cast<int64_t>(kLargestUsableNumber) && v <= static_cast<int64_t>(kLargestUsableNumber);
  }
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(kLargestUsableNumber);
  return true;
}

// Walks the whole value without recursion: a body may nest millions of levels deep.
bool NumbersUsable(const Json& root) {
  // Pointers into root stay valid: root is const and unchanged during the walk.
  std::vector<const Json*> pending{&root};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    if (!NumberUsable(*value)) return false;
    if (value->is_object() || value->is_array()) {
      // Object iteration yields values, not keys; keys are strings and need no check.
      for (const auto& item : *value) pending.push_back(&item);
    }
  }
  return true;
}

}  // namespace

std::optional<Json> ParseJsonObject(std::string_view text) {
  // The trim counts control bytes as blank too and serves only the blank test; the parse reads the
  // whole text.
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  size_t end = text.size();
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  if (start == end) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end());
  // A top-level array such as [1] is refused like an object holding 1e15 anywhere inside.
  if (!value.is_object() || !NumbersUsable(value)) return std::nullopt;
  return value;
}

std::string JsonText(const Json& object, const char* key, const std::string& fallback) {
  auto it = object.find(key);
  // A number or null under the key also gives the fallback: {"notes":5} does not read as "5".
  if (it == object.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

double JsonNumber(const Json& object, const char* key, double fallback) {
  auto it = object.find(key);
  // Integers are converted to double; a boolean is not a number here and gives the fallback.
  if (it == object.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

int32_t JsonInt(const Json& object, const char* key, int32_t fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  // Out of range gives the fallback, never a clamped value: 3000000000 gives the fallback.
  if (it->is_number_integer()) {
    auto v = it->get<int64_t>();
    if (v < INT32_MIN || v > INT32_MAX) return fallback;
    return static_cast<int32_t>(v);
  }
  if (it->is_number_unsigned()) {
    auto v = it->get<uint64_t>();
    return v > static_cast<uint64_t>(INT32_MAX) ? fallback : static_cast<int32_t>(v);
  }
  double d = it->get<double>();
  // Negated so that a NaN, failing both comparisons, also gives the fallback.
  if (!(d >= INT32_MIN && d <= INT32_MAX)) return fallback;
  // Truncates toward zero: 12.9 gives 12.
  return static_cast<int32_t>(d);
}

bool JsonBool(const Json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  // The string "true" or the number 1 gives the fallback.
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

namespace {

// Length of the valid UTF-8 sequence starting at s[i], or 0 when it is not one.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  unsigned char c = byte(i);
  // 0xC2 to 0xDF lead two bytes, 0xE0 to 0xEF three, 0xF0 and up four; 0x80 to 0xC1 give 0.
  size_t n = c >= 0xF0 ? 4 : c >= 0xE0 ? 3 : c >= 0xC2 ? 2 : 0;
  // The size test catches a sequence cut off at the end of the text.
  if (n == 0 || c > 0xF4 || i + n > s.size()) return 0;
  for (size_t k = 1; k < n; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
  }
  // Some invalid code points still fit the general pattern; the second byte's range rules them
  // out.
  unsigned char d = byte(i + 1);
  if (c == 0xE0 && d < 0xA0) return 0;  // overlong
  if (c == 0xED && d > 0x9F) return 0;  // surrogate
  if (c == 0xF0 && d < 0x90) return 0;  // overlong
  if (c == 0xF4 && d > 0x8F) return 0;  // beyond U+10FFFF
  return n;
}

// A JSON string: quotes, backslashes and control characters escaped, valid UTF-8 copied as it is,
// anything else replaced by U+FFFD. Copies plain runs whole: replies carry whole documents.
void AppendJsonString(std::string& out, std::string_view s) {
  out += '"';
  // run marks the first byte not yet copied; plain runs go out in one append.
  size_t run = 0;
  for (size_t i = 0; i < s.size();) {
    unsigned char c = static_cast<unsigned char>(s[i]);
    if (c >= 0x20 && c < 0x80 && c != '"' && c != '\\') {
      ++i;
      continue;
    }
    out.append(s.data() + run, i - run);
    if (c >= 0x80) {
      size_t n = Utf8SequenceLength(s, i);
      // Only the bad byte is replaced, so the bytes C3 41 give the replacement character then "A".
      if (n == 0) {
        out += "\xEF\xBF\xBD";
        i += 1;
      } else {
        out.append(s.data() + i, n);
        i += n;
      }
    } else {
      switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        case '\b': out += "\\b"; break;
        case '\f': out += "\\f"; break;
        default: {
          static const char kHex[] = "0123456789abcdef";
          out += "\\u00";
          out += kHex[c >> 4];
          out += kHex[c & 15];
        }
      }
      i += 1;
    }
    run = i;
  }
  out.append(s.data() + run, s.size() - run);
  out += '"';
}

// Keys are escaped like values, so invalid UTF-8 in a key is replaced too.
void AppendJson(std::string& out, const Json& value) {
  switch (value.type()) {
    case Json::value_t::object: {
      out += '{';
      bool first = true;
      for (auto it = value.begin(); it != value.end(); ++it) {
        if (!first) out += ',';
        first = false;
        AppendJsonString(out, it.key());
        out += ':';
        AppendJson(out, it.value());
      }
      out += '}';
      break;
    }
    case Json::value_t::array: {
      out += '[';
      bool first = true;
      for (const auto& item : value) {
        if (!first) out += ',';
        first = false;
        AppendJson(out, item);
      }
      out += ']';
      break;
    }
    case Json::value_t::string:
      AppendJsonString(out, value.get_ref<const std::string&>());
      break;
    default:
      out += value.dump();  // numbers, booleans, null: the library's own number text
  }
}

}  // namespace

// The library's own dump throws on invalid UTF-8 by default; this writer replaces it instead.
std::string DumpJson(const Json& value) {
  // Replies are built by this program, so their depth is small; recursion is fine here.
  std::string out;
  AppendJson(out, value);
  return out;
}

ApiReply SendJson(const std::string& text, int status) {
  ApiReply reply;
  reply.status = status;
  reply.contentType = "application/json; charset=utf-8";
  reply.body = text;
  // The server thread drops this Connection header and closes the connection itself.
  reply.headers = {{"Connection", "close"}, {"Cache-Control", "no-cache"}};
  return reply;
}

ApiReply SendJson(const Json& value, int status) { return SendJson(DumpJson(value), status); }

ApiReply ErrorReply(std::string_view message, int status) {
  Json body = Json::object();
  body["ok"] = false;
  body["error"] = std::string(message);
  return SendJson(body, status);
}

ApiReply OkReply() { return SendJson(OkObject(), 200); }

ApiReply BadBodyReply() { return ErrorReply("Please check the entered details and try again.", 400); }

// ordered_json keeps insertion order, which keeps "ok" first.
Json OkObject() {
  Json body = Json::object();
  body["ok"] = true;
  return body;
}

ApiReply ServeFile(const std::filesystem::path& path, std::string_view contentType) {
  ApiReply reply;
  std::error_code ec;
  // The error_code form does not throw; a missing path or a directory gives the 404.
  if (!std::filesystem::is_regular_file(path, ec)) {
    reply.status = 404;
    reply.contentType = "text/plain";
    reply.body = "Not found";
    return reply;
  }
  std::ifstream in(path, std::ios::binary);
  std::ostringstream bytes;
  bytes << in.rdbuf();
  reply.status = 200;
  reply.contentType = std::string(contentType);
  reply.body = bytes.str();
  reply.headers = {{"Connection", "close"},
                   {"Cache-Control", contentType.starts_with("font/") ? "public, max-age=86400" : "no-cache"}};
  return reply;
}

std::string ApiRequest::Param(const std::string& name, const std::string& fallback) const {
  auto it = params.find(name);
  // A parameter present but empty returns the empty string, not the fallback.
  return it == params.end() ? fallback : it->second;
}

}  // namespace rmd
