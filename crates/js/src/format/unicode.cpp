/*
 * Classifies code points and changes their case, answering ASCII by range tests and passing the
 * rest to ICU. The single-character upper and lower share one helper for non-ASCII input, which
 * goes through UTF-16 and back to code points. The text overload decodes UTF-8, lower-cases one
 * character at a time and encodes the result again.
 */
#include "format/unicode.hpp"

#include <unicode/uchar.h>
#include <unicode/ustring.h>
#include <unicode/utf16.h>

#include "quarn_platform/utf8.hpp"

namespace quarn_js::format::unicode {

namespace {

bool ascii_letter(char32_t c) {
  return (c >= U'a' && c <= U'z') || (c >= U'A' && c <= U'Z');
}

using Mapper = int32_t (*)(UChar*, int32_t, const UChar*, int32_t, const char*, UErrorCode*);

std::u32string map(char32_t c, Mapper mapper) {
  // Surrogates and values past U+10FFFF cannot be encoded as UTF-16 text, so they come back
  // unchanged without reaching ICU.
  if (!quarn_platform::utf8::is_scalar(c)) return std::u32string(1, c);
  UChar src[2];
  int32_t src_len = 0;
  UBool error = false;
  U16_APPEND(src, src_len, 2, static_cast<UChar32>(c), error);
  // The longest full mapping of one character is three characters.
  UChar dest[16];
  UErrorCode status = U_ZERO_ERROR;
  const int32_t n = mapper(dest, 16, src, src_len, "", &status);
  if (error || U_FAILURE(status)) return std::u32string(1, c);
  std::u32string out;
  for (int32_t i = 0; i < n;) {
    UChar32 cp;
    U16_NEXT(dest, i, n, cp);
    out.push_back(static_cast<char32_t>(cp));
  }
  return out;
}

}  // namespace

bool alphabetic(char32_t c) {
  // No code point from U+0080 to U+00A9 is alphabetic, so the ASCII test settles that range too.
  if (c < 0xAA) return ascii_letter(c);
  return c <= 0x10FFFF && u_hasBinaryProperty(static_cast<UChar32>(c), UCHAR_ALPHABETIC);
}

bool alphanumeric(char32_t c) {
  if (c < 0x80) return ascii_letter(c) || (c >= U'0' && c <= U'9');
  if (alphabetic(c)) return true;
  return c <= 0x10FFFF &&
         (U_GET_GC_MASK(static_cast<UChar32>(c)) & (U_GC_ND_MASK | U_GC_NL_MASK | U_GC_NO_MASK)) != 0;
}

std::u32string upper(char32_t c) {
  if (c < 0x80) return std::u32string(1, (c >= U'a' && c <= U'z') ? c - U'a' + U'A' : c);
  return map(c, u_strToUpper);
}

std::u32string lower(char32_t c) {
  if (c < 0x80) return std::u32string(1, (c >= U'A' && c <= U'Z') ? c - U'A' + U'a' : c);
  return map(c, u_strToLower);
}

std::string lower(std::string_view text) {
  std::string out;
  // next_lossy moves i forward. Each character is mapped alone, so a capital sigma ending a word
  // gives the ordinary small sigma.
  for (std::size_t i = 0; i < text.size();) {
    for (char32_t m : lower(quarn_platform::utf8::next_lossy(text, i))) quarn_platform::utf8::append(out, m);
  }
  return out;
}

}  // namespace quarn_js::format::unicode
