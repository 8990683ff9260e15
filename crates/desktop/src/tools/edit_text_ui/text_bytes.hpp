#pragma once
// Byte offsets into the editor's UTF-8 text: where characters begin, how
// many there are, and a look colour as the toolkit's opaque colour.

#include <algorithm>
#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string_view>

#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::tools::edit_text_ui::bytes {

inline bool is_continuation(char c) { return (static_cast<unsigned char>(c) & 0xC0) == 0x80; }

// Whether `i` is the start of a character or the end of the text.
inline bool boundary(std::string_view s, std::size_t i) {
  return i <= s.size() && (i == s.size() || !is_continuation(s[i]));
}

inline std::size_t char_count(std::string_view s) {
  std::size_t n = 0;
  for (char c : s) n += !is_continuation(c);
  return n;
}

// Each channel clamped to 0..1 (a channel that is not a number is 0).
inline weft_ui::tk::Color32 opaque(const std::array<double, 3>& c) {
  auto ch = [](double v) {
    return static_cast<std::uint8_t>(std::lround(std::clamp(std::isnan(v) ? 0.0 : v, 0.0, 1.0) * 255.0));
  };
  return weft_ui::tk::Color32::rgb(ch(c[0]), ch(c[1]), ch(c[2]));
}

}  // namespace quarn_desktop::tools::edit_text_ui::bytes
