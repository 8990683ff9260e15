/*
 * Exercises text drawing in stages, from picking a face for a character, through laying out rows
 * of placed glyphs, to the alpha pixels in the atlas and the vertices of a finished frame. Layout
 * yields a shared galley whose glyphs carry a key. Asking the fonts for that key gives the glyph's
 * place in the atlas, or nothing when it has no ink. Tests that need painted output run a frame
 * through the harness and use the fonts of its context, while the others build fonts or an atlas
 * directly. Text positions are UTF-8 byte offsets throughout, so the expected indices depend on
 * how many bytes each character takes.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <limits>
#include <set>
#include <vector>

#include "harness.hpp"
#include "quarn_platform/utf8.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/text.hpp"

namespace QUARN_TEST_FILE {

namespace tk = weft_ui::tk;
using weft_ui::testing::Harness;

namespace {

// One sample per script; the same strings are laid out alone and then drawn as labels.
struct Script {
  const char* name;
  const char* text;
  const char* face;  // the face that must draw its letters
};

const Script scripts[] = {
    {"Latin", "Open recent file", "ui"},
    {"Cyrillic", "Открыть недавний файл", "ui"},
    {"Arabic", "فتح ملف حديث", "noto-arabic"},
    {"Hebrew", "פתח קובץ אחרון", "noto-hebrew"},
    {"Devanagari", "हाल की फ़ाइल खोलें", "noto-devanagari"},
    {"Chinese", "打开最近的文件", "noto-cjk"},
};

bool is_space(char32_t c) { return c == U' '; }

// Finds the first glyph whose cluster starts at the given byte offset, or null if none does, as
// when the offset falls inside a multi-byte character. The pointer refers into the row, so the
// galley must outlive it.
const tk::PlacedGlyph* glyph_at(const tk::GalleyRow& row, std::size_t byte) {
  for (const auto& g : row.glyphs)
    if (g.cluster == byte) return &g;
  return nullptr;
}

// Builds a bitmap of uniform alpha 200, so a filled pixel can be told from an empty one.
tk::GlyphBitmap square(int side) {
  tk::GlyphBitmap b;
  b.width = b.height = side;
  b.alpha.assign(static_cast<std::size_t>(side) * side, 200);
  return b;
}

}  // namespace

// Goes through the samples twice: first through face lookup and layout alone, then through a whole
// frame, to compare what layout promises with what reaches the atlas and the vertex buffers.
TEST(TextLayer, SixScriptsDrawEveryGlyphAtEachSize) {
  Harness h;
  tk::Fonts& fonts = h.ctx.fonts();
  for (const Script& s : scripts) {
    // Every letter comes from the face meant for its script.
    for (char32_t c : quarn_platform::utf8::decode_lossy(s.text)) {
      // Spaces are skipped because the sample's script does not decide which face supplies them.
      if (is_space(c)) continue;
      auto r = fonts.resolve(tk::FontFamily::proportional(), c);
      ASSERT_TRUE(r) << s.name << " U+" << std::hex << static_cast<std::uint32_t>(c) << " has no face";
      // A one-byte character in a sample of another script may come from any face, so the face is
      // compared only for multi-byte characters and for samples expected from "ui". Wrapping the
      // literal in std::string compares the text, not two pointers.
      if (quarn_platform::utf8::encode(c).size() > 1 || s.face == std::string("ui")) {
        EXPECT_EQ(r->face, s.face) << s.name << " U+" << std::hex << static_cast<std::uint32_t>(c);
      }
    }
    for (float size : {11.0f, 13.0f, 18.0f}) {
      auto g = fonts.layout_simple(s.text, tk::FontId::proportional(size), tk::Color32::white());
      ASSERT_EQ(g->rows.size(), 1u);
      EXPECT_EQ(g->missing_glyphs, 0u) << s.name << " at " << size;
      EXPECT_GT(g->size().x, size) << s.name;
      // Glyph 0 is the face's missing-glyph box, so this catches a box that the missing count
      // might not have reported.
      for (const auto& pg : g->rows[0].glyphs) EXPECT_NE(pg.key.glyph, 0u) << s.name << " at " << size;
    }
  }
  // Drawn as labels, every glyph with ink lands in the atlas and becomes a quad.
  std::size_t inked = 0;
  auto out = h.frame([&](tk::Ui& ui) {
    for (const Script& s : scripts)
      for (float size : {11.0f, 13.0f, 18.0f}) {
        // The label takes its size from the style, so the size must be set before each label is
        // added.
        ui.style_mut().body_size = size;
        ui.label(s.text);
      }
  });
  // Lays out the same strings again to count the glyphs with ink. Blanks have no atlas entry and
  // are left out, since they produce no quad.
  for (const Script& s : scripts)
    for (float size : {11.0f, 13.0f, 18.0f})
      for (const auto& pg : fonts.layout_simple(s.text, tk::FontId::proportional(size), tk::Color32::white())->rows[0].glyphs)
        if (fonts.glyph(pg.key)) ++inked;
  EXPECT_GT(inked, 200u);
  EXPECT_GE(fonts.atlas().glyph_count(), 100u);
  // Each quad has four vertices, so 300 inked glyphs would need at least 1200. It is a lower bound
  // because the frame may draw other things too.
  EXPECT_GE(static_cast<std::size_t>(out.draw_data->TotalVtxCount), inked * 4);
}

TEST(TextLayer, CharactersNoFaceHasAreTofuOrNothing) {
  tk::Fonts fonts;
  // The literal is split before "b" because a hex escape takes in every hex digit that follows,
  // and b is one. The private character fills bytes 1 to 4, so its cluster is 1.
  const std::string text = "a\xF3\xB0\x80\x80" "b";  // a private-use character of plane 15
  auto tofu = fonts.layout_simple(text, tk::FontId::proportional(14), tk::Color32::white());
  EXPECT_EQ(tofu->missing_glyphs, 1u);
  ASSERT_TRUE(glyph_at(tofu->rows[0], 1));
  EXPECT_EQ(glyph_at(tofu->rows[0], 1)->key.glyph, 0u) << "the face's missing-glyph box";
  // The same text is laid out again after the switch, so the new setting has to take effect in
  // spite of the earlier layout. The first galley is still held and keeps its box for the width
  // comparison.
  fonts.set_missing_glyph(tk::MissingGlyph::Nothing);
  auto none = fonts.layout_simple(text, tk::FontId::proportional(14), tk::Color32::white());
  // Only a and b remain: the unknown character leaves no placed glyph at all, not even an empty
  // one.
  EXPECT_EQ(none->rows[0].glyphs.size(), 2u);
  EXPECT_LT(none->size().x, tofu->size().x);
}

// A tab, or a blank of another script, that no face of the family has is
// white space of its own width, not the missing-glyph box.
TEST(TextLayer, BlanksNoFaceHasTakeTheirRoom) {
  tk::FontDefinitions defs = tk::FontDefinitions::defaults();
  if (!defs.font_data.contains("ui")) GTEST_SKIP() << "the interface face is not built in";
  // With a single face in the family there is no fallback to supply the blank, which forces the
  // case under test.
  defs.families[tk::FontFamily::proportional()] = {"ui"};
  tk::Fonts fonts(defs);
  const tk::FontId font = tk::FontId::proportional(14);
  auto spaced = fonts.layout_simple("a b", font, tk::Color32::white());
  const tk::PlacedGlyph* space = glyph_at(spaced->rows[0], 1);
  ASSERT_TRUE(space);
  struct Case {
    const char* text;
    float least, most;  // the blank's advance, in spaces
  };
  const Case cases[] = {
      {"a\tb", 4.0f, 4.0f},
      {"a\xE3\x80\x80" "b", 2.0f, 8.0f},  // the ideographic space: one em
  };
  for (const Case& c : cases) {
    // Index 1 is the blank, counted in decoded characters. If the face did have it, the checks
    // below would be testing ordinary glyph lookup instead.
    ASSERT_FALSE(fonts.resolve(tk::FontFamily::proportional(), quarn_platform::utf8::decode_lossy(c.text)[1]))
        << c.text << ": the interface face draws it itself";
    auto g = fonts.layout_simple(c.text, font, tk::Color32::white());
    EXPECT_EQ(g->missing_glyphs, 0u) << c.text;
    const tk::PlacedGlyph* blank = glyph_at(g->rows[0], 1);
    ASSERT_TRUE(blank) << c.text;
    // The blank borrows the face's own space glyph and differs only in its advance, which is why
    // it counts as neither missing nor inked.
    EXPECT_EQ(blank->key.glyph, space->key.glyph) << c.text;
    EXPECT_FALSE(fonts.glyph(blank->key)) << c.text << ": no ink";
    EXPECT_GE(blank->advance, space->advance * c.least - 0.01f) << c.text;
    EXPECT_LE(blank->advance, space->advance * c.most + 0.01f) << c.text;
  }
}

TEST(TextLayer, MixedRowComesOutInBidiOrder) {
  tk::Fonts fonts;
  auto row = [&](std::string_view t) {
    return fonts.layout_simple(t, tk::FontId::proportional(14), tk::Color32::white());
  };
  // "abc שלום 123": Latin first, then the Hebrew word right to left with the
  // number that follows it drawn to its left, digits still left to right.
  auto ltr = row("abc \xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D 123");
  const auto& r = ltr->rows[0];
  EXPECT_FALSE(r.rtl);
  // Each Hebrew letter takes two bytes: after "abc " the word covers bytes 4 to 11, with its last
  // letter at 10, a space at 12 and the digits at 13 to 15.
  const auto *a = glyph_at(r, 0), *shin = glyph_at(r, 4), *mem = glyph_at(r, 10), *one = glyph_at(r, 13);
  ASSERT_TRUE(a && shin && mem && one);
  const auto* three = glyph_at(r, 15);
  ASSERT_TRUE(three);
  // Read from left to right the row must show abc, 123, then the Hebrew word with its last letter
  // leftmost. Comparing x positions tests the visual order, while the byte offsets stay in logical
  // order.
  EXPECT_LT(a->x, one->x);
  EXPECT_LT(one->x, three->x);
  EXPECT_LT(three->x, mem->x);
  EXPECT_LT(mem->x, shin->x);
  EXPECT_TRUE(shin->rtl);
  EXPECT_FALSE(one->rtl);

  // "שלום abc": a right-to-left paragraph puts the Latin word at the left end.
  auto rtl = row("\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D abc");
  EXPECT_TRUE(rtl->rows[0].rtl);
  // The four Hebrew letters fill bytes 0 to 7 and the space is byte 8, so the Latin word starts at
  // 9.
  EXPECT_LT(glyph_at(rtl->rows[0], 9)->x, glyph_at(rtl->rows[0], 0)->x);
  // The caret before the first Hebrew letter is at its right edge.
  EXPECT_GT(rtl->cursor_x(0, 0), glyph_at(rtl->rows[0], 0)->x);

  // Each paragraph keeps its own direction.
  auto two = row("abc\n\xD7\xA9\xD7\x9C\xD7\x95\xD7\x9D");
  ASSERT_EQ(two->rows.size(), 2u);
  EXPECT_FALSE(two->rows[0].rtl);
  EXPECT_TRUE(two->rows[1].rtl);
  EXPECT_GT(two->rows[1].rect.min.y, two->rows[0].rect.min.y);
}

TEST(TextLayer, WrapsAtSpacesAndCutsTheLastRow) {
  tk::Fonts fonts;
  tk::TextFormat f{tk::FontId::proportional(14), tk::Color32::white()};
  const std::string text = "alpha beta gamma delta epsilon zeta";
  auto wrapped = fonts.layout(tk::LayoutJob::simple(text, f, 90.0f));
  ASSERT_GT(wrapped->rows.size(), 1u);
  // Rebuilds the text from the byte range of each row, putting back one space per break. A lost or
  // repeated word, a break inside a word, or a space left at the end of a row would make the
  // result differ.
  std::string joined;
  for (const auto& row : wrapped->rows) {
    EXPECT_LE(row.rect.width(), 90.0f);
    if (!joined.empty()) joined += ' ';
    joined += text.substr(row.byte_start, row.byte_end - row.byte_start);
  }
  EXPECT_EQ(joined, text) << "rows break between words and drop the spaces there";

  // The single-row job shortens the text instead of wrapping it, and the width limit includes the
  // mark that stands for the cut part.
  auto cut = fonts.layout(tk::LayoutJob::single_row(text, f, 90.0f));
  ASSERT_EQ(cut->rows.size(), 1u);
  EXPECT_TRUE(cut->elided);
  EXPECT_LE(cut->size().x, 90.0f);
  auto row = tk::layout_row(tk::Context{}, text, 14.0f, 90.0f);
  EXPECT_TRUE(row.truncated);
  // The ellipsis is three bytes in UTF-8, so the last three bytes are the mark and what comes
  // before them must be an untouched start of the text. Calling rfind with position 0 tests for a
  // prefix.
  EXPECT_EQ(row.text.substr(row.text.size() - 3), "\xE2\x80\xA6");
  EXPECT_EQ(text.rfind(row.text.substr(0, row.text.size() - 3), 0), 0u);
  EXPECT_EQ(tk::layout_row(tk::Context{}, text, 14.0f, 1.0f).text, "\xE2\x80\xA6") << "only the mark fits";
}

TEST(TextLayer, RichRunsKeepTheirFontsAndColours) {
  Harness h;
  tk::LayoutJob job;
  const tk::Color32 red = tk::Color32::rgb(255, 0, 0), blue = tk::Color32::rgb(0, 0, 255);
  job.append("Small ", 0.0f, {tk::FontId::proportional(11), red});
  job.append("Large", 4.0f, {tk::FontId::proportional(22), blue, true});
  auto g = h.ctx.fonts().layout(job);
  ASSERT_EQ(g->rows.size(), 1u);
  // The row's height equals the larger font size, 22, and not the sum or the average of 11 and 22.
  EXPECT_FLOAT_EQ(g->size().y, 22.0f) << "the row is as tall as its largest run";
  std::set<std::uint16_t> sections;
  for (const auto& pg : g->rows[0].glyphs) sections.insert(pg.section);
  // A glyph's section is the index of the run it came from, in the order the runs were appended.
  // Painting can then give each glyph the colour of its run.
  EXPECT_EQ(sections, (std::set<std::uint16_t>{0, 1}));
  const tk::PlacedGlyph* s = glyph_at(g->rows[0], 0);
  // "Small " is six bytes long, so the second run starts at byte 6.
  const tk::PlacedGlyph* l = glyph_at(g->rows[0], 6);
  ASSERT_TRUE(s && l);
  EXPECT_NE(s->key.size_q, l->key.size_q);

  // Painting into a layer of its own keeps the colours of other content in the frame out of the
  // vertex buffer read below.
  tk::LayerId layer{tk::Order::Tooltip, tk::Id::from("rich")};
  h.frame([&](tk::Ui& ui) { tk::Painter(ui.ctx(), layer, ui.ctx().screen_rect()).galley({10, 10}, *g); });
  std::set<std::uint32_t> colours;
  for (const auto& v : h.ctx.draw_list(layer)->VtxBuffer) colours.insert(v.col);
  EXPECT_TRUE(colours.contains(red.to_imgui()));
  EXPECT_TRUE(colours.contains(blue.to_imgui()));
}

// Spacing is added between neighbours and not after the last character, so five characters give 4
// × 3 = 12 extra pixels. A negative value tightens the text by the same rule: 4 × −1 = −4.
TEST(TextLayer, LetterSpacingGoesBetweenCharacters) {
  Harness h;
  tk::TextFormat plain{tk::FontId::proportional(20.0f), tk::Color32::black()};
  tk::TextFormat spaced = plain;
  spaced.letter_spacing = 3.0f;
  const float w0 = h.ctx.fonts().layout(tk::LayoutJob::simple("abcde", plain))->size().x;
  const float w1 = h.ctx.fonts().layout(tk::LayoutJob::simple("abcde", spaced))->size().x;
  EXPECT_NEAR(w1 - w0, 12.0f, 0.01f) << "four gaps between five characters";
  spaced.letter_spacing = -1.0f;
  EXPECT_NEAR(h.ctx.fonts().layout(tk::LayoutJob::simple("abcde", spaced))->size().x, w0 - 4.0f, 0.01f);
}

TEST(TextLayer, FacesFromBytesOnlyWhenTheFontEngineReadsThem) {
  Harness h;
  auto dejavu = tk::FontData::from_file("/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf");
  if (!dejavu) GTEST_SKIP() << "DejaVu Sans is not installed";
  EXPECT_TRUE(tk::Fonts::face_loads(*dejavu));
  // A buffer of plausible size but no usable font content must be refused, and so must an empty
  // one, so that loading does not depend on length alone.
  std::vector<std::uint8_t> garbage(4096, 0x5A);
  garbage[0] = 0;
  garbage[1] = 1;
  EXPECT_FALSE(tk::Fonts::face_loads(tk::FontData::from_bytes(garbage)));
  EXPECT_FALSE(tk::Fonts::face_loads(tk::FontData::from_bytes({})));

  // New definitions wait for the next frame, so this frame's glyphs keep
  // their atlas pages.
  tk::FontDefinitions defs = h.ctx.fonts().definitions();
  defs.font_data.emplace("extra", *dejavu);
  defs.families[tk::FontFamily::named("extra")] = {"extra"};
  h.ctx.set_font_definitions_next_frame(defs);
  // Between the request and the next frame the two views differ: the fonts in use lack the new
  // family while the upcoming definitions already list it. Code that picks a font in this interval
  // has to ask the fonts in use.
  EXPECT_FALSE(h.ctx.fonts().has_family(tk::FontFamily::named("extra")));
  EXPECT_TRUE(h.ctx.upcoming_font_definitions().font_data.contains("extra"));
  // Even a frame that draws nothing is enough to put the waiting definitions into use.
  h.frame([](tk::Ui&) {});
  EXPECT_TRUE(h.ctx.fonts().has_family(tk::FontFamily::named("extra")));
}

TEST(TextLayer, GalleysAreReusedWhileAskedForEachFrame) {
  Harness h;
  auto draw = [](tk::Ui& ui) { ui.label("cached label"); };
  h.frame(draw);
  auto first = h.ctx.fonts().layout_simple("cached label", tk::FontId::proportional(14), h.ctx.style().visuals.text_color());
  h.frame(draw);
  auto second = h.ctx.fonts().layout_simple("cached label", tk::FontId::proportional(14), h.ctx.style().visuals.text_color());
  // These are shared pointers, so equality means the very same galley and not merely equal
  // contents.
  EXPECT_EQ(first, second);
  h.frames(3, [](tk::Ui&) {});
  auto later = h.ctx.fonts().layout_simple("cached label", tk::FontId::proportional(14), h.ctx.style().visuals.text_color());
  // The first galley is still held here, so a newly made one cannot land at its address and be
  // mistaken for it.
  EXPECT_NE(first, later) << "a galley unused for a frame is dropped";
}

TEST(GlyphAtlas, GrowsByPagesAndReusesTheLeastRecentlyUsed) {
  // 32-pixel pages hold four 10-pixel glyphs each.
  tk::GlyphAtlas atlas({.page_side = 32, .max_pages = 2});
  // The keys differ only in the glyph number, which is enough to make them separate entries.
  auto key = [](std::uint32_t g) { return tk::GlyphKey{0, g, 56}; };
  for (std::uint32_t g = 0; g < 4; ++g) ASSERT_TRUE(atlas.insert(key(g), square(10)));
  EXPECT_EQ(atlas.page_count(), 1);
  // Starting a new frame makes the first page older than the second, and that age decides which
  // page is emptied later.
  atlas.begin_frame();
  for (std::uint32_t g = 4; g < 8; ++g) ASSERT_TRUE(atlas.insert(key(g), square(10)));
  EXPECT_EQ(atlas.page_count(), 2);
  // The slot is copied rather than pointed to, so that the inserts and the eviction that follow
  // cannot alter what is compared.
  const tk::AtlasSlot kept = *atlas.find(key(4));

  atlas.begin_frame();
  // Looking a glyph up counts as using its whole page: finding glyph 5 also protects glyph 4,
  // which shares the page.
  ASSERT_TRUE(atlas.find(key(5)));  // the second page is used in this frame
  // Both pages are full and the limit of two is reached, so room for glyph 8 comes from emptying
  // the page not used in this frame. That drops glyphs 0 to 3 together, yet counts as one
  // eviction.
  ASSERT_TRUE(atlas.insert(key(8), square(10)));
  EXPECT_EQ(atlas.evictions(), 1u);
  EXPECT_EQ(atlas.page_count(), 2);
  EXPECT_FALSE(atlas.find(key(0))) << "the first page was emptied";
  const tk::AtlasSlot* still = atlas.find(key(4));
  ASSERT_TRUE(still);
  EXPECT_EQ(still->x, kept.x);
  EXPECT_EQ(still->y, kept.y);
  // Both pages used in this frame: the atlas grows instead of overwriting them.
  for (std::uint32_t g = 9; g < 13; ++g) ASSERT_TRUE(atlas.insert(key(g), square(10)));
  EXPECT_EQ(atlas.page_count(), 3);
  EXPECT_TRUE(atlas.find(key(8)) && atlas.find(key(4)));
  // No amount of eviction could make room for a 40-pixel glyph on a 32-pixel page, so the insert
  // returns null and callers must allow for that.
  EXPECT_EQ(atlas.insert(key(99), square(40)), nullptr) << "larger than a page";
  EXPECT_EQ(atlas.page(0).pixels[static_cast<std::size_t>(kept.y) * 32 + kept.x].a, 200);
}

TEST(GlyphAtlas, FontsDrawingManySizesEvictButKeepEachFramesGlyphs) {
  // The pages are deliberately small: the sizes run from 12 to 45 pixels in steps of 3, and glyphs
  // of each size need their own entries, so old pages have to be given up along the way.
  tk::Fonts fonts(tk::FontDefinitions::defaults(), {.page_side = 128, .max_pages = 2});
  const std::string text = "The quick brown fox jumps over the lazy dog";
  for (int frame = 0; frame < 12; ++frame) {
    fonts.begin_frame();
    auto g = fonts.layout_simple(text, tk::FontId::proportional(12.0f + 3.0f * frame), tk::Color32::white());
    std::vector<tk::GlyphKey> drawn;
    for (const auto& pg : g->rows[0].glyphs)
      if (fonts.glyph(pg.key)) drawn.push_back(pg.key);
    for (const auto& k : drawn) EXPECT_TRUE(fonts.glyph(k)) << "frame " << frame;
    fonts.end_frame();
  }
  EXPECT_GT(fonts.atlas().evictions(), 0u);
}

// The coverage mapping: every coverage value c of a glyph's bitmap becomes
// 255·(c/255)^γ in the atlas, and a change empties the atlas so that no
// glyph keeps the old mapping.
TEST(GlyphAtlas, CoverageGammaMapsEveryGlyphsAlpha) {
  tk::Fonts fonts;
  EXPECT_EQ(fonts.coverage_gamma(), 1.0f);
  auto g = fonts.layout_simple("a", tk::FontId::proportional(17.0f), tk::Color32::white());
  const tk::GlyphKey key = g->rows[0].glyphs[0].key;
  // Reads the glyph's alpha back from the atlas page. Asking for the glyph draws it again if the
  // atlas was emptied, so each call sees the mapping in force at that moment.
  auto alphas = [&] {
    std::vector<std::uint8_t> out;
    const auto drawn = fonts.glyph(key);
    if (!drawn) return out;
    // The only glyph stored: on the first page, where its coordinates say.
    const float side = static_cast<float>(fonts.atlas().page_side());
    const tk::ColorImage& page = fonts.atlas().page(0);
    // Texture coordinates are fractions of the page side, so multiplying by the side gives pixels;
    // rounding removes float error that truncation could turn into an offset of one pixel.
    const auto x0 = static_cast<std::size_t>(std::lround(drawn->uv.min.x * side));
    const auto y0 = static_cast<std::size_t>(std::lround(drawn->uv.min.y * side));
    const auto w = static_cast<std::size_t>(std::lround(drawn->rect.width()));
    const auto h = static_cast<std::size_t>(std::lround(drawn->rect.height()));
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) out.push_back(page.pixels[(y0 + y) * page.width + x0 + x].a);
    return out;
  };
  const std::vector<std::uint8_t> plain = alphas();
  // Coverage 0 and 255 map to themselves under any positive exponent, so without a value in
  // between the comparison below would prove nothing.
  ASSERT_TRUE(std::ranges::any_of(plain, [](std::uint8_t a) { return a > 0 && a < 255; })) << "an edge";

  fonts.set_coverage_gamma(0.75f);
  EXPECT_EQ(fonts.atlas().glyph_count(), 0u) << "emptied";
  const std::vector<std::uint8_t> light = alphas();
  ASSERT_EQ(light.size(), plain.size());
  // An exponent below 1 raises partial coverage: a value of 128 becomes 255 × (128/255)^0.75,
  // about 152.
  for (std::size_t i = 0; i < plain.size(); ++i)
    EXPECT_EQ(light[i], std::lround(255.0 * std::pow(plain[i] / 255.0, 0.75))) << i;

  // Nonsense counts as the plain mapping.
  for (float bad : {0.0f, -1.0f, std::numeric_limits<float>::infinity()}) {
    // The first bad value has to undo the 0.75 set above and the later ones must leave the plain
    // mapping in place. The getter reports the mapping in effect, not the number passed in.
    fonts.set_coverage_gamma(bad);
    EXPECT_EQ(fonts.coverage_gamma(), 1.0f);
    EXPECT_EQ(alphas(), plain);
  }
}

// Every glyph is drawn where the layout measured it, fractions of a pixel
// included, so the gaps between letters are the font's and a row ends
// within the width it was measured at (a clip to that width cuts nothing).
TEST(TextLayer, GlyphsAreDrawnWhereTheRowWasMeasured) {
  Harness h;
  tk::Fonts& fonts = h.ctx.fonts();
  // The fractional x is deliberate: rounding the origin to 10 would shift the glyphs by 0.3
  // pixels, far beyond the tolerance of 0.01.
  const tk::Vec2 at{10.3f, 20.0f};
  for (float size : {11.0f, 12.0f, 13.5f}) {
    SCOPED_TRACE(size);
    // Declared outside the frame so that the galley painted inside it can still be measured
    // afterwards.
    std::shared_ptr<const tk::Galley> g;
    auto out = h.frame([&](tk::Ui& ui) {
      g = fonts.layout_simple("pdflatex-4-pages.pdf  1.7 MB", tk::FontId::proportional(size), tk::Color32::white());
      ui.painter().galley(at, *g);
    });
    ASSERT_EQ(g->rows.size(), 1u);
    std::vector<float> expected;
    for (const auto& pg : g->rows[0].glyphs)
      if (auto d = fonts.glyph(pg.key)) expected.push_back(at.x + pg.x + pg.dx + d->rect.min.x);
    std::vector<float> drawn;
    float right = 0.0f;
    // Every group of four vertices in the frame is taken as one glyph, so this works only while
    // the frame paints nothing but the galley; the count check below would reveal anything extra.
    for (int l = 0; l < out.draw_data->CmdListsCount; ++l) {
      const auto& v = out.draw_data->CmdLists[l]->VtxBuffer;
      for (int q = 0; q + 3 < v.Size; q += 4) {
        // Taking the smallest and largest x of the four corners avoids relying on the order in
        // which they were written.
        float x0 = v[q].pos.x, x1 = v[q].pos.x;
        for (int k = 1; k < 4; ++k) {
          x0 = std::min(x0, v[q + k].pos.x);
          x1 = std::max(x1, v[q + k].pos.x);
        }
        drawn.push_back(x0);
        right = std::max(right, x1);
      }
    }
    ASSERT_EQ(drawn.size(), expected.size());
    // Sorting both lists compares positions without assuming that quads are emitted in the order
    // of the row.
    std::sort(drawn.begin(), drawn.end());
    std::sort(expected.begin(), expected.end());
    for (std::size_t i = 0; i < drawn.size(); ++i) EXPECT_NEAR(drawn[i], expected[i], 0.01f) << "glyph " << i;
    // The bitmap of the last letter may hold a sliver of edge coverage past it.
    EXPECT_LE(right, at.x + g->size().x + 0.5f) << "the last letter runs past the measured width";
  }
}

// Italic text is the upright layout sheared at paint time: the same galley
// width, each glyph's top edge moved right of its bottom edge by its height
// times the slant, and the bottom of a glyph resting on the baseline in place.
TEST(TextLayer, ItalicsLeanEachGlyphAboutTheBaselineWithoutChangingTheLayout) {
  Harness h;
  tk::Fonts& fonts = h.ctx.fonts();
  tk::TextFormat upright{tk::FontId::proportional(20.0f), tk::Color32::white()};
  tk::TextFormat italic = upright;
  italic.italics = true;
  const auto a = fonts.layout(tk::LayoutJob::simple("Hmm", upright));
  const auto b = fonts.layout(tk::LayoutJob::simple("Hmm", italic));
  EXPECT_EQ(a->size().x, b->size().x);
  // Paints the galley in a frame of its own and copies the vertices out by value, because the
  // second call runs another frame while the first result is still needed.
  auto quads = [&](const tk::Galley& g) {
    std::vector<std::array<ImDrawVert, 4>> out;
    auto drawn = h.frame([&](tk::Ui& ui) { ui.painter().galley({10.0f, 10.0f}, g); });
    for (int l = 0; l < drawn.draw_data->CmdListsCount; ++l) {
      const auto& v = drawn.draw_data->CmdLists[l]->VtxBuffer;
      for (int q = 0; q + 3 < v.Size; q += 4) out.push_back({v[q], v[q + 1], v[q + 2], v[q + 3]});
    }
    return out;
  };
  const auto straight = quads(*a), leaning = quads(*b);
  // "Hmm" has three glyphs, all with ink, so quad i is the same letter in both lists.
  ASSERT_EQ(straight.size(), 3u);
  ASSERT_EQ(leaning.size(), 3u);
  const float baseline = std::round(10.0f + a->rows[0].ascent);
  for (std::size_t i = 0; i < 3; ++i) {
    // corners: top-left, top-right, bottom-right, bottom-left
    const auto& s = straight[i];
    const auto& t = leaning[i];
    EXPECT_EQ(s[0].pos.x, s[3].pos.x) << "upright glyphs stay upright";
    const float height = t[3].pos.y - t[0].pos.y;
    // The lean grows with the glyph's height: a quad 15 pixels tall has its top edge about 3.2
    // pixels to the right of its bottom edge.
    EXPECT_NEAR(t[0].pos.x - t[3].pos.x, height * 0.2126f, 0.01f) << "glyph " << i;
    EXPECT_NEAR(t[3].pos.x, s[3].pos.x - (baseline - t[3].pos.y) * 0.2126f, 0.01f) << "glyph " << i;
    // Equal texture coordinates show that both styles use the same atlas entry: the slant lies in
    // the corner positions and needs no second bitmap.
    EXPECT_EQ(t[0].uv.x, s[0].uv.x);
  }
}

}  // namespace QUARN_TEST_FILE
