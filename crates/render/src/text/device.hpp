#pragma once
// The drawing target of page text extraction: the page interpreter reports
// every glyph, marked-content boundary and replacement text (ActualText) in
// content order; the device keeps positioned glyphs with their text, applies
// the caller's exclusions and folds replacement-text runs into one glyph.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_geom/matrix.hpp"
#include "quarn_render/text.hpp"

namespace quarn_render::text {

struct CollectedGlyph {
  std::size_t quadrant = 0;  // 0 right, 1 down, 2 left, 3 up (page space, y down)
  double direction[2] = {1, 0};
  TextGlyph glyph;
};

struct ActualTextSpan {
  std::size_t depth = 0;
  std::string text;
  std::vector<CollectedGlyph> glyphs;
};

struct Replaced {
  bool merged = false;
  std::size_t index = 0;
  std::string text;
  std::vector<std::pair<std::string, Rect>> originals;
};

using Matrix = quarn_geom::Matrix;

enum class DrawMode { Fill, Stroke, Clip, Invisible };

// What the interpreter tells about one glyph it draws.
struct GlyphEvent {
  std::optional<std::string> unicode;  // none when the font maps the code to nothing
  bool type3 = false;
  bool vertical = false;   // composite font writing vertically
  double advance = 0;      // glyph units (1000 per em), already resolved by the adapter
  Matrix m{};              // glyph space (1000 units per em) to page space
  Matrix transform{};      // for the debug line only
  Matrix glyph_transform{};
  DrawMode mode = DrawMode::Fill;
  std::string_view font;   // the font's name, for the sentence about glyphs without text
  // The font's own map of codes to text (ToUnicode) gave this glyph what it
  // has: a glyph it gives no text has none on purpose, and is not counted.
  bool text_map = false;
};

// Glyphs of one font drawn outside replacement text whose text the font
// does not give: they are not on the page's text, and the page says so.
struct Unmapped {
  std::string font;
  std::size_t glyphs = 0;
};

// What QUARN_TEXT_DEBUG writes for a glyph that is kept: its kind, its
// text quoted and escaped, and the interpreter's two matrices.
std::string glyph_debug_line(const GlyphEvent& event, std::string_view text);

class TextDevice {
 public:
  TextDevice(TextFilter filter, std::array<double, 4> page_box);

  void begin_marked_content(std::string_view tag, std::optional<std::int32_t> mcid);
  void end_marked_content();
  void actual_text(std::string_view bytes);
  void draw_glyph(const GlyphEvent& event);
  void end_actual_text();

  std::vector<CollectedGlyph> glyphs;
  std::vector<Replaced> replaced;
  bool mixed_span = false;
  // By font, in the order first met; at most kUnmappedFonts fonts are
  // named, and one entry without a name counts the glyphs of the others.
  static constexpr std::size_t kUnmappedFonts = 8;
  std::vector<Unmapped> unmapped;

 private:
  void count_unmapped(std::string_view font);
  std::optional<std::size_t> skip_depth_;
  std::optional<ActualTextSpan> span_;
  TextFilter filter_;
  std::size_t depth_ = 0;
  std::array<double, 4> page_box_;
  bool span_excluded_ = false;
  bool span_offpage_ = false;
};

// "text in font F was skipped: 12 glyphs map to no characters", one for
// each font of `unmapped`.
std::vector<std::string> unmapped_notes(const std::vector<Unmapped>& unmapped);

// Folds a run of glyphs on one line into one glyph carrying `text`; nothing
// when the glyphs do not run in one direction on one line.
std::optional<CollectedGlyph> merge(const std::vector<CollectedGlyph>& run, std::string text);

// Decodes the raw bytes of a PDF text string (UTF-16 with BOM in either
// order, UTF-8 with BOM, UTF-8, else PDFDocEncoding).
std::string pdf_string_text(std::string_view bytes);

}  // namespace quarn_render::text
