// JSON in and out of the API: parsing request bodies, reading keys with defaults, reply envelopes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "api/uapi.h"

namespace rmd {

using Json = nlohmann::ordered_json;

// Blank text gives nothing; a syntax error throws (the dispatcher turns it into a 500);
// a value that is not an object, or one holding a number beyond any usable amount, gives nothing.
std::optional<Json> ParseJsonObject(std::string_view text);

// Reads a key; a missing key or a value of another JSON type yields the fallback.
std::string JsonText(const Json& object, const char* key, const std::string& fallback = "");
double JsonNumber(const Json& object, const char* key, double fallback = 0.0);
int32_t JsonInt(const Json& object, const char* key, int32_t fallback = 0);
bool JsonBool(const Json& object, const char* key, bool fallback = false);

// A JSON reply with the API's headers. Invalid UTF-8 in texts is replaced, never fatal.
ApiReply SendJson(const std::string& text, int status);
ApiReply SendJson(const Json& value, int status = 200);
std::string DumpJson(const Json& value);
// {"ok":false,"error":message}
ApiReply ErrorReply(std::string_view message, int status = 400);
// {"ok":true}
ApiReply OkReply();
// 400 for a body that is missing, blank or not an object.
ApiReply BadBodyReply();
// A JSON object whose first member is "ok": true; add members after it.
Json OkObject();

// Serves a file from disk: 404 "Not found" when missing.
ApiReply ServeFile(const std::filesystem::path& path, std::string_view contentType);

}  // namespace rmd
