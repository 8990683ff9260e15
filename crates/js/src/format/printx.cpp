/*
 * Fits a value into a mask. Both are decoded to whole characters, then the mask is walked once
 * while a position in the value only moves forward. Value characters that a placeholder skips are
 * lost: "(999) 999-9999" makes "(555) 123-4567" of "555.123-4567".
 */
#include "quarn_js/format/printx.hpp"

#include "format/unicode.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_js::format {

namespace {

namespace utf8 = quarn_platform::utf8;

enum class Case { Unchanged, Upper, Lower };

bool ascii_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

}  // namespace

std::string printx(std::string_view mask, std::string_view value) {
  const std::u32string chars = utf8::decode_lossy(value);
  const std::u32string placeholders = utf8::decode_lossy(mask);
  std::size_t at = 0;
  Case mode = Case::Unchanged;
  std::string out;

  // The case mode applies to value characters only; literals of the mask bypass this. The mapping
  // is looped over because it can give several characters for one.
  auto write = [&](char32_t c) {
    if (mode == Case::Unchanged) {
      utf8::append(out, c);
      return;
    }
    for (char32_t m : mode == Case::Upper ? unicode::upper(c) : unicode::lower(c)) utf8::append(out, m);
  };
  // Skips to the next value character of the class, writes it and moves
  // past it; at the end when there is none.
  auto next_of = [&](auto fits) {
    while (at < chars.size() && !fits(chars[at])) ++at;
    if (at < chars.size()) write(chars[at++]);
  };

  for (std::size_t k = 0; k < placeholders.size(); ++k) {
    const char32_t m = placeholders[k];
    switch (m) {
      case U'?':
        // With the value used up, placeholders write nothing while the mask's literals still
        // appear.
        if (at < chars.size()) write(chars[at++]);
        break;
      case U'9':
        next_of(ascii_digit);
        break;
      case U'A':
        next_of(unicode::alphabetic);
        break;
      case U'X':
        next_of(unicode::alphanumeric);
        break;
      case U'*':
        while (at < chars.size()) write(chars[at++]);
        break;
      case U'>':
        mode = Case::Upper;
        break;
      case U'<':
        mode = Case::Lower;
        break;
      case U'=':
        mode = Case::Unchanged;
        break;
      case U'\\':
        // A backslash at the very end has nothing to escape and is written itself.
        if (k + 1 < placeholders.size()) ++k;
        utf8::append(out, placeholders[k]);
        break;
      default:
        utf8::append(out, m);
    }
  }
  return out;
}

}  // namespace quarn_js::format
