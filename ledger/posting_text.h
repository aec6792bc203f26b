// Small text helpers the posting operations share: trimming blanks and ASCII upper case.
#pragma once

#include <string>
#include <string_view>

namespace rmd::posting {

// Removes leading and trailing blanks and control characters (every byte up to the space).
inline std::string TrimText(std::string_view text) {
  size_t start = 0;
  size_t end = text.size();
  while (start < end && static_cast<unsigned char>(text[start]) <= ' ') ++start;
  while (end > start && static_cast<unsigned char>(text[end - 1]) <= ' ') --end;
  return std::string(text.substr(start, end - start));
}

// Upper-cases ASCII letters only; other bytes (UTF-8 included) pass unchanged.
inline std::string UpperText(std::string text) {
  for (char& c : text) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return text;
}

}  // namespace rmd::posting
