#include <gtest/gtest.h>

#include "quarn_render/text/layout.hpp"
#include "quarn_render/text/order.hpp"
#include "text/assemble.hpp"
#include "text/unicode.hpp"

using namespace quarn_render::text;

namespace {

// A glyph box in the flow frame: x along the line, y down; height = size.
TextGlyph g(std::string text, float x0, float top, float w, float size = 10) {
  TextGlyph out;
  out.text = std::move(text);
  out.rect = {x0, top, x0 + w, top + size};
  out.quad = {Point{x0, top + size}, Point{x0 + w, top + size}, Point{x0 + w, top}, Point{x0, top}};
  return out;
}

// A word of equal-width glyphs starting at x.
void word(std::vector<TextGlyph>& out, const std::string& text, float x, float top, float w = 6, float size = 10) {
  for (char32_t c : unicode::decode(text)) {
    std::string s;
    unicode::append_utf8(s, c);
    out.push_back(g(s, x, top, w, size));
    x += w;
  }
}

std::string text_of(const std::vector<TextGlyph>& glyphs) {
  const auto a = layout::arrange(glyphs);
  PageText t;
  for (std::size_t k = 0; k < a.order.size(); ++k) {
    t.glyphs.push_back(glyphs[a.order[k]]);
    t.lines.push_back(a.lines[k]);
    t.spaces.push_back(a.spaces[k]);
  }
  return t.plain_text();
}

}  // namespace

TEST(Layout, SingleAndEmpty) {
  const auto a = layout::arrange({g("A", 0, 0, 6)});
  EXPECT_EQ(a.order, std::vector<std::size_t>{0});
  EXPECT_EQ(a.lines, std::vector<std::uint32_t>{0});
  EXPECT_EQ(a.spaces, std::vector<bool>{false});
  EXPECT_TRUE(layout::arrange({}).order.empty());
}

TEST(Layout, WordsAndSpaces) {
  std::vector<TextGlyph> glyphs;
  word(glyphs, "Hello", 0, 0);
  word(glyphs, "world", 36, 0);  // a gap of 6 after "Hello"
  EXPECT_EQ(text_of(glyphs), "Hello world");
}

TEST(Layout, OverprintedGlyphsAndRunsComeOutOnce) {
  std::vector<TextGlyph> bold;
  for (const char* c : {"B", "o", "l", "d"}) {
    const float x = 6.0f * static_cast<float>(bold.size() / 2);
    bold.push_back(g(c, x, 0, 6));
    bold.push_back(g(c, x + 0.1f, 0, 6));  // fake bold: the glyph again, 0.1 pt right
  }
  EXPECT_EQ(text_of(bold), "Bold");
  std::vector<TextGlyph> shadow;
  word(shadow, "Shadow", 0, 0);
  word(shadow, "Shadow", 0.1f, 0.1f);  // the whole word drawn again
  EXPECT_EQ(text_of(shadow), "Shadow");
}

TEST(Layout, RaisedMarkJoinsItsLine) {
  std::vector<TextGlyph> glyphs;
  word(glyphs, "note", 0, 100);
  glyphs.push_back(g("1", 24, 97, 4, 6));  // footnote digit raised by 0.3 em, smaller
  word(glyphs, "next", 0, 120);
  const auto a = layout::arrange(glyphs);
  EXPECT_EQ(text_of(glyphs), "note1\nnext");
  EXPECT_EQ(a.lines[4], a.lines[0]);
}

TEST(Layout, ColumnsAreReadOneAfterTheOther) {
  std::vector<TextGlyph> across, down;
  for (int row = 0; row < 5; ++row) {
    word(across, "left", 0, row * 12.0f);
    word(across, "right", 100, row * 12.0f);  // five times the font size away
  }
  for (int row = 0; row < 5; ++row) word(down, "left", 0, row * 12.0f);
  for (int row = 0; row < 5; ++row) word(down, "right", 100, row * 12.0f);
  const std::string expected = "left\nleft\nleft\nleft\nleft\nright\nright\nright\nright\nright";
  EXPECT_EQ(text_of(across), expected);
  EXPECT_EQ(text_of(down), expected);
}

TEST(Layout, StampedTextStaysApart) {
  std::vector<TextGlyph> glyphs;
  word(glyphs, "ABCDEF", 0, 0);
  word(glyphs, "xyz", 8, 0.5f);  // drawn over the first string on the same baseline
  EXPECT_EQ(text_of(glyphs), "ABCDEF xyz");
}

TEST(Layout, RightToLeftLinesComeOutInLogicalOrder) {
  struct Case {
    std::vector<std::pair<std::string, float>> visual;  // text and x, left to right
    std::string expected;
  };
  // Arabic letters are given in visual order (the logical first letter is
  // rightmost); numbers keep their left-to-right order.
  for (const auto& c : std::vector<Case>{
           {{{"2", 0}, {"0", 6}, {"2", 12}, {"4", 18}, {"ة", 30}, {"ن", 36}, {"س", 42}}, "سنة 2024"},
           {{{"1", 0}, {"2", 6}, {".", 12}, {"5", 15}, {"ر", 27}, {"ع", 33}, {"س", 39}}, "سعر 12.5"},
           {{{"S", 0}, {"a", 6}, {"y", 12}, {"ب", 24}, {"ا", 30}, {"ب", 36}, {"k", 48}, {"i", 54}, {"n", 60}, {"d", 66}},
            "Say باب kind"},
       }) {
    std::vector<TextGlyph> glyphs;
    for (const auto& [t, x] : c.visual) glyphs.push_back(g(t, x, 0, t == "." ? 3 : 6));
    EXPECT_EQ(text_of(glyphs), c.expected);
  }
}

TEST(Layout, ScriptsWithoutWordSpaces) {
  std::vector<TextGlyph> cjk;
  for (int i = 0; i < 4; ++i) cjk.push_back(g(i % 2 ? "文" : "中", i * 12.0f + (i == 2 ? 2 : 0), 0, 10));
  EXPECT_EQ(text_of(cjk), "中文中文");
  std::vector<TextGlyph> latin;
  for (int i = 0; i < 4; ++i) latin.push_back(g(i % 2 ? "b" : "a", i * 12.0f + (i == 2 ? 2 : 0), 0, 10));
  EXPECT_EQ(text_of(latin), "ab ab");
}

TEST(Layout, DotLeadersDoNotSetTheSpaceThreshold) {
  std::vector<TextGlyph> glyphs;
  word(glyphs, "Intro", 0, 0);
  float x = 34;
  for (int i = 0; i < 8; ++i, x += 4) glyphs.push_back(g(".", x, 0, 2));
  word(glyphs, "7", x + 2, 0);
  // Leaders are left out of the gap statistics, so the wide gaps between
  // the dots do not raise the threshold above the letters' spacing.
  const std::string text = text_of(glyphs);
  EXPECT_EQ(text.substr(0, 6), "Intro ");
}

// Assembly: flows in every direction are merged into one reading order.
TEST(Assembly, UprightAndRotatedFlows) {
  auto collected = [](std::string text, float x, float y, double dx, double dy, std::size_t quadrant) {
    CollectedGlyph c;
    c.quadrant = quadrant;
    c.direction[0] = dx;
    c.direction[1] = dy;
    c.glyph = g(std::move(text), x, y, 6);
    c.glyph.dir = {static_cast<float>(dx), static_cast<float>(dy)};
    return c;
  };
  EXPECT_TRUE(assemble_page_text({}, 612, 792).glyphs.empty());
  std::vector<CollectedGlyph> glyphs;
  for (int i = 0; i < 3; ++i) glyphs.push_back(collected(std::string(1, char('a' + i)), 100 + i * 6.0f, 100, 1, 0, 0));
  // A caption turned by a quarter turn (top to bottom), lower on the page.
  for (int i = 0; i < 2; ++i) {
    CollectedGlyph c = collected(std::string(1, char('X' + i)), 300, 400 + i * 6.0f, 0, 1, 1);
    c.glyph.rect = {300, 400 + i * 6.0f, 310, 406 + i * 6.0f};
    c.glyph.quad = {Point{300, 400 + i * 6.0f}, Point{300, 406 + i * 6.0f}, Point{310, 406 + i * 6.0f},
                    Point{310, 400 + i * 6.0f}};
    glyphs.push_back(c);
  }
  const auto t = assemble_page_text(glyphs, 612, 792);
  EXPECT_EQ(t.plain_text(), "abc\nXY");
  ASSERT_EQ(t.lines.size(), 5u);
  EXPECT_EQ(t.lines[0], 0u);
  EXPECT_EQ(t.lines[3], 1u);
}
