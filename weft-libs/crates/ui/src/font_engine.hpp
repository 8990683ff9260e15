#pragma once
// The one adapter over FreeType (rasterising), HarfBuzz (shaping, scripts)
// and ICU (bidirectional order). Nothing else in the toolkit includes them.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "weft_ui/tk/fonts.hpp"

namespace weft_ui::tk::detail {

struct FaceMetrics {
  float ascender = 0.0f;   // in ems, up positive
  float descender = 0.0f;  // in ems, down positive
  float line_gap = 0.0f;
};

struct RunGlyph {
  std::uint32_t glyph = 0;
  float advance = 0.0f, x_offset = 0.0f, y_offset = 0.0f;  // pixels, y up
  std::uint32_t cluster = 0;
};

class FontEngine {
 public:
  FontEngine();
  ~FontEngine();
  FontEngine(const FontEngine&) = delete;
  FontEngine& operator=(const FontEngine&) = delete;

  // Loads a face; none when the bytes hold no such face.
  std::optional<int> load(const FontData& data);
  void clear();
  std::uint32_t glyph_index(int face, char32_t c) const;
  const FaceMetrics& metrics(int face) const;
  // Shapes text[from, to) in one face, direction and script at `em_px`
  // pixels per em; glyphs come in visual order.
  std::vector<RunGlyph> shape(int face, std::string_view text, std::size_t from, std::size_t to, bool rtl,
                              std::uint32_t script, float em_px);
  GlyphBitmap rasterize(int face, std::uint32_t glyph, float em_px);

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// The script of a character as a HarfBuzz tag; 0 for characters common to
// scripts (spaces, digits, punctuation) and combining marks that inherit it.
std::uint32_t script_of(char32_t c);

// The face index inside a collection whose family name contains `family`.
std::optional<int> face_named(const FontData& data, std::string_view family);

struct BidiRun {
  std::size_t from = 0, to = 0;  // bytes of the paragraph text
  bool rtl = false;
};
struct BidiLine {
  bool rtl = false;           // the paragraph direction
  std::vector<BidiRun> runs;  // visual order, left to right
};
// Orders one paragraph (or one row of it) by the Unicode bidirectional
// algorithm. The base direction is `base_rtl` when given, else that of the
// first strong character. An invalid sequence counts as one replacement
// character.
BidiLine bidi_order(std::string_view paragraph, std::optional<bool> base_rtl = std::nullopt);

}  // namespace weft_ui::tk::detail
