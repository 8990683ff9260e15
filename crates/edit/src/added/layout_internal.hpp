#pragma once
// What the layout's two halves share: script ranges, the base direction of a
// paragraph and the item's fonts.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_edit/added/layout.hpp"
#include "quarn_fonts/std14.hpp"

namespace quarn_edit::added::layout::detail {

inline bool in_arabic_range(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x0870 && c <= 0x08FF) ||
         (c >= 0xFB50 && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC);
}
inline bool in_hebrew_range(char32_t c) { return (c >= 0x0591 && c <= 0x05F4) || (c >= 0xFB1D && c <= 0xFB4F); }

// Directional embeddings, overrides, isolates and marks: they steer the
// ordering and are never drawn.
inline bool is_skipped(char32_t c) {
  return (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069) || c == 0x200E || c == 0x200F ||
         c == 0x061C;
}

// Right-to-left when the first strong character outside isolates is R or AL.
bool base_rtl(std::u32string_view text);

quarn_fonts::std14::Std14 standard_font(const AddedText& item);

// The font file's bytes, when the box has one.
inline std::optional<std::span<const std::uint8_t>> font_file(const AddedText& item) {
  if (!item.font) return std::nullopt;
  return std::span<const std::uint8_t>(*item.font);
}

}  // namespace quarn_edit::added::layout::detail
