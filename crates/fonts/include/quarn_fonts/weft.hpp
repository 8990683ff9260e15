#pragma once
// The catalogue of built-in faces.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_fonts::weft {

struct WeftFont {
  std::string_view family;
  std::string_view style;
  std::span<const std::string_view> scripts;  // ISO 15924 tags
  std::span<const std::uint8_t> program;      // a whole TrueType font

  // Family, one space, style.
  std::string name() const;
};

extern const WeftFont INTER_REGULAR_FACE;
extern const WeftFont INTER_SEMIBOLD_FACE;

// The faces offered for other scripts: those covering Japanese, Regular
// styles first.
std::vector<const WeftFont*> document_faces();
const WeftFont* document_japanese_font();
std::vector<const WeftFont*> document_japanese_fonts_for_style(std::string_view style);
std::vector<const WeftFont*> document_latin_fonts(bool bold);
const WeftFont* document_thai_font();
const WeftFont* document_hebrew_font();
std::vector<const WeftFont*> ui_cjk_fonts();
std::vector<const WeftFont*> ui_thai_fonts();

}  // namespace quarn_fonts::weft
