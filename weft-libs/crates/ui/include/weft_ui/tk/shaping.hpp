#pragma once
// Shaped text for scripts the font atlas cannot draw by code point: the row
// is put into visual order by the Unicode bidirectional algorithm (ICU),
// split by the first face of a fallback chain that has each character, and
// every run is shaped by HarfBuzz. Glyphs are rasterised by FreeType.

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string_view>
#include <vector>

namespace weft_ui::tk {

struct ShapedGlyph {
  int face = 0;
  std::uint32_t glyph = 0;
  float x = 0.0f;  // pen position from the row's left edge, visual order
  float y = 0.0f;  // offset from the baseline, down positive
  std::uint32_t cluster = 0;  // byte offset of the character it draws
};

struct ShapedRow {
  std::vector<ShapedGlyph> glyphs;
  float width = 0.0f;
  float ascent = 0.0f;
  float height = 0.0f;
  bool base_rtl = false;  // the paragraph direction
};

struct GlyphBitmap {
  int width = 0, height = 0;
  int left = 0, top = 0;  // from the pen position to the bitmap's top-left, up positive for top
  std::vector<std::uint8_t> alpha;
};

class TextShaper {
 public:
  // Faces tried in order for each character; unreadable files are skipped.
  explicit TextShaper(const std::vector<std::filesystem::path>& faces);
  ~TextShaper();
  TextShaper(const TextShaper&) = delete;
  TextShaper& operator=(const TextShaper&) = delete;

  // The process's shaper: the interface face, then the system's Noto faces
  // for Arabic, Hebrew and Devanagari.
  static TextShaper& shared();

  std::size_t face_count() const;
  ShapedRow shape(std::string_view utf8, float size) const;
  GlyphBitmap rasterize(int face, std::uint32_t glyph, int pixel_size) const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// True when the text holds characters that need shaping or reordering:
// right-to-left and complex scripts, combining marks.
bool needs_shaping(std::string_view utf8);

}  // namespace weft_ui::tk
