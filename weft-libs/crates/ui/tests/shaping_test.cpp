/*
 * Checks which text needs shaping, and that shaped text comes out in visual order, with joined
 * letters, cut to a width and drawn into the glyph atlas. Most of these tests need fallback faces
 * from the system and are skipped without them. The layout tests find glyphs by the byte offset of
 * their letter in the UTF-8 text and compare positions, faces and glyph numbers.
 */
#include <gtest/gtest.h>

#include "harness.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/shaping.hpp"
#include "weft_ui/tk/text.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

namespace {

// True only if faces are found for both a Hebrew letter (U+05E9) and an Arabic one (U+0633).
bool has_faces() {
  tk::Fonts fonts;
  auto p = tk::FontFamily::proportional();
  return fonts.resolve(p, U'\u05E9') && fonts.resolve(p, U'\u0633');
}

// One instance for all calls, so that the face and glyph keys of separate layouts can be compared.
tk::Fonts& shared_fonts() {
  static tk::Fonts fonts;
  return fonts;
}

// Returns the first row of a galley that is kept until the program ends. Without that list the
// reference would dangle on return, and tests hold two rows at once. Growing the list moves only
// the pointers, not the galleys.
const tk::GalleyRow& shape(std::string_view text, float size) {
  static std::vector<std::shared_ptr<const tk::Galley>> keep;
  keep.push_back(shared_fonts().layout_simple(text, tk::FontId::proportional(size), tk::Color32::white()));
  return keep.back()->rows.front();
}

// Gives the first glyph whose cluster starts at this byte, or null, so callers check before use.
const tk::PlacedGlyph* glyph_at(const tk::GalleyRow& row, std::size_t byte) {
  for (const auto& g : row.glyphs)
    if (g.cluster == byte) return &g;
  return nullptr;
}

}  // namespace

TEST(Shaping, WhichTextNeedsIt) {
  struct Case {
    const char* text;
    bool needs;
  };
  for (Case c : {Case{"Tools", false}, Case{"Инспектор", false}, Case{"Größe …", false},
                 Case{"\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D", true},       // Hebrew
                 Case{"\xD8\xB3\xD9\x84\xD8\xA7\xD9\x85", true},       // Arabic
                 Case{"\xE0\xA4\xB9\xE0\xA4\xBF\xE0\xA4\x82", true},   // Devanagari
                 Case{"e\xCC\x81", true}}) {                             // combining acute
    EXPECT_EQ(tk::needs_shaping(c.text), c.needs) << c.text;
  }
}

TEST(Shaping, MixedDirectionsComeOutInVisualOrder) {
  if (!has_faces()) GTEST_SKIP() << "system fallback faces are missing";
  // "abc " then Hebrew shin-lamed-vav-final mem: an LTR paragraph whose Hebrew
  // word is drawn right to left after the Latin letters.
  std::string text = "abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D";
  const tk::GalleyRow& row = shape(text, 14.0f);
  EXPECT_FALSE(row.rtl);
  const auto* a = glyph_at(row, 0);
  // "abc " takes 4 bytes and each Hebrew letter 2, so shin starts at 4, lamed at 6, vav at 8 and
  // final mem at 10.
  const auto* shin = glyph_at(row, 4);
  const auto* mem = glyph_at(row, 10);
  ASSERT_TRUE(a && shin && mem);
  EXPECT_LT(a->x, mem->x);
  EXPECT_LT(mem->x, shin->x) << "the first Hebrew letter is the rightmost";
  EXPECT_NE(shin->key.face, a->key.face) << "drawn by a fallback face";

  // With the Hebrew word first, the paragraph itself runs right to left.
  const tk::GalleyRow& rtl = shape("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc", 14.0f);
  EXPECT_TRUE(rtl.rtl);
}

TEST(Shaping, ArabicLettersJoin) {
  if (!has_faces()) GTEST_SKIP() << "system fallback faces are missing";
  // Seen alone, seen followed by lam: the joined form is another glyph.
  const tk::GalleyRow& alone = shape("\xD8\xB3", 14.0f);
  const tk::GalleyRow& joined = shape("\xD8\xB3\xD9\x84", 14.0f);
  // A single glyph is needed here, or the comparison below could pick the wrong one.
  ASSERT_EQ(alone.glyphs.size(), 1u);
  const auto* seen = glyph_at(joined, 0);
  ASSERT_TRUE(seen);
  EXPECT_NE(seen->key.glyph, alone.glyphs[0].key.glyph);
  EXPECT_TRUE(joined.rtl);
}

TEST(Shaping, ShapedTextIsDrawnFromTheGlyphAtlasAndCutToWidth) {
  if (!has_faces()) GTEST_SKIP() << "system fallback faces are missing";
  Harness h;
  std::string arabic = "\xD8\xA3\xD8\xAF\xD9\x88\xD8\xA7\xD8\xAA \xD8\xA7\xD9\x84\xD8\xAA\xD8\xAD\xD8\xB1\xD9\x8A\xD8\xB1";
  tk::LayerId layer{tk::Order::Tooltip, tk::Id::from("text")};
  h.frame([&](tk::Ui& ui) {
    tk::Painter(ui.ctx(), layer, ui.ctx().screen_rect()).text({10, 10}, arabic, 16.0f, tk::Color32::white());
    auto row = tk::layout_row(ui.ctx(), arabic, 16.0f, 50.0f);
    EXPECT_TRUE(row.truncated);
    EXPECT_LE(row.size.x, 50.0f);
  });
  ImDrawList* list = h.ctx.draw_list(layer);
  (void)list;
  // After the frame the atlas holds the glyphs' coverage.
  int inked = 0;
  // The atlas texture's id is not known here, so the low ids are tried and only images 1024 wide
  // are counted.
  for (std::uintptr_t id = 1; id < 64; ++id) {
    const tk::ColorImage* img = h.ctx.texture_pixels(id);
    if (!img || img->width != 1024) continue;
    // Adds one for each pixel that is not fully transparent.
    for (auto p : img->pixels) inked += p.a > 0;
  }
  EXPECT_GT(inked, 50);
}

}  // namespace QUARN_TEST_FILE
