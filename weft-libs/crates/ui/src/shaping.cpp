#include "weft_ui/tk/shaping.hpp"

#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <unicode/ubidi.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <iterator>

#include "quarn_platform/utf8.hpp"

namespace weft_ui::tk {

namespace {

// Decodes one code point; an invalid sequence reads as U+FFFD.
char32_t decode(std::string_view s, std::size_t& i) { return quarn_platform::utf8::next_lossy(s, i); }

}  // namespace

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

struct TextShaper::Impl {
  FT_Library library = nullptr;
  struct Face {
    std::vector<char> bytes;  // FreeType reads from memory we keep alive
    FT_Face face = nullptr;
    hb_font_t* font = nullptr;
  };
  std::vector<Face> faces;

  ~Impl() {
    for (Face& f : faces) {
      if (f.font) hb_font_destroy(f.font);
      if (f.face) FT_Done_Face(f.face);
    }
    if (library) FT_Done_FreeType(library);
  }

  void set_size(const Face& f, float size) const {
    FT_Set_Char_Size(f.face, 0, static_cast<FT_F26Dot6>(std::lround(size * 64.0f)), 72, 72);
    hb_ft_font_changed(f.font);
  }

  int face_for(char32_t cp) const {
    for (std::size_t k = 0; k < faces.size(); ++k)
      if (FT_Get_Char_Index(faces[k].face, cp) != 0) return static_cast<int>(k);
    return 0;
  }
};

TextShaper::TextShaper(const std::vector<std::filesystem::path>& paths) : impl_(std::make_unique<Impl>()) {
  if (FT_Init_FreeType(&impl_->library) != 0) return;
  for (const auto& path : paths) {
    std::ifstream in(path, std::ios::binary);
    if (!in) continue;
    Impl::Face f;
    f.bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    if (FT_New_Memory_Face(impl_->library, reinterpret_cast<const FT_Byte*>(f.bytes.data()),
                           static_cast<FT_Long>(f.bytes.size()), 0, &f.face) != 0)
      continue;
    f.font = hb_ft_font_create_referenced(f.face);
    impl_->faces.push_back(std::move(f));
  }
}

TextShaper::~TextShaper() = default;

std::size_t TextShaper::face_count() const { return impl_->faces.size(); }

TextShaper& TextShaper::shared() {
  static TextShaper shaper([] {
    std::vector<std::filesystem::path> faces;
#ifdef WEFT_UI_FONT_FILE
    faces.emplace_back(WEFT_UI_FONT_FILE);
#endif
    for (const char* name : {"NotoSans-Regular.ttf", "NotoSansArabic-Regular.ttf", "NotoSansHebrew-Regular.ttf",
                             "NotoSansDevanagari-Regular.ttf"})
      faces.push_back(std::filesystem::path("/usr/share/fonts/truetype/noto") / name);
    return faces;
  }());
  return shaper;
}

ShapedRow TextShaper::shape(std::string_view text, float size) const {
  ShapedRow row;
  if (impl_->faces.empty() || !(size > 0.0f)) return row;
  const Impl::Face& primary = impl_->faces.front();
  impl_->set_size(primary, size);
  row.ascent = static_cast<float>(primary.face->size->metrics.ascender) / 64.0f;
  row.height = static_cast<float>(primary.face->size->metrics.height) / 64.0f;
  if (text.empty()) return row;

  // UTF-16 for ICU, remembering where each unit came from.
  std::vector<UChar> u16;
  std::vector<std::size_t> byte_at;
  std::vector<char32_t> cps;
  for (std::size_t i = 0; i < text.size();) {
    std::size_t start = i;
    char32_t cp = decode(text, i);
    if (cp > 0xFFFF) {
      char32_t v = cp - 0x10000;
      u16.push_back(static_cast<UChar>(0xD800 + (v >> 10)));
      u16.push_back(static_cast<UChar>(0xDC00 + (v & 0x3FF)));
      byte_at.push_back(start);
      byte_at.push_back(start);
    } else {
      u16.push_back(static_cast<UChar>(cp));
      byte_at.push_back(start);
    }
  }
  byte_at.push_back(text.size());

  UErrorCode status = U_ZERO_ERROR;
  UBiDi* bidi = ubidi_openSized(static_cast<int32_t>(u16.size()), 0, &status);
  ubidi_setPara(bidi, u16.data(), static_cast<int32_t>(u16.size()), UBIDI_DEFAULT_LTR, nullptr, &status);
  if (U_FAILURE(status)) {
    ubidi_close(bidi);
    return row;
  }
  row.base_rtl = ubidi_getParaLevel(bidi) & 1;
  int32_t runs = ubidi_countRuns(bidi, &status);
  float pen = 0.0f;
  hb_buffer_t* buf = hb_buffer_create();
  for (int32_t r = 0; r < runs && U_SUCCESS(status); ++r) {
    int32_t start = 0, length = 0;
    UBiDiDirection dir = ubidi_getVisualRun(bidi, r, &start, &length);
    const bool rtl = dir == UBIDI_RTL;
    // Split the run where the face that has the characters changes.
    struct Piece {
      std::size_t from, to;
      int face;
    };
    std::vector<Piece> pieces;
    std::size_t b0 = byte_at[start], b1 = byte_at[start + length];
    for (std::size_t i = b0; i < b1;) {
      std::size_t at = i;
      char32_t cp = decode(text, i);
      int face = impl_->face_for(cp);
      // Marks and spaces stay with the face of what precedes them.
      bool neutral = cp == ' ' || (cp >= 0x0300 && cp <= 0x036F) || (cp >= 0x064B && cp <= 0x065F);
      if (!pieces.empty() && (pieces.back().face == face || neutral)) pieces.back().to = i;
      else pieces.push_back({at, i, face});
    }
    if (rtl) std::reverse(pieces.begin(), pieces.end());
    for (const Piece& p : pieces) {
      const Impl::Face& f = impl_->faces[p.face];
      impl_->set_size(f, size);
      hb_buffer_clear_contents(buf);
      hb_buffer_add_utf8(buf, text.data(), static_cast<int>(text.size()), static_cast<unsigned>(p.from),
                         static_cast<int>(p.to - p.from));
      hb_buffer_set_direction(buf, rtl ? HB_DIRECTION_RTL : HB_DIRECTION_LTR);
      hb_buffer_guess_segment_properties(buf);
      hb_shape(f.font, buf, nullptr, 0);
      unsigned n = 0;
      hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
      hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
      for (unsigned g = 0; g < n; ++g) {
        ShapedGlyph sg;
        sg.face = p.face;
        sg.glyph = info[g].codepoint;
        sg.x = pen + static_cast<float>(pos[g].x_offset) / 64.0f;
        sg.y = -static_cast<float>(pos[g].y_offset) / 64.0f;
        sg.cluster = info[g].cluster;
        row.glyphs.push_back(sg);
        pen += static_cast<float>(pos[g].x_advance) / 64.0f;
      }
    }
  }
  hb_buffer_destroy(buf);
  ubidi_close(bidi);
  row.width = pen;
  return row;
}

GlyphBitmap TextShaper::rasterize(int face, std::uint32_t glyph, int pixel_size) const {
  GlyphBitmap out;
  if (face < 0 || static_cast<std::size_t>(face) >= impl_->faces.size() || pixel_size <= 0) return out;
  FT_Face f = impl_->faces[face].face;
  FT_Set_Pixel_Sizes(f, 0, static_cast<FT_UInt>(pixel_size));
  if (FT_Load_Glyph(f, glyph, FT_LOAD_DEFAULT) != 0 || FT_Render_Glyph(f->glyph, FT_RENDER_MODE_NORMAL) != 0)
    return out;
  const FT_Bitmap& bm = f->glyph->bitmap;
  out.width = static_cast<int>(bm.width);
  out.height = static_cast<int>(bm.rows);
  out.left = f->glyph->bitmap_left;
  out.top = f->glyph->bitmap_top;
  out.alpha.resize(static_cast<std::size_t>(out.width) * out.height);
  for (int y = 0; y < out.height; ++y)
    std::copy_n(bm.buffer + static_cast<std::ptrdiff_t>(y) * bm.pitch, out.width,
                out.alpha.begin() + static_cast<std::ptrdiff_t>(y) * out.width);
  return out;
}

}  // namespace weft_ui::tk
