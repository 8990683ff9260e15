/*
 * Turns Arabic, Hebrew or Thai text into positioned glyph clusters with HarfBuzz and fetches the
 * outlines of the glyphs that come out. The free functions first obtain a face, either a shared
 * one built on first use per script or a temporary one built from the caller's bytes, and pass it
 * to shape_with, has or outline_of. Those three accept a null face: has answers false, the others
 * return NoFace. Advances and offsets are divided by the units per em, so a caller scales them by
 * the font size.
 */
#include "quarn_fonts/shaping.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include <hb.h>

#include "quarn_fonts/pdf.hpp"
#include "quarn_fonts/weft.hpp"
#include "sfnt.hpp"
#include "weft_collection.hpp"

namespace quarn_fonts::shaping {

namespace {

// UTF-8 continuation bytes have the form 10xxxxxx, and the end of the text counts as a boundary.
// In the two bytes C3 A9, offsets 0 and 2 pass and offset 1 does not.
bool char_boundary(std::string_view s, std::size_t at) {
  return at >= s.size() || (static_cast<std::uint8_t>(s[at]) & 0xC0) != 0x80;
}

// A face with its shaper data, prepared once and then shared read-only;
// outline drawing goes through the font reader, which is not reentrant.
struct Face {
  // Dereferences the parse result unchecked, so the bytes must already be known to parse;
  // make_face tests that before it constructs one.
  explicit Face(std::span<const std::uint8_t> bytes)
      : program(bytes), font(*sfnt::Font::parse(bytes)), cmap(font.unicode_cmap()) {
    // Read-only mode with no destroy callback makes the blob refer to the caller's bytes instead
    // of copying them, so they must outlive this object.
    blob = hb_blob_create(reinterpret_cast<const char*>(bytes.data()), static_cast<unsigned>(bytes.size()),
                          HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    face = hb_face_create(blob, 0);
    hb_face_make_immutable(face);
    outlines = script::ParsedFont::parse(bytes);
  }
  ~Face() {
    hb_face_destroy(face);
    hb_blob_destroy(blob);
  }
  // The destructor gives up one reference to each HarfBuzz object, so a copy of the raw pointers
  // would release them twice.
  Face(const Face&) = delete;
  Face& operator=(const Face&) = delete;

  std::span<const std::uint8_t> program;
  sfnt::Font font;
  std::optional<sfnt::CmapChoice> cmap;
  hb_blob_t* blob = nullptr;
  hb_face_t* face = nullptr;
  std::optional<script::ParsedFont> outlines;
  // Mutable because outline_of locks it through a pointer to const.
  mutable std::mutex draw_lock;
};

std::unique_ptr<Face> make_face(std::span<const std::uint8_t> bytes) {
  if (!sfnt::Font::parse(bytes)) return nullptr;
  return std::make_unique<Face>(bytes);
}

// Returns the shared face of a script, or null if it has no font or the font does not parse. The
// enum value indexes both arrays and so has to stay below 3. call_once makes concurrent first
// callers wait for one build, and a null result is remembered too, not retried.
const Face* script_face(ShapedScript s) {
  static std::once_flag once[3];
  static std::unique_ptr<Face> faces[3];
  const auto i = static_cast<std::size_t>(s.value());
  std::call_once(once[i], [&] {
    const weft::WeftFont* f = nullptr;
    switch (s.value()) {
      case ShapedScript::Arabic: f = weft::collection::face_for_script("Arab"); break;
      case ShapedScript::Hebrew: f = weft::document_hebrew_font(); break;
      case ShapedScript::Thai: f = weft::document_thai_font(); break;
    }
    if (f) faces[i] = make_face(f->program);
  });
  return faces[i].get();
}

bool has(const Face* face, char32_t ch) {
  if (!face || !face->cmap) return false;
  return face->font.glyph_for_char(*face->cmap, ch) != 0;
}

// Shapes the whole text as one run in the direction given; no bidirectional analysis happens here,
// so mixed text must be split beforehand. Empty text gives an empty list, but only after the face
// check.
std::expected<std::vector<ShapedCluster>, ShapeError> shape_with(const Face* face, std::string_view text, bool rtl,
                                                                 ShapedScript script) {
  if (!face) return std::unexpected(ShapeError::NoFace);
  if (text.empty()) return std::vector<ShapedCluster>{};
  hb_font_t* font = hb_font_create(face->face);
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
  hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  const auto tag = script.tag();
  hb_buffer_set_script(buf, hb_script_from_string(tag.data(), static_cast<int>(tag.size())));
  // Character level keeps an Arabic mark's cluster apart from its base letter's, while the
  // grapheme level used for the others merges them.
  hb_buffer_set_cluster_level(buf, script == ShapedScript::Arabic ? HB_BUFFER_CLUSTER_LEVEL_CHARACTERS
                                                                  : HB_BUFFER_CLUSTER_LEVEL_MONOTONE_GRAPHEMES);
  hb_shape(font, buf, nullptr, 0);

  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  const double upem = face->font.units_per_em() == 0 ? 1.0 : face->font.units_per_em();
  const double scale = 1.0 / upem;

  // Cluster values are byte offsets into the text, and right-to-left output delivers them in
  // descending order. The sorted distinct values show where each cluster ends: with values 0, 2, 6
  // and 8 bytes of text, cluster 2 covers bytes 2 to 6 and cluster 6 runs to the end.
  std::vector<std::uint32_t> values;
  for (unsigned i = 0; i < n; ++i) values.push_back(info[i].cluster);
  std::sort(values.begin(), values.end());
  values.erase(std::unique(values.begin(), values.end()), values.end());

  std::vector<ShapedCluster> out;
  bool missing = false;
  std::uint32_t current = 0;
  for (unsigned i = 0; i < n; ++i) {
    // After shaping, codepoint holds a glyph index, and 0 is the missing glyph. One of them
    // rejects the whole text; the loop breaks instead of returning so that the buffer and font
    // below are still released.
    if (info[i].codepoint == 0) {
      missing = true;
      break;
    }
    if (out.empty() || info[i].cluster != current) {
      current = info[i].cluster;
      const auto k = static_cast<std::size_t>(std::lower_bound(values.begin(), values.end(), current) - values.begin());
      const std::size_t from = current;
      const std::size_t to = k + 1 < values.size() ? values[k + 1] : text.size();
      ShapedCluster c;
      // A range that would cut a character leaves the text empty but keeps the glyphs.
      if (from <= to && to <= text.size() && char_boundary(text, from) && char_boundary(text, to)) {
        c.text = std::string(text.substr(from, to - from));
      }
      c.script = script;
      out.push_back(std::move(c));
    }
    auto& c = out.back();
    // Positions are relative to the start of the cluster. With 1000 units per em, a glyph with
    // offset 20 after one that advances 500 lands at 0.52.
    c.glyphs.push_back({info[i].codepoint, c.advance + pos[i].x_offset * scale, pos[i].y_offset * scale});
    c.advance += pos[i].x_advance * scale;
  }
  hb_buffer_destroy(buf);
  hb_font_destroy(font);
  if (missing) return std::unexpected(ShapeError::MissingGlyph);
  return out;
}

std::expected<script::GlyphOutline, script::GlyphError> outline_of(const Face* face, std::uint32_t glyph) {
  if (!face) return std::unexpected(script::GlyphError::NoFace);
  auto maxp = face->font.table(sfnt::tag("maxp"));
  // The glyph count is the 16-bit value at offset 4 of maxp, so the table needs 6 bytes and valid
  // indexes stop one below the count.
  if (!maxp || maxp->size() < 6 || glyph >= sfnt::u16(*maxp, 4)) {
    return std::unexpected(script::GlyphError::InvalidGlyph);
  }
  const double upem = face->font.units_per_em() == 0 ? 1.0 : face->font.units_per_em();
  const double advance = face->font.advance(glyph).value_or(0) / upem;
  if (!std::isfinite(advance) || advance < 0 || advance > 8) return std::unexpected(script::GlyphError::InvalidGlyph);
  if (!face->outlines) return std::unexpected(script::GlyphError::InvalidGlyph);
  // Held to the end of the function, so that both the probe and the full outline read run under
  // it.
  std::lock_guard lock(face->draw_lock);
  script::Flatten probe;
  probe.point_budget = 0;
  // When the reader draws nothing, the result is an empty outline that still carries its advance,
  // with a box of zero height.
  if (!face->outlines->draw(glyph, probe)) {
    return script::GlyphOutline{{}, advance, {0, 0, advance, 0}};
  }
  return script::bounded_outline(*face->outlines, glyph, advance);
}

}  // namespace

std::string_view ShapedScript::tag() const {
  switch (v_) {
    case Arabic: return "Arab";
    case Hebrew: return "Hebr";
    case Thai: return "Thai";
  }
  // Reached only by a value outside the three cases; Zyyy is the ISO 15924 code for common script.
  return "Zyyy";
}

std::expected<std::vector<ShapedCluster>, ShapeError> shape_script(std::string_view text, bool rtl,
                                                                   ShapedScript script) {
  return shape_with(script_face(script), text, rtl, script);
}
std::expected<std::vector<ShapedCluster>, ShapeError> shape_arabic(std::string_view text, bool rtl) {
  return shape_script(text, rtl, ShapedScript::Arabic);
}
std::expected<std::vector<ShapedCluster>, ShapeError> shape_hebrew(std::string_view text, bool rtl) {
  return shape_script(text, rtl, ShapedScript::Hebrew);
}
std::expected<std::vector<ShapedCluster>, ShapeError> shape_thai(std::string_view text) {
  return shape_script(text, false, ShapedScript::Thai);
}
bool arabic_has(char32_t ch) { return has(script_face(ShapedScript::Arabic), ch); }
bool hebrew_has(char32_t ch) { return has(script_face(ShapedScript::Hebrew), ch); }
bool thai_has(char32_t ch) { return has(script_face(ShapedScript::Thai), ch); }

std::expected<script::GlyphOutline, script::GlyphError> shaped_glyph(ShapedScript script, std::uint32_t glyph) {
  return outline_of(script_face(script), glyph);
}

std::expected<std::vector<ShapedCluster>, ShapeError> shape_in_face(std::span<const std::uint8_t> program,
                                                                    std::string_view text, bool rtl,
                                                                    ShapedScript script) {
  // The face is built and destroyed within the call, so nothing is cached and repeated calls parse
  // the program again.
  auto face = make_face(program);
  return shape_with(face.get(), text, rtl, script);
}

bool face_has(std::span<const std::uint8_t> program, char32_t ch) {
  auto face = make_face(program);
  return has(face.get(), ch);
}

std::expected<script::GlyphOutline, script::GlyphError> glyph_of_face(std::span<const std::uint8_t> program,
                                                                      std::uint32_t glyph) {
  auto face = make_face(program);
  return outline_of(face.get(), glyph);
}

}  // namespace quarn_fonts::shaping
