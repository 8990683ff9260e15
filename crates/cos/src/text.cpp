// PDF text strings: from text to string bytes and back.

#include <cstdint>
#include <string>
#include <string_view>

#include "quarn_cos/object.hpp"
#include "quarn_platform/utf16.hpp"
#include "quarn_platform/utf8.hpp"
#include "text.hpp"

namespace quarn_cos {

void append_utf8(std::string& out, char32_t c) {
  quarn_platform::utf8::append(out, static_cast<char32_t>(c));
}

std::string utf8_lossy(std::string_view s) { return quarn_platform::utf8::lossy(s); }

// True when `s` is well-formed UTF-8; `high` tells whether it holds any
// byte past ASCII (plain ASCII reads the same as PDFDocEncoding).
static bool valid_utf8(std::string_view s, bool& high) {
  high = false;
  for (unsigned char c : s)
    if (c >= 0x80) {
      high = true;
      break;
    }
  return quarn_platform::utf8::valid(s);
}

static char32_t pdfdoc(std::uint8_t b) {
  static const char16_t accents[8] = {0x02D8, 0x02C7, 0x02C6, 0x02D9, 0x02DD, 0x02DB, 0x02DA, 0x02DC};
  static const char16_t high[33] = {
      0x2022, 0x2020, 0x2021, 0x2026, 0x2014, 0x2013, 0x0192, 0x2044, 0x2039, 0x203A, 0x2212,
      0x2030, 0x201E, 0x201C, 0x201D, 0x2018, 0x2019, 0x201A, 0x2122, 0xFB01, 0xFB02, 0x0141,
      0x0152, 0x0160, 0x0178, 0x017D, 0x0131, 0x0142, 0x0153, 0x0161, 0x017E, 0xFFFD, 0x20AC};
  if (b >= 0x18 && b <= 0x1F) return accents[b - 0x18];
  if (b >= 0x80 && b <= 0xA0) return high[b - 0x80];
  return b;
}

namespace object {

PdfString PdfString::text(std::string_view utf8) {
  bool plain = true;
  for (unsigned char c : utf8)
    if (!((c >= 0x20 && c <= 0x7E) || c == 9 || c == 10 || c == 13)) {
      plain = false;
      break;
    }
  if (plain) return PdfString{std::string(utf8), false};
  return PdfString{"\xFE\xFF" + quarn_platform::utf16::to_bytes(utf8, quarn_platform::utf16::Order::Big), false};
}

std::string PdfString::to_text() const {
  std::string_view b = bytes;
  std::string out;
  // Both byte orders: writers that store UTF-16LE with its mark (FF FE)
  // are common enough that reading it as PDFDocEncoding would show noise.
  if (const auto order = quarn_platform::utf16::bom(b)) {
    out = quarn_platform::utf16::bytes_to_utf8(b.substr(2), *order);
  } else if (b.size() >= 3 && b.substr(0, 3) == "\xEF\xBB\xBF") {
    out = utf8_lossy(b.substr(3));
  } else {
    bool high = false;
    if (valid_utf8(b, high) && high) {
      out = std::string(b);
    } else {
      out.reserve(b.size());
      for (unsigned char c : b) append_utf8(out, pdfdoc(c));
    }
  }
  std::size_t strip = 0;
  while (out.compare(strip, 3, "\xEF\xBB\xBF") == 0) strip += 3;
  if (strip) out.erase(0, strip);
  return out;
}

}  // namespace object
}  // namespace quarn_cos
