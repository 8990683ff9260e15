/*
 * Turns text into positioned glyphs and glyph bitmaps, with FreeType for rasterising, HarfBuzz for
 * shaping and ICU for bidirectional order. A face is loaded once from memory and afterwards
 * addressed by the index that load returned. Bidi runs and script tags supply the byte range,
 * direction and script that shaping takes, and the glyph ids it yields are the ones the rasteriser
 * accepts. Positions are held in font units inside the engine and scaled to pixels on the way out.
 */
#include "weft_ui/tk/shaping.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb-ot.h>
#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>

#include "font_engine.hpp"
#include "quarn_platform/utf8.hpp"

namespace weft_ui::tk {

namespace {
char32_t decode(std::string_view s, std::size_t& i) { return quarn_platform::utf8::next_lossy(s, i); }
}  // namespace

// Stops at the first code point that falls in a listed range; empty text gives false. The decoder
// moves i forward itself, so the loop has no step of its own.
bool needs_shaping(std::string_view s) {
  for (std::size_t i = 0; i < s.size();) {
    char32_t cp = decode(s, i);
    if (cp >= 0x0300 && cp <= 0x036F) return true;    // combining marks
    if (cp >= 0x0590 && cp <= 0x1CFF) return true;    // Hebrew, Arabic ... Indic, Southeast Asian
    if (cp >= 0x200E && cp <= 0x200F) return true;    // direction marks
    if (cp >= 0x202A && cp <= 0x202E) return true;    // embeddings and overrides
    if (cp >= 0x2066 && cp <= 0x2069) return true;    // isolates
    if (cp >= 0xFB1D && cp <= 0xFEFF) return true;    // presentation forms
    if (cp >= 0x10800 && cp <= 0x10FFF) return true;  // historic right-to-left scripts
  }
  return false;
}

namespace detail {

// Owns the FreeType library and the loaded faces. A face's position in the vector is its public
// index, so removing or reordering single entries would make indices held by callers point at
// other fonts.
struct FontEngine::Impl {
  FT_Library library = nullptr;
  struct Face {
    FontData data;  // FreeType and HarfBuzz read from these bytes
    FT_Face ft = nullptr;
    // A face that is no OpenType font (a Type 1 or bare CFF program, as
    // PDF files embed them) is shaped through FreeType, on a face of its
    // own so that rasterising at other sizes does not disturb its scale.
    FT_Face shaping_ft = nullptr;
    hb_face_t* hb_face = nullptr;
    hb_font_t* hb_font = nullptr;
    FaceMetrics metrics;
    int upem = 1000;
    // Starts at -1, which no positive size equals, so the first rasterize call sets the size.
    FT_F26Dot6 ft_size = -1;  // the char size last set on `ft`
  };
  std::vector<Face> faces;

  // HarfBuzz objects go first because they read from the FreeType face or the font bytes. The
  // final reset drops the bytes last and nulls the handles.
  static void release(Face& f) {
    if (f.hb_font) hb_font_destroy(f.hb_font);
    if (f.hb_face) hb_face_destroy(f.hb_face);
    if (f.shaping_ft) FT_Done_Face(f.shaping_ft);
    if (f.ft) FT_Done_Face(f.ft);
    f = {};
  }
  ~Impl() {
    // Faces must go before the library: FT_Done_FreeType destroys the faces still open in it, and
    // releasing them afterwards would touch freed memory.
    for (Face& f : faces) release(f);
    if (library) FT_Done_FreeType(library);
  }
};

// If initialisation leaves the library null, load refuses every font.
FontEngine::FontEngine() : impl_(std::make_unique<Impl>()) { FT_Init_FreeType(&impl_->library); }
FontEngine::~FontEngine() = default;

// Makes all earlier indices stale; the next successful load returns 0 again.
void FontEngine::clear() {
  for (auto& f : impl_->faces) Impl::release(f);
  impl_->faces.clear();
}

// Returns the new face's index, or nothing when the data can't be used, in which case no face is
// added.
std::optional<int> FontEngine::load(const FontData& data) {
  if (!impl_->library || !data.bytes || data.bytes->empty() || data.index < 0) return std::nullopt;
  Impl::Face f;
  f.data = data;
  const auto* bytes = data.bytes->data();
  // FreeType keeps a pointer into these bytes and makes no copy, so they must stay in place for as
  // long as the face lives.
  if (FT_New_Memory_Face(impl_->library, bytes, static_cast<FT_Long>(data.bytes->size()), data.index, &f.ft) != 0)
    return std::nullopt;
  // For an SFNT font HarfBuzz reads the tables itself and needs no second FreeType face.
  if (FT_IS_SFNT(f.ft)) {
    hb_blob_t* blob = hb_blob_create(reinterpret_cast<const char*>(bytes), static_cast<unsigned>(data.bytes->size()),
                                     HB_MEMORY_MODE_READONLY, nullptr, nullptr);
    f.hb_face = hb_face_create(blob, static_cast<unsigned>(data.index));
    // Drops only the local reference; the face holds its own.
    hb_blob_destroy(blob);
    f.hb_font = hb_font_create(f.hb_face);
  } else {
    if (!FT_IS_SCALABLE(f.ft) ||
        FT_New_Memory_Face(impl_->library, bytes, static_cast<FT_Long>(data.bytes->size()), data.index,
                           &f.shaping_ft) != 0) {
      Impl::release(f);
      return std::nullopt;
    }
    // HarfBuzz answers glyphs and advances from FreeType's character map
    // (for a Type 1 program, the one its glyph names give) at the face's
    // size: one em of upem/64 pixels gives advances in font units, the
    // scale the other faces are shaped at.
    if (FT_Set_Char_Size(f.shaping_ft, 0, f.shaping_ft->units_per_EM, 72, 72) != 0) {
      Impl::release(f);
      return std::nullopt;
    }
    f.hb_font = hb_ft_font_create_referenced(f.shaping_ft);
    // hb_font_get_face lends its pointer, so a reference is taken to match the hb_face_destroy in
    // release.
    f.hb_face = hb_face_reference(hb_font_get_face(f.hb_font));
  }
  // At least 1, since the metrics here and the scale in shape divide by it.
  f.upem = static_cast<int>(std::max(1u, hb_face_get_upem(f.hb_face)));
  // With the scale equal to upem, HarfBuzz reports positions in font units.
  hb_font_set_scale(f.hb_font, f.upem, f.upem);
  hb_font_extents_t ext{};
  hb_font_get_h_extents(f.hb_font, &ext);
  const float u = static_cast<float>(f.upem);
  f.metrics.ascender = static_cast<float>(ext.ascender) / u;
  // HarfBuzz gives the descender as negative below the baseline; here it is stored positive. With
  // upem 2048, -512 becomes 0.25 em.
  f.metrics.descender = static_cast<float>(-ext.descender) / u;
  f.metrics.line_gap = static_cast<float>(ext.line_gap) / u;
  // Fonts without usable vertical extents get a line one em high; the negated test also catches
  // NaN.
  if (!(f.metrics.ascender + f.metrics.descender > 0.0f)) {
    f.metrics.ascender = 0.8f;
    f.metrics.descender = 0.2f;
  }
  impl_->faces.push_back(std::move(f));
  return static_cast<int>(impl_->faces.size()) - 1;
}

// Glyph 0 stands for a missing character, and a face index out of range gives the same answer.
std::uint32_t FontEngine::glyph_index(int face, char32_t c) const {
  if (face < 0 || static_cast<std::size_t>(face) >= impl_->faces.size()) return 0;
  return FT_Get_Char_Index(impl_->faces[static_cast<std::size_t>(face)].ft, c);
}

// Throws std::out_of_range for a bad index; a negative one wraps to a huge size_t and throws too.
// The reference is good only until the next load or clear, as either can invalidate the vector's
// elements.
const FaceMetrics& FontEngine::metrics(int face) const { return impl_->faces.at(static_cast<std::size_t>(face)).metrics; }

// Shapes the bytes [from, to) of text as one run of a single direction. Glyphs come back in visual
// order, left to right, also for right-to-left runs, and each cluster is a byte offset into the
// whole text, not into the run.
std::vector<RunGlyph> FontEngine::shape(int face, std::string_view text, std::size_t from, std::size_t to, bool rtl,
                                        std::uint32_t script, float em_px) {
  std::vector<RunGlyph> out;
  if (face < 0 || static_cast<std::size_t>(face) >= impl_->faces.size() || to <= from) return out;
  Impl::Face& f = impl_->faces[static_cast<std::size_t>(face)];
  hb_buffer_t* buf = hb_buffer_create();
  // The whole text is passed with the range marked in it, so HarfBuzz sees the neighbouring
  // characters and Arabic letters at the edge of a run can still take their joined forms.
  hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(from),
                     static_cast<int>(to - from));
  hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
  if (script) hb_buffer_set_script(buf, static_cast<hb_script_t>(script));
  // Fills in only what is still unset: the direction above is kept, and the script is guessed when
  // the caller gave 0.
  hb_buffer_guess_segment_properties(buf);
  hb_shape(f.hb_font, buf, nullptr, 0);
  unsigned n = 0;
  hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  // Font units to pixels: at upem 1000 and em_px 20, an advance of 500 becomes 10 pixels.
  const float k = em_px / static_cast<float>(f.upem);
  out.reserve(n);
  for (unsigned g = 0; g < n; ++g)
    out.push_back({info[g].codepoint, static_cast<float>(pos[g].x_advance) * k, static_cast<float>(pos[g].x_offset) * k,
                   static_cast<float>(pos[g].y_offset) * k, info[g].cluster});
  hb_buffer_destroy(buf);
  return out;
}

GlyphBitmap FontEngine::rasterize(int face, std::uint32_t glyph, float em_px) {
  GlyphBitmap out;
  if (face < 0 || static_cast<std::size_t>(face) >= impl_->faces.size() || !(em_px > 0.0f)) return out;
  Impl::Face& f = impl_->faces[static_cast<std::size_t>(face)];
  // FreeType sizes are in 1/64 units, and at 72 dpi a point is a pixel: 12.5 pixels become 800.
  const auto size = static_cast<FT_F26Dot6>(std::lround(em_px * 64.0f));
  if (size != f.ft_size) {
    if (FT_Set_Char_Size(f.ft, 0, size, 72, 72) != 0) return out;
    f.ft_size = size;
  }
  // Hinted up and down only: the shapes keep the widths the layout gives
  // them, so letters sit where the row was measured.
  if (FT_Load_Glyph(f.ft, glyph, FT_LOAD_TARGET_LIGHT | FT_LOAD_NO_BITMAP) != 0 ||
      FT_Render_Glyph(f.ft->glyph, FT_RENDER_MODE_LIGHT) != 0)
    return out;
  const FT_Bitmap& bm = f.ft->glyph->bitmap;
  if (bm.pixel_mode != FT_PIXEL_MODE_GRAY) return out;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = f.ft->glyph->bitmap_left;
  out.top = f.ft->glyph->bitmap_top;
  out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
  // Source rows are pitch bytes apart and may carry padding; the output is packed at exactly width
  // bytes a row.
  for (int y = 0; y < out.height; ++y)
    std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, out.width,
                out.alpha.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  return out;
}

// Returns 0 for characters that belong to no script of their own, such as spaces and digits; shape
// takes 0 as no script given.
std::uint32_t script_of(char32_t c) {
  hb_script_t s = hb_unicode_script(hb_unicode_funcs_get_default(), c);
  if (s == HB_SCRIPT_COMMON || s == HB_SCRIPT_INHERITED || s == HB_SCRIPT_UNKNOWN) return 0;
  return static_cast<std::uint32_t>(s);
}

// Finds the first face in a font file or collection whose family name contains the given text,
// matching case. It opens a FreeType library just for this call, so no engine is needed.
std::optional<int> face_named(const FontData& data, std::string_view family) {
  if (!data.bytes) return std::nullopt;
  FT_Library lib = nullptr;
  if (FT_Init_FreeType(&lib) != 0) return std::nullopt;
  std::optional<int> found;
  FT_Face face = nullptr;
  const auto size = static_cast<FT_Long>(data.bytes->size());
  // Index -1 opens no particular face; it only reports how many the data holds.
  if (FT_New_Memory_Face(lib, data.bytes->data(), size, -1, &face) == 0) {
    const FT_Long count = face->num_faces;
    FT_Done_Face(face);
    for (FT_Long i = 0; i < count && !found; ++i) {
      // A face that can't be opened is skipped, and the search goes on.
      if (FT_New_Memory_Face(lib, data.bytes->data(), size, i, &face) != 0) continue;
      if (face->family_name && std::string_view(face->family_name).find(family) != std::string_view::npos)
        found = static_cast<int>(i);
      FT_Done_Face(face);
    }
  }
  FT_Done_FreeType(lib);
  return found;
}

// Splits a line into runs of one direction, listed from left to right as displayed, with byte
// ranges into the text. Without a given base direction ICU takes it from the first strongly
// directional character, or left to right if there is none.
BidiLine bidi_order(std::string_view text, std::optional<bool> base_rtl) {
  BidiLine line;
  line.rtl = base_rtl.value_or(false);
  if (text.empty()) return line;
  // UTF-16 for ICU, remembering where each unit came from.
  auto [u16, byte_at] = quarn_platform::utf8::to_utf16_mapped(text);
  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(u16.size()), 0, &status);
  if (U_SUCCESS(status))
    ubidi_setPara(bidi, u16.data(), static_cast<int32_t>(u16.size()),
                  base_rtl ? (*base_rtl ? 1 : 0) : UBIDI_DEFAULT_LTR, nullptr, &status);
  int32_t runs = U_SUCCESS(status) ? ubidi_countRuns(bidi, &status) : 0;
  if (U_FAILURE(status)) {
    // Without an order the text is shown as it is stored.
    if (bidi) ubidi_close(bidi);
    // One left-to-right run over everything; line.rtl keeps the value the caller asked for.
    line.runs.push_back({0, text.size(), false});
    return line;
  }
  // Odd embedding levels are right to left.
  line.rtl = (ubidi_getParaLevel(bidi) & 1) != 0;
  for (int32_t r = 0; r < runs; ++r) {
    int32_t start = 0, length = 0;
    UBiDiDirection dir = ubidi_getVisualRun(bidi, r, &start, &length);
    // ICU counts UTF-16 units, so both ends are mapped back to bytes. For "ab" and two Hebrew
    // letters of two bytes each, units 2 to 4 become bytes 2 to 6; byte_at thus needs an entry
    // past the last unit.
    line.runs.push_back({byte_at[static_cast<std::size_t>(start)], byte_at[static_cast<std::size_t>(start + length)],
                         dir == UBIDI_RTL});
  }
  ubidi_close(bidi);
  return line;
}

}  // namespace detail
}  // namespace weft_ui::tk
