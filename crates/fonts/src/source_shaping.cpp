/*
 * Shapes one row of text, possibly of mixed direction, with a font program supplied by the caller.
 * ICU splits the row into visual runs, HarfBuzz shapes each one, and the glyphs are laid along a
 * single pen measured in ems. A row either shapes completely or fails with a message, so no
 * partial result is returned. required() is a separate test a caller can use to learn whether a
 * text contains characters from the ranges that call for this.
 */
#include "quarn_fonts/source_shaping.hpp"

#include <algorithm>
#include <cmath>
#include <memory>

#include <hb.h>
#include <unicode/ubidi.h>

#include "quarn_fonts/pdf.hpp"
#include "quarn_platform/utf8.hpp"
#include "sfnt.hpp"

namespace quarn_fonts::source_shaping {

namespace {

std::unexpected<FontError> fail(std::string text) { return std::unexpected(FontError(std::move(text))); }

// Covers combining marks, the blocks from Hebrew through Tibetan, Khmer, and the joiners and
// directional controls. The controls are included because they affect joining or order without
// being visible themselves.
bool in_required_range(char32_t c) {
  return (c >= 0x0300 && c <= 0x036F) || (c >= 0x0590 && c <= 0x0FFF) || (c >= 0x1780 && c <= 0x17FF) ||
         (c >= 0x200C && c <= 0x200F) || (c >= 0x202A && c <= 0x202E) || (c >= 0x2066 && c <= 0x2069);
}

// A narrower set than in_required_range: Hebrew and the combining marks are left out, so shape()
// takes them from a font without GSUB.
bool needs_substitution(char32_t c) {
  return (c >= 0x0600 && c <= 0x06FF) || (c >= 0x0750 && c <= 0x077F) || (c >= 0x08A0 && c <= 0x0FFF) ||
         (c >= 0x1780 && c <= 0x17FF);
}

bool char_boundary(std::string_view s, std::size_t at) {
  return at >= s.size() || (static_cast<std::uint8_t>(s[at]) & 0xC0) != 0x80;
}

// One deleter overloaded for the four HarfBuzz types, so that every early return in shape()
// releases what was created.
struct HbDeleter {
  void operator()(hb_blob_t* p) const { hb_blob_destroy(p); }
  void operator()(hb_face_t* p) const { hb_face_destroy(p); }
  void operator()(hb_font_t* p) const { hb_font_destroy(p); }
  void operator()(hb_buffer_t* p) const { hb_buffer_destroy(p); }
};
template <typename T>
using HbPtr = std::unique_ptr<T, HbDeleter>;

struct BidiDeleter {
  void operator()(UBiDi* p) const { ubidi_close(p); }
};

}  // namespace

bool required(std::string_view text) {
  for (auto c : pdf::decode_utf8(text)) {
    if (in_required_range(c)) return true;
  }
  return false;
}

std::expected<ShapedRun, FontError> shape(std::span<const std::uint8_t> program, std::string_view row) {
  // The limit counts bytes, not characters. Line breaks are refused because the whole row is laid
  // on one baseline.
  if (row.size() > 262144 || row.find_first_of("\r\n") != std::string_view::npos) {
    return fail("shape one bounded text row at a time");
  }
  if (row.empty()) return ShapedRun{};
  auto font = sfnt::Font::parse(program);
  if (!font) {
    // open_check supplies a more precise message when it can; the generic one is used if it finds
    // no objection.
    auto open = sfnt::open_check(program);
    return fail(open ? std::string("unknown file format") : open.error());
  }
  const auto chars = pdf::decode_utf8(row);
  for (auto c : chars) {
    if (needs_substitution(c)) {
      // A GSUB version 1.0 header takes 10 bytes, so a shorter table cannot hold one. The font is
      // the same for the whole row, hence one check at the first such character is enough.
      if (font->table_length(sfnt::tag("GSUB")) < 10) {
        return fail("the source subset has no contextual substitution tables; select its full font");
      }
      break;
    }
  }

  HbPtr<hb_blob_t> blob(hb_blob_create(reinterpret_cast<const char*>(program.data()),
                                       static_cast<unsigned>(program.size()), HB_MEMORY_MODE_READONLY, nullptr,
                                       nullptr));
  HbPtr<hb_face_t> face(hb_face_create(blob.get(), 0));
  HbPtr<hb_font_t> hb_font(hb_font_create(face.get()));
  // The shaper's default scale gives positions in font units; divide by the
  // font's own units per em (the shaper substitutes 1000 for values it deems
  // out of range, which would misplace every glyph of such a font).
  const double upem = font->units_per_em() == 0 ? 1.0 : static_cast<double>(font->units_per_em());

  // UTF-16 for the bidirectional analysis, with each unit's byte offset.
  const auto [units, byte_at] = quarn_platform::utf8::to_utf16_mapped(row);

  UErrorCode status = U_ZERO_ERROR;
  std::unique_ptr<UBiDi, BidiDeleter> bidi(ubidi_openSized(static_cast<int32_t>(units.size()), 0, &status));
  if (U_FAILURE(status)) return fail("shape one bounded text row at a time");
  // The paragraph direction follows the first strong character and falls back to left-to-right if
  // there is none.
  ubidi_setPara(bidi.get(), units.data(), static_cast<int32_t>(units.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
  const int32_t runs = U_SUCCESS(status) ? ubidi_countRuns(bidi.get(), &status) : 0;
  if (U_FAILURE(status)) return fail("shape one bounded text row at a time");

  ShapedRun out;
  double pen = 0;
  for (int32_t r = 0; r < runs; ++r) {
    int32_t start = 0, length = 0;
    // Runs come in visual order from left to right, while start and length are logical positions
    // in UTF-16 units.
    const UBiDiDirection dir = ubidi_getVisualRun(bidi.get(), r, &start, &length);
    // HarfBuzz gets UTF-8, so the unit positions are turned back into byte offsets. For a run at
    // the end of the row, start + length equals the unit count, so the map must hold a closing
    // entry there.
    const std::size_t b0 = byte_at[start], b1 = byte_at[start + length];
    const std::string_view text = row.substr(b0, b1 - b0);

    HbPtr<hb_buffer_t> buf(hb_buffer_create());
    hb_buffer_add_utf8(buf.get(), text.data(), static_cast<int>(text.size()), 0, static_cast<int>(text.size()));
    hb_buffer_set_direction(buf.get(), dir == UBIDI_RTL ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
    // Fills in only what is still unset, here script and language; the direction set above stays.
    hb_buffer_guess_segment_properties(buf.get());
    hb_shape(hb_font.get(), buf.get(), nullptr, 0);

    unsigned n = 0;
    const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf.get(), &n);
    const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf.get(), &n);
    std::vector<std::uint32_t> clusters;
    for (unsigned i = 0; i < n; ++i) clusters.push_back(info[i].cluster);
    std::sort(clusters.begin(), clusters.end());
    clusters.erase(std::unique(clusters.begin(), clusters.end()), clusters.end());
    // Each cluster's text goes to its first glyph in output order and its other glyphs get an
    // empty string. If two glyphs share cluster 0 with text "ab", they carry "ab" and "", so the
    // text is not repeated when the strings are joined.
    std::vector<bool> seen(clusters.size(), false);

    for (unsigned i = 0; i < n; ++i) {
      // Glyph 0 is the missing glyph; one is enough to refuse the row.
      if (info[i].codepoint == 0) {
        return fail("the full font lacks a required contextual glyph; choose the complete source face");
      }
      const auto k = static_cast<std::size_t>(
          std::lower_bound(clusters.begin(), clusters.end(), info[i].cluster) - clusters.begin());
      std::string cluster_text;
      if (!seen[k]) {
        seen[k] = true;
        // Cluster values count from the start of the run, not of the row, because each run is
        // shaped as its own text.
        const std::size_t from = clusters[k];
        const std::size_t to = k + 1 < clusters.size() ? clusters[k + 1] : text.size();
        if (from <= to && to <= text.size() && char_boundary(text, from) && char_boundary(text, to)) {
          cluster_text = std::string(text.substr(from, to - from));
        }
      }
      out.glyphs.push_back(ShapedGlyph{std::move(cluster_text), pen + pos[i].x_offset / upem,
                                       pos[i].y_offset / upem, info[i].codepoint});
      // The pen is not reset between runs, so the next run starts where this one ended.
      pen += pos[i].x_advance / upem;
    }
  }
  out.advance = pen;
  // The largest accepted row has 65534 glyphs.
  if (!std::isfinite(out.advance) || out.glyphs.size() >= 65535) {
    return fail("shaped row exceeds its geometry budget");
  }
  return out;
}

}  // namespace quarn_fonts::source_shaping
