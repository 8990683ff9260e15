#pragma once
// Built-in metrics of the 14 standard fonts.

#include <array>
#include <cstdint>
#include <string_view>

namespace quarn_fonts::std14_metrics {

extern const std::array<std::string_view, 14> BASE_FONTS;
// Advance widths in thousandths of the font size, by byte code: WinAnsi
// codes for the Latin fonts, the built-in encodings for Symbol and
// ZapfDingbats; 0 where a code has no glyph.
extern const std::array<std::array<std::uint16_t, 256>, 14> WIDTHS;

}  // namespace quarn_fonts::std14_metrics
