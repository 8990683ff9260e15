#pragma once
// The character classes the search-pattern matchers share. Only characters
// from U+00AA up reach ICU, so plain ASCII text is classified without it.

#include <cstddef>
#include <string_view>

namespace quarn_redact::patterns::chars {

inline bool is_digit(char32_t c) {
  return c >= U'0' && c <= U'9';
}

inline bool is_ascii_letter(char32_t c) {
  return (c >= U'A' && c <= U'Z') || (c >= U'a' && c <= U'z');
}

// Unicode Alphabetic property.
bool alphabetic(char32_t c);

// An ASCII letter, or an Alphabetic character from U+00AA up.
inline bool is_letter(char32_t c) {
  return is_ascii_letter(c) || (c >= 0xAA && alphabetic(c));
}

// Past ASCII: an Alphabetic character from U+00AA up, or a numeric one
// (Nd, Nl, No) from U+00B2 up.
bool non_ascii_alnum(char32_t c);

// A digit, a letter, or a numeric character from U+00B2 up. Every matcher
// asks this at nearly every position, so ASCII is answered here.
inline bool is_alnum(char32_t c) {
  return c < 0x80 ? is_digit(c) || is_ascii_letter(c) : non_ascii_alnum(c);
}

// The character at `i`, or none (0) past the end; a NUL in the text belongs
// to no class the matchers test for, so it reads the same as the end.
inline char32_t at(std::u32string_view text, std::size_t i) {
  return i < text.size() ? text[i] : 0;
}

}  // namespace quarn_redact::patterns::chars
