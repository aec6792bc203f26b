// The text helpers every part of the ledger and its documents share: trimming and ASCII upper case.
#pragma once

#include <string>
#include <string_view>

namespace rmd::text {

// Without leading and trailing blanks and control characters (every byte up to the space).
inline std::string_view TrimView(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return text.substr(start, end - start);
}

inline std::string Trim(std::string_view text) { return std::string(TrimView(text)); }

// Upper-cases ASCII letters only; other bytes (UTF-8 included) pass unchanged.
inline std::string UpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return out;
}

}  // namespace rmd::text
