/*
 * Turns a font family with bold and italic flags into a standard font name and back, and checks
 * and compares added text and images. The two font functions use the same naming scheme, so a
 * style sent through base_font and then font_style comes back unchanged.
 */
#include "quarn_edit/added/types.hpp"

#include <algorithm>

#include "quarn_platform/utf8.hpp"

namespace quarn_edit::added::types {

bool AddedText::operator==(const AddedText& other) const {
  // Two null fonts match through the first test; two separate font objects match when their
  // contents do.
  bool same_font = font == other.font || (font && other.font && *font == *other.font);
  return same_font && text == other.text && aligns == other.aligns && rect == other.rect &&
         size == other.size && color == other.color && char_spacing == other.char_spacing &&
         bold == other.bold && italic == other.italic && family == other.family && align == other.align;
}

bool AddedImage::crop_valid(const std::array<double, 4>& crop) {
  // The range test is negated so that NaN, which fails both comparisons, is refused too.
  for (double v : crop)
    if (!(v >= 0 && v < 1)) return false;
  // The tolerance lets a crop that adds up to 0.95 in decimal pass.
  return crop[0] + crop[2] <= 0.95 + 1e-9 && crop[1] + crop[3] <= 0.95 + 1e-9;
}

std::string_view base_font(Family family, bool bold, bool italic) {
  static constexpr std::string_view kNames[3][4] = {
      {"Helvetica", "Helvetica-Oblique", "Helvetica-Bold", "Helvetica-BoldOblique"},
      {"Times-Roman", "Times-Italic", "Times-Bold", "Times-BoldItalic"},
      {"Courier", "Courier-Oblique", "Courier-Bold", "Courier-BoldOblique"},
  };
  // A family value past the table falls back to the last row.
  auto f = std::min<std::size_t>(static_cast<std::size_t>(family), 2);
  // Bold adds 2 and italic adds 1, so Times with both reads kNames[1][3], "Times-BoldItalic".
  return kNames[f][(bold ? 2 : 0) + (italic ? 1 : 0)];
}

FontStyle font_style(std::string_view base_font_name) {
  auto name = quarn_platform::utf8::lossy(base_font_name);
  FontStyle style;
  // Counted in characters, so a replaced byte counts as one.
  auto length = quarn_platform::utf8::decode_lossy(name).size();
  if (name.starts_with("Times"))
    style.family = Family::Times;
  else if (length > 6 && name.starts_with("Courier"))
    style.family = Family::Courier;
  style.bold = name.find("Bold") != std::string::npos;
  style.italic = name.find("Italic") != std::string::npos || name.find("Oblique") != std::string::npos;
  return style;
}

}  // namespace quarn_edit::added::types
