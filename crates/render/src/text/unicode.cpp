/*
 * Converts between UTF-8 and code points and classifies characters for the text code. White space,
 * letters, numbers and lowercase mappings come from ICU's Unicode data. The tests on whole strings
 * go through any_char, which stops at the first character that decides the answer.
 */
#include "text/unicode.hpp"
#include "quarn_platform/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace quarn_render::text::unicode {

std::vector<char32_t> decode(std::string_view s) {
  const std::u32string chars = quarn_platform::utf8::decode_lossy(s);
  return {chars.begin(), chars.end()};
}

void append_utf8(std::string& out, char32_t c) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(c));
}

std::string encode(const std::vector<char32_t>& chars) {
  std::string out;
  out.reserve(chars.size());
  for (char32_t c : chars) append_utf8(out, c);
  return out;
}

bool is_white_space(char32_t c) { return u_isUWhiteSpace(static_cast<UChar32>(c)); }
bool is_alphabetic(char32_t c) { return u_isUAlphabetic(static_cast<UChar32>(c)); }
bool is_numeric(char32_t c) {
  return u_getIntPropertyValue(static_cast<UChar32>(c), UCHAR_NUMERIC_TYPE) != U_NT_NONE;
}
bool is_alphanumeric(char32_t c) { return is_alphabetic(c) || is_numeric(c); }

// The root locale keeps the result independent of the user's language. The string is UTF-16, so
// the index advances by two units for characters above U+FFFF.
void append_lower(std::vector<char32_t>& out, char32_t c) {
  icu::UnicodeString s(static_cast<UChar32>(c));
  s.toLower(icu::Locale::getRoot());
  for (int32_t i = 0; i < s.length();) {
    const UChar32 ch = s.char32At(i);
    out.push_back(static_cast<char32_t>(ch));
    i += U16_LENGTH(ch);
  }
}

bool has_printable(std::string_view text) {
  return any_char(text, [](char32_t c) { return is_printable(c); });
}

// Empty text is blank, since no character fails the test. ASCII is decided directly, without a
// call to ICU.
bool is_blank(std::string_view text) {
  return !any_char(text, [](char32_t c) {
    if (c < 0x80) return !(c == U' ' || (c >= U'\t' && c <= U'\r'));
    return !is_white_space(c);
  });
}

bool has_rtl(std::string_view text) {
  return any_char(text, [](char32_t c) { return is_rtl(c); });
}

}  // namespace quarn_render::text::unicode
