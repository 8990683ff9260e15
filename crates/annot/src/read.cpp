#include "read.hpp"

#include <cstdint>

#include "quarn_platform/utf8.hpp"

namespace quarn_annot::read {

std::string lossy_utf8(std::string_view bytes) {
  std::string out;
  out.reserve(bytes.size());
  std::size_t i = 0;
  const std::size_t n = bytes.size();
  auto at = [&](std::size_t k) { return static_cast<std::uint8_t>(bytes[k]); };
  while (i < n) {
    std::uint8_t b = at(i);
    if (b < 0x80) {
      out += static_cast<char>(b);
      ++i;
      continue;
    }
    std::size_t len = 0;
    char32_t cp = 0;
    char32_t min = 0;
    if (b >= 0xC2 && b <= 0xDF) {
      len = 2, cp = b & 0x1F, min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      len = 3, cp = b & 0x0F, min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      len = 4, cp = b & 0x07, min = 0x10000;
    }
    // One replacement per maximal invalid prefix, as the usual decoders do.
    std::size_t k = 1;
    bool ok = len != 0;
    for (; ok && k < len; ++k) {
      if (i + k >= n || (at(i + k) & 0xC0) != 0x80) {
        ok = false;
        break;
      }
      cp = (cp << 6) | (at(i + k) & 0x3F);
      // Reject overlong forms, surrogates and values past U+10FFFF as early
      // as their second byte shows them.
      if (k == 1) {
        char32_t top = cp << (6 * (len - 2));
        if (top < min || top > 0x10FFFF || (top >= 0xD800 && top <= 0xDFFF)) {
          ok = false;
          break;
        }
      }
    }
    if (ok) {
      quarn_platform::utf8::append(out, cp);
      i += len;
    } else {
      out += "\xEF\xBF\xBD";
      i += k == 0 ? 1 : k;
    }
  }
  return out;
}

quarn_cos::object::ObjectPtr value(const quarn_cos::document::Document& document,
                                   const quarn_cos::object::Dict& dict, std::string_view key) {
  const auto* v = dict.get(key);
  if (!v) return quarn_cos::object::null_ptr();
  return document.resolve(*v);
}

}  // namespace quarn_annot::read
