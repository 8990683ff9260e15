/*
 * Turns characters into polygons measured in ems, one glyph at a time or as a whole line of text.
 * ParsedFont pairs our sfnt reader, which finds glyphs and advances, with a FreeType face, which
 * walks the outline and calls the Flatten pen. The pen scales, slants and shifts each point,
 * breaks curves into straight pieces and collects closed contours in finished. Its point budget
 * covers all glyphs drawn with the same pen, and running out only sets overflow, so the caller
 * must check that flag before using the contours.
 */
#include "quarn_fonts/script.hpp"

#include <algorithm>
#include <cmath>

#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H

#include "builtin_data.hpp"
#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/weft.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"
#include "sfnt.hpp"

namespace quarn_fonts::script {

const std::span<const std::uint8_t> INTER_REGULAR = builtin::inter_regular();

// ---- The pen ----

Point Flatten::transform(double x, double y) const {
  // The slant shifts x in proportion to height. With scale 0.001 and slant 0.21, a point at y 700
  // moves right by 0.147, while points on the baseline stay where they are.
  return {x * scale + x_offset + slant * y * scale, y * scale};
}

void Flatten::add(Point p) {
  // points_used counts across contours, because close does not reset it.
  if (points_used >= point_budget) {
    overflow = true;
    return;
  }
  ++points_used;
  current.push_back(p);
}

// A contour with no points yet starts at the pen's origin on the baseline.
Point Flatten::start() const { return current.empty() ? Point{x_offset, 0} : current.back(); }

void Flatten::move_to(float x, float y) {
  close();
  add(transform(x, y));
}

void Flatten::line_to(float x, float y) { add(transform(x, y)); }

void Flatten::quad_to(float cx, float cy, float x, float y) {
  // Skips the arithmetic when nothing more can be stored. A curve that begins within the budget
  // can still run out halfway, and then add sets overflow.
  if (points_used >= point_budget) {
    overflow = true;
    return;
  }
  const Point p0 = start(), p1 = transform(cx, cy), p2 = transform(x, y);
  // Eight equal steps of t make eight segments. The start point is already stored, so i begins at
  // 1; at i = 8, t is 1 and u is 0, which gives the curve's end point.
  for (int i = 1; i <= 8; ++i) {
    const double t = i / 8.0, u = 1 - t;
    add({u * u * p0.first + 2 * u * t * p1.first + t * t * p2.first,
         u * u * p0.second + 2 * u * t * p1.second + t * t * p2.second});
  }
}

void Flatten::curve_to(float c1x, float c1y, float c2x, float c2y, float x, float y) {
  if (points_used >= point_budget) {
    overflow = true;
    return;
  }
  const Point p0 = start(), p1 = transform(c1x, c1y), p2 = transform(c2x, c2y), p3 = transform(x, y);
  for (int i = 1; i <= 8; ++i) {
    const double t = i / 8.0, u = 1 - t;
    // The four Bernstein weights add up to 1 for each t; at t = 0.5 they are 0.125, 0.375, 0.375
    // and 0.125.
    const double a = u * u * u, b = 3 * u * u * t, c = 3 * u * t * t, d = t * t * t;
    add({a * p0.first + b * p1.first + c * p2.first + d * p3.first,
         a * p0.second + b * p1.second + c * p2.second + d * p3.second});
  }
}

void Flatten::close() {
  // Outline readers close a contour with a segment back to its start; the
  // polygon is implicitly closed, so that point is not kept twice.
  if (current.size() > 1 && current.back() == current.front()) current.pop_back();
  // Fewer than three points enclose no area and are dropped. The clear that follows puts the
  // moved-from vector back into a known empty state.
  if (current.size() >= 3) finished.push_back(std::move(current));
  current.clear();
}

std::array<double, 4> ScriptOutline::bounds() const {
  // Starting from the advance, ascent and descent means the box never shrinks below the line's
  // own, even without contours. Points outside it widen it, and NaN coordinates are passed over.
  std::array<double, 4> b{0, descent, advance, ascent};
  for (const auto& c : contours) {
    for (const auto& [x, y] : c) {
      if (!std::isnan(x)) {
        b[0] = std::min(b[0], x);
        b[2] = std::max(b[2], x);
      }
      if (!std::isnan(y)) {
        b[1] = std::min(b[1], y);
        b[3] = std::max(b[3], y);
      }
    }
  }
  return b;
}

// ---- Parsed fonts ----

struct ParsedFont::Impl {
  // Only a view. FreeType's memory face does not copy the data either, so the program bytes must
  // outlive the ParsedFont.
  std::span<const std::uint8_t> bytes;
  sfnt::Font font;
  std::optional<sfnt::CmapChoice> cmap;
  FT_Library lib = nullptr;
  FT_Face face = nullptr;

  ~Impl() {
    // The face belongs to the library, so it is released first.
    if (face) FT_Done_Face(face);
    if (lib) FT_Done_FreeType(lib);
  }
};

ParsedFont::ParsedFont(std::unique_ptr<Impl> impl) : impl_(std::move(impl)) {}
ParsedFont::~ParsedFont() = default;
ParsedFont::ParsedFont(ParsedFont&&) noexcept = default;
ParsedFont& ParsedFont::operator=(ParsedFont&&) noexcept = default;

std::optional<ParsedFont> ParsedFont::parse(std::span<const std::uint8_t> program) {
  auto font = sfnt::Font::parse(program);
  if (!font) return std::nullopt;
  // Both handles are still null when the temporary Impl is copied, so its destructor releases
  // nothing. FreeType is opened only in the final object, whose destructor also cleans up on the
  // failure returns below.
  auto impl = std::make_unique<Impl>(Impl{program, *font, font->unicode_cmap(), nullptr, nullptr});
  if (FT_Init_FreeType(&impl->lib) != 0) return std::nullopt;
  if (FT_New_Memory_Face(impl->lib, program.data(), static_cast<FT_Long>(program.size()), 0, &impl->face) != 0) {
    return std::nullopt;
  }
  return ParsedFont(std::move(impl));
}

std::uint16_t ParsedFont::units_per_em() const { return impl_->font.units_per_em(); }
double ParsedFont::scale() const {
  const auto upem = units_per_em();
  // A missing or short head table reads as 0 units, and 1.0 then avoids a division by zero. A font
  // with 1000 units gives 0.001.
  return upem == 0 ? 1.0 : 1.0 / upem;
}
std::uint32_t ParsedFont::glyph_count() const { return impl_->font.glyph_count(); }
std::optional<std::uint16_t> ParsedFont::advance(std::uint32_t glyph) const { return impl_->font.advance(glyph); }
bool ParsedFont::has_unicode_cmap() const { return impl_->cmap.has_value(); }
std::uint32_t ParsedFont::glyph_for(char32_t ch) const {
  return impl_->cmap ? impl_->font.glyph_for_char(*impl_->cmap, ch) : 0;
}
std::span<const std::uint8_t> ParsedFont::program() const { return impl_->bytes; }

namespace {

int ft_move(const FT_Vector* to, void* user) {
  static_cast<Flatten*>(user)->move_to(static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}
int ft_line(const FT_Vector* to, void* user) {
  static_cast<Flatten*>(user)->line_to(static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}
int ft_conic(const FT_Vector* c, const FT_Vector* to, void* user) {
  static_cast<Flatten*>(user)->quad_to(static_cast<float>(c->x), static_cast<float>(c->y),
                                       static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}
int ft_cubic(const FT_Vector* c1, const FT_Vector* c2, const FT_Vector* to, void* user) {
  static_cast<Flatten*>(user)->curve_to(static_cast<float>(c1->x), static_cast<float>(c1->y),
                                        static_cast<float>(c2->x), static_cast<float>(c2->y),
                                        static_cast<float>(to->x), static_cast<float>(to->y));
  return 0;
}

}  // namespace

bool ParsedFont::draw(std::uint32_t glyph, Flatten& pen) const {
  // Unscaled loading gives coordinates in font units and needs no size set on the face, which
  // leaves all scaling to the pen.
  if (FT_Load_Glyph(impl_->face, glyph, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING | FT_LOAD_NO_BITMAP) != 0) {
    return false;
  }
  if (impl_->face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) return false;
  // The two zeros are FreeType's shift and delta, so coordinates arrive unchanged. The callbacks
  // return 0 each time, so the walk goes on after the budget is spent.
  FT_Outline_Funcs funcs{ft_move, ft_line, ft_conic, ft_cubic, 0, 0};
  FT_Outline_Decompose(&impl_->face->glyph->outline, &funcs, &pen);
  return true;
}

// ---- Outlines ----

std::expected<GlyphOutline, GlyphError> bounded_outline(const ParsedFont& font, std::uint32_t glyph,
                                                        double advance) {
  Flatten pen;
  pen.scale = font.scale();
  pen.point_budget = 4096;
  if (!font.draw(glyph, pen)) return std::unexpected(GlyphError::InvalidGlyph);
  // FreeType has no callback for the end of a contour. move_to closes the one before it, so the
  // last one has to be closed here.
  pen.close();
  if (pen.overflow || pen.finished.size() > 256) return std::unexpected(GlyphError::TooComplex);
  GlyphOutline out;
  out.advance = advance;
  bool first = true;
  for (const auto& c : pen.finished) {
    for (const auto& [x, y] : c) {
      if (!std::isfinite(x) || !std::isfinite(y)) return std::unexpected(GlyphError::InvalidGlyph);
      if (first) {
        out.bounds = {x, y, x, y};
        first = false;
      } else {
        out.bounds = {std::min(out.bounds[0], x), std::min(out.bounds[1], y), std::max(out.bounds[2], x),
                      std::max(out.bounds[3], y)};
      }
    }
  }
  // A glyph without contours, such as a space, gets a flat box as wide as its advance.
  if (first) out.bounds = {0, 0, advance, 0};
  out.contours = std::move(pen.finished);
  return out;
}

std::expected<GlyphOutline, GlyphError> glyph_in_face(std::span<const std::uint8_t> program, char32_t ch) {
  auto font = ParsedFont::parse(program);
  if (!font) return std::unexpected(GlyphError::InvalidGlyph);
  // The dereference relies on ParsedFont::parse having succeeded on the same bytes. The returned
  // table is a view of program, so it outlives the temporary font.
  auto cmap = sfnt::Font::parse(program)->table(sfnt::tag("cmap"));
  if (!cmap || cmap->size() < 4) return std::unexpected(GlyphError::InvalidGlyph);
  const auto glyph = font->glyph_for(ch);
  if (glyph == 0) return std::unexpected(GlyphError::InvalidGlyph);
  const double advance = font->advance(glyph).value_or(0) * font->scale();
  // The advance is in ems here: 2100 units in a 1000-unit font make 2.1 and are refused. The
  // negated comparison also catches NaN.
  if (!(advance > 0) || !std::isfinite(advance) || advance > 2) return std::unexpected(GlyphError::InvalidGlyph);
  return bounded_outline(*font, glyph, advance);
}

std::expected<GlyphOutline, GlyphError> weft_glyph(const weft::WeftFont& face, char32_t ch) {
  return glyph_in_face(face.program, ch);
}

namespace {

std::optional<double> cap_height(std::span<const std::uint8_t> program) {
  auto font = sfnt::Font::parse(program);
  if (!font) return std::nullopt;
  auto os2 = font->table(sfnt::tag("OS/2"));
  // The cap height is at byte 88 and exists only from version 2 of the table on, hence both
  // checks.
  if (!os2 || os2->size() < 90 || sfnt::u16(*os2, 0) < 2) return std::nullopt;
  const double h = sfnt::s16(*os2, 88);
  return h > 0 ? std::optional<double>(h) : std::nullopt;
}

std::pair<double, double> ascent_descent(std::span<const std::uint8_t> program) {
  auto font = sfnt::Font::parse(program);
  if (!font) return {0, 0};
  auto hhea = font->table(sfnt::tag("hhea"));
  if (!hhea || hhea->size() < 36) return {0, 0};
  return {static_cast<double>(sfnt::s16(*hhea, 4)), static_cast<double>(sfnt::s16(*hhea, 6))};
}

}  // namespace

ScriptOutline script_outline_in(std::span<const std::uint8_t> primary_bytes,
                                std::span<const std::uint8_t> fallback_bytes, std::string_view text) {
  auto chars = pdf::decode_utf8(text);
  if (chars.size() > 256) return {};
  auto primary = ParsedFont::parse(primary_bytes);
  auto fallback = ParsedFont::parse(fallback_bytes);
  if (!primary) return {};
  const double primary_scale = primary->scale();
  double fallback_scale = fallback ? fallback->scale() : 1;
  if (fallback) {
    auto pc = cap_height(primary_bytes), fc = cap_height(fallback_bytes);
    if (pc && fc) {
      // Brings the fallback's capitals to the primary's height. With 700 of 1000 units against
      // 1000 of 2000, the ratio is 0.7 / 0.5 = 1.4, and the fallback scale grows from 0.0005 to
      // 0.0007. The clamp limits what an odd cap height can do.
      const double ratio = (*pc * primary_scale) / (*fc * fallback_scale);
      if (std::isfinite(ratio)) fallback_scale *= std::clamp(ratio, 0.5, 2.0);
    }
  }
  Flatten pen;
  // One pen draws the whole text, so this budget is shared by all its glyphs.
  pen.point_budget = 262144;
  for (auto ch : chars) {
    const ParsedFont* face = nullptr;
    std::uint32_t glyph = 0;
    if (primary->has_unicode_cmap() && (glyph = primary->glyph_for(ch)) != 0) {
      face = &*primary;
      pen.scale = primary_scale;
      pen.slant = 0;
    } else if (fallback && fallback->has_unicode_cmap() && (glyph = fallback->glyph_for(ch)) != 0) {
      face = &*fallback;
      pen.scale = fallback_scale;
      pen.slant = 0.21;
    } else {
      // A character that neither face has leaves no gap, as the offset does not move.
      continue;
    }
    face->draw(glyph, pen);
    pen.close();
    // Stored points were transformed when added, so moving the origin affects only the next glyph.
    // pen.scale is still that of the face just drawn, which its advance needs.
    pen.x_offset += face->advance(glyph).value_or(0) * pen.scale;
  }
  pen.close();
  // A text over the budget gives an empty outline rather than one cut off partway.
  if (pen.overflow) return {};
  auto [asc, desc] = ascent_descent(primary_bytes);
  ScriptOutline out;
  out.contours = std::move(pen.finished);
  out.advance = pen.x_offset;
  out.ascent = asc * primary_scale;
  out.descent = desc * primary_scale;
  return out;
}

ScriptOutline script_outline(std::string_view text) {
  return script_outline_in(builtin::handwriting(), INTER_REGULAR, text);
}

std::optional<char32_t> script_missing(std::string_view text) {
  const auto script = ParsedFont::parse(builtin::handwriting());
  const auto inter = ParsedFont::parse(INTER_REGULAR);
  auto draws = [](const std::optional<ParsedFont>& face, char32_t ch) {
    return face && face->has_unicode_cmap() && face->glyph_for(ch) != 0;
  };
  // The loop has no step of its own; next_lossy moves pos forward.
  for (std::size_t pos = 0; pos < text.size();) {
    const char32_t ch = quarn_platform::utf8::next_lossy(text, pos);
    if (quarn_platform::utf8::is_white_space(ch)) continue;
    if (!draws(script, ch) && !draws(inter, ch)) return ch;
  }
  return std::nullopt;
}

}  // namespace quarn_fonts::script
