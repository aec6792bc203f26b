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

bool NumberUsable(const Json& value) {
  if (value.is_number_float()) {
    double d = value.get<double>();
    return std::isfinite(d) && std::fabs(d) <= kLargestUsableNumber;
  }
  if (value.is_number_integer()) {
    auto v = value.get<int64_t>();
    return v >= -static_cast<int64_t>(kLargestUsableNumber) && v <= static_cast<int64_t>(kLargestUsableNumber);
  }
  if (value.is_number_unsigned()) return value.get<uint64_t>() <= static_cast<uint64_t>(kLargestUsableNumber);
  return true;
}

// Walks the whole value without recursion: a body may nest millions of levels deep.
bool NumbersUsable(const Json& root) {
  std::vector<const Json*> pending{&root};
  while (!pending.empty()) {
    const Json* value = pending.back();
    pending.pop_back();
    if (!NumberUsable(*value)) return false;
    if (value->is_object() || value->is_array()) {
      for (const auto& item : *value) pending.push_back(&item);
    }
  }
  return true;
}

}  // namespace

std::optional<Json> ParseJsonObject(std::string_view text) {
  size_t start = 0;
  while (start < text.size() && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  size_t end = text.size();
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  if (start == end) return std::nullopt;
  Json value = Json::parse(text.begin(), text.end());
  if (!value.is_object() || !NumbersUsable(value)) return std::nullopt;
  return value;
}

std::string JsonText(const Json& object, const char* key, const std::string& fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_string()) return fallback;
  return it->get<std::string>();
}

double JsonNumber(const Json& object, const char* key, double fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
  return it->get<double>();
}

int32_t JsonInt(const Json& object, const char* key, int32_t fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_number()) return fallback;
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
  if (!(d >= INT32_MIN && d <= INT32_MAX)) return fallback;
  return static_cast<int32_t>(d);
}

bool JsonBool(const Json& object, const char* key, bool fallback) {
  auto it = object.find(key);
  if (it == object.end() || !it->is_boolean()) return fallback;
  return it->get<bool>();
}

std::string DumpJson(const Json& value) {
  return value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
}

ApiReply SendJson(const std::string& text, int status) {
  ApiReply reply;
  reply.status = status;
  reply.contentType = "application/json; charset=utf-8";
  reply.body = text;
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

Json OkObject() {
  Json body = Json::object();
  body["ok"] = true;
  return body;
}

ApiReply ServeFile(const std::filesystem::path& path, std::string_view contentType) {
  ApiReply reply;
  std::error_code ec;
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
  return it == params.end() ? fallback : it->second;
}

}  // namespace rmd
