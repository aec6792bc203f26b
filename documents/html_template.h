// Filling the document templates, and the small text helpers the documents share.
#pragma once

#include <initializer_list>
#include <string>
#include <string_view>

namespace rmd::docs {

struct Slot {
  std::string_view name;
  std::string_view value;
};

// Replaces each {{name}} with the escaped value and each {{&name}} with the value as is (only for
// generated marks and markup assembled from escaped parts). Values are never rescanned, so a
// value holding "{{" stays literal. A placeholder with no slot is a programming error and throws.
std::string FillTemplate(std::string_view tmpl, std::initializer_list<Slot> slots);

// Without blanks and control characters at either end.
std::string Trim(std::string_view text);
// Upper-cases ASCII letters only; other bytes pass unchanged, so UTF-8 stays valid.
std::string UpperAscii(std::string_view text);
// The longest prefix of at most maxBytes bytes that does not end inside a UTF-8 character.
std::string_view Utf8Prefix(std::string_view text, size_t maxBytes);
// The first count characters (UTF-8 code points).
std::string_view FirstChars(std::string_view text, size_t count);
// A number with a fixed count of decimals and a point, whatever the process locale.
std::string FixedPoint(double value, int decimals);

}  // namespace rmd::docs
