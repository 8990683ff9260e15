#pragma once
// Glyphs as flat polygons in em units, for text drawn as filled outlines.

#include <array>
#include <cstdint>
#include <expected>
#include <memory>
#include <optional>
#include <span>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_fonts::weft {
struct WeftFont;
}

namespace quarn_fonts::script {

using Point = std::pair<double, double>;
using Contour = std::vector<Point>;

struct GlyphOutline {
  std::vector<Contour> contours;
  double advance = 0;
  std::array<double, 4> bounds{};  // min x, min y, max x, max y
};

enum class GlyphError : std::uint8_t { NoFace, InvalidGlyph, TooComplex };

struct ScriptOutline {
  std::vector<Contour> contours;
  double advance = 0;
  double ascent = 0;
  double descent = 0;

  // From (0, descent)-(advance, ascent), widened by every point; NaN
  // coordinates are ignored.
  std::array<double, 4> bounds() const;
};

// The pen that receives a glyph's outline commands in font units.
struct Flatten {
  std::vector<Contour> finished;
  Contour current;
  double scale = 1;
  double slant = 0;
  double x_offset = 0;
  std::size_t points_used = 0;
  std::size_t point_budget = 0;
  bool overflow = false;

  void move_to(float x, float y);
  void line_to(float x, float y);
  void quad_to(float cx, float cy, float x, float y);
  void curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y);
  void close();

 private:
  Point transform(double x, double y) const;
  void add(Point p);
  Point start() const;
};

// A font program opened for outline drawing; the bytes must outlive it.
class ParsedFont {
 public:
  static std::optional<ParsedFont> parse(std::span<const std::uint8_t> program);
  ~ParsedFont();
  ParsedFont(ParsedFont&&) noexcept;
  ParsedFont& operator=(ParsedFont&&) noexcept;

  std::uint16_t units_per_em() const;
  double scale() const;  // 1 / units per em (1 when it states 0)
  std::uint32_t glyph_count() const;
  std::optional<std::uint16_t> advance(std::uint32_t glyph) const;
  // The glyph for a character in the chosen Unicode subtable (with the
  // symbol-area retry), or 0.
  std::uint32_t glyph_for(char32_t ch) const;
  bool has_unicode_cmap() const;
  // Draws the glyph's outline into the pen; false when it has none.
  bool draw(std::uint32_t glyph, Flatten& pen) const;
  std::span<const std::uint8_t> program() const;

  struct Impl;

 private:
  explicit ParsedFont(std::unique_ptr<Impl> impl);
  std::unique_ptr<Impl> impl_;
};

// The built-in Inter Regular program, the fallback face of script lines.
extern const std::span<const std::uint8_t> INTER_REGULAR;

std::expected<GlyphOutline, GlyphError> glyph_in_face(std::span<const std::uint8_t> program, char32_t ch);
std::expected<GlyphOutline, GlyphError> weft_glyph(const weft::WeftFont& face, char32_t ch);
std::expected<GlyphOutline, GlyphError> bounded_outline(const ParsedFont& font, std::uint32_t glyph,
                                                        double advance);
// A line in the handwriting face, with glyphs it lacks drawn from Inter
// Regular; empty when it cannot be built.
ScriptOutline script_outline(std::string_view text);
// The same with the two faces given.
ScriptOutline script_outline_in(std::span<const std::uint8_t> primary, std::span<const std::uint8_t> fallback,
                                std::string_view text);

// The first character of `text`, white space aside, that neither the
// handwriting face nor Inter Regular maps to a glyph; none when a script
// line can draw all of it.
std::optional<char32_t> script_missing(std::string_view text);

}  // namespace quarn_fonts::script
