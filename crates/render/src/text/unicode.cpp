#include "text/unicode.hpp"
#include "quarn_platform/utf8.hpp"

#include <unicode/uchar.h>
#include <unicode/unistr.h>
#include <unicode/locid.h>

namespace quarn_render::text::unicode {

std::vector<char32_t> decode(std::string_view s) {
  std::vector<char32_t> out;
  out.reserve(s.size());
  std::size_t i = 0;
  const auto n = s.size();
  while (i < n) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    if (b0 < 0x80) {
      out.push_back(b0);
      ++i;
      continue;
    }
    int len = 0;
    char32_t c = 0;
    if ((b0 & 0xE0) == 0xC0) { len = 2; c = b0 & 0x1F; }
    else if ((b0 & 0xF0) == 0xE0) { len = 3; c = b0 & 0x0F; }
    else if ((b0 & 0xF8) == 0xF0) { len = 4; c = b0 & 0x07; }
    bool ok = len > 0 && i + len <= n;
    for (int k = 1; ok && k < len; ++k) {
      const auto b = static_cast<unsigned char>(s[i + k]);
      if ((b & 0xC0) != 0x80) ok = false;
      else c = (c << 6) | (b & 0x3F);
    }
    if (ok) {
      const char32_t min = len == 2 ? 0x80 : len == 3 ? 0x800 : 0x10000;
      if (c < min || c > 0x10FFFF || (c >= 0xD800 && c <= 0xDFFF)) ok = false;
    }
    if (!ok) {
      out.push_back(0xFFFD);
      ++i;
    } else {
      out.push_back(c);
      i += len;
    }
  }
  return out;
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
  for (char32_t c : decode(text))
    if (is_printable(c)) return true;
  return false;
}

bool is_blank(std::string_view text) {
  for (char32_t c : decode(text))
    if (!is_white_space(c)) return false;
  return true;
}

bool has_rtl(std::string_view text) {
  for (char32_t c : decode(text))
    if (is_rtl(c)) return true;
  return false;
}

}  // namespace quarn_render::text::unicode
