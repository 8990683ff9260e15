#include <gtest/gtest.h>

#include "quarn_render/text/layout.hpp"
#include "quarn_render/text/order.hpp"
#include "text/assemble.hpp"
#include "text/float.hpp"
#include "text/unicode.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <limits>

namespace QUARN_TEST_FILE {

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

// The look-back covers the four places before a glyph, kept or dropped: a
// fifth copy still finds the first, a sixth sees only dropped copies.
TEST(Layout, OverprintLookBackIsFourPlaces) {
  for (const auto& [copies, kept] : {std::pair{5, 1}, std::pair{6, 2}}) {
    std::vector<TextGlyph> glyphs;
    for (int i = 0; i < copies; ++i) glyphs.push_back(g("A", 0.01f * static_cast<float>(i), 0, 6));
    EXPECT_EQ(layout::arrange(glyphs).order.size(), static_cast<std::size_t>(kept)) << copies << " copies";
  }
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

// Line pieces drawn out of order (every line's start first, then every
// line's end, then the raised marks) on lines of two sizes: each piece finds
// its line however many lines lie between.
TEST(Layout, PiecesDrawnOutOfOrderJoinTheirLines) {
  constexpr int kLines = 30;
  std::vector<TextGlyph> glyphs;
  std::vector<float> tops, sizes;
  float top = 0;
  for (int i = 0; i < kLines; ++i) {
    const float size = i % 3 == 0 ? 14 : 10;
    tops.push_back(top);
    sizes.push_back(size);
    top += size + 4;
  }
  std::string expected;
  for (int i = 0; i < kLines; ++i) word(glyphs, "l" + std::to_string(i), 0, tops[i], 6, sizes[i]);
  std::vector<float> ends;
  for (int i = 0; i < kLines; ++i) {
    const std::string right = "r" + std::to_string(i);
    const float x = 6.0f * static_cast<float>(1 + std::to_string(i).size()) + 6;
    word(glyphs, right, x, tops[i], 6, sizes[i]);
    ends.push_back(x + 6.0f * static_cast<float>(right.size()));
  }
  for (int i = 0; i < kLines; i += 5)
    glyphs.push_back(g("*", ends[i], tops[i] - 0.3f * sizes[i], 4, 0.6f * sizes[i]));
  for (int i = 0; i < kLines; ++i) {
    if (i > 0) expected += "\n";
    expected += "l" + std::to_string(i) + " r" + std::to_string(i) + (i % 5 == 0 ? "*" : "");
  }
  EXPECT_EQ(text_of(glyphs), expected);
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

// Text along a curve: every glyph turned a little further than the one
// before comes out as one line, apart from the upright line above it.
TEST(Assembly, TextAlongACurveIsOneLine) {
  std::vector<CollectedGlyph> glyphs;
  for (int i = 0; i < 4; ++i) {
    CollectedGlyph c;
    c.glyph = g(std::string(1, char('a' + i)), 100 + i * 6.0f, 100, 6);
    c.direction[0] = 1;
    c.direction[1] = 0;
    glyphs.push_back(c);
  }
  float x = 100, y = 200;
  for (int i = 0; i < 5; ++i) {
    const double angle = 0.25 * i;
    const float dx = static_cast<float>(std::cos(angle)), dy = static_cast<float>(std::sin(angle));
    const float nx = -dy * 10, ny = dx * 10;  // towards the glyph's top (page y down)
    CollectedGlyph c;
    c.direction[0] = dx;
    c.direction[1] = dy;
    c.quadrant = 0;
    c.glyph.text = std::string(1, char('V' + i));
    c.glyph.dir = {dx, dy};
    const Point p0{x, y}, p1{x + 6 * dx, y + 6 * dy};
    c.glyph.quad = {p0, p1, Point{p1.x - nx, p1.y - ny}, Point{p0.x - nx, p0.y - ny}};
    float x0 = p0.x, y0 = p0.y, x1 = p0.x, y1 = p0.y;
    for (const auto& q : c.glyph.quad) {
      x0 = std::fmin(x0, q.x);
      y0 = std::fmin(y0, q.y);
      x1 = std::fmax(x1, q.x);
      y1 = std::fmax(y1, q.y);
    }
    c.glyph.rect = {x0, y0, x1, y1};
    glyphs.push_back(c);
    x = p1.x;
    y = p1.y;
  }
  EXPECT_EQ(assemble_page_text(glyphs, 612, 792).plain_text(), "abcd\nVWXYZ");
}

// Layout's min and max give what the library's fmin and fmax give, bit for
// bit, NaN included. Which zero a tie of +0 and -0 gives is left open by the
// language, and the library's own answer differs between builds (an inlined
// builtin or the libc call), so there either zero is right.
TEST(TextFloat, MinAndMaxAreTheLibrarys) {
  const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
  const std::vector<float> values{0.0f, -0.0f, 1.0f, -1.0f, 2.5f, inf, -inf, nan, -nan, 1e-40f};
  for (float a : values) {
    for (float b : values) {
      const bool zeros = a == 0 && b == 0;
      const auto same = [zeros](auto x, auto y) {
        if (zeros) return x == 0 && y == 0;
        return std::isnan(x) ? std::isnan(y) : std::bit_cast<decltype(x)>(x) == std::bit_cast<decltype(y)>(y) &&
                                                   std::signbit(x) == std::signbit(y);
      };
      EXPECT_TRUE(same(fp::min(a, b), std::fmin(a, b))) << a << " " << b;
      EXPECT_TRUE(same(fp::max(a, b), std::fmax(a, b))) << a << " " << b;
      const double da = a, db = b;
      EXPECT_TRUE(same(fp::min(da, db), std::fmin(da, db))) << a << " " << b;
      EXPECT_TRUE(same(fp::max(da, db), std::fmax(da, db))) << a << " " << b;
    }
  }
}

// The character tests read text as decode() does, broken UTF-8 included.
TEST(TextUnicode, CharacterTestsReadTextAsDecodeDoes) {
  for (const std::string text : {"", " ", "\t\n\r", "a", " a ", "\xC2\xA0", "\xE2\x80\x83 ", "\xD8\xB3",
                                 "x\xD8\xB3", "\xFF", "\xC2", "\xE2\x80", "\xED\xA0\x80", "\x1F", "\xC2\x85",
                                 "\xEF\xBF\xBD", "\xF0\x9E\xA4\x80"}) {
    const auto chars = unicode::decode(text);
    const bool blank = std::all_of(chars.begin(), chars.end(), [](char32_t c) { return unicode::is_white_space(c); });
    const bool rtl = std::any_of(chars.begin(), chars.end(), [](char32_t c) { return unicode::is_rtl(c); });
    const bool printable = std::any_of(chars.begin(), chars.end(), [](char32_t c) { return unicode::is_printable(c); });
    EXPECT_EQ(unicode::is_blank(text), blank) << text;
    EXPECT_EQ(unicode::has_rtl(text), rtl) << text;
    EXPECT_EQ(unicode::has_printable(text), printable) << text;
    std::u32string seen;
    unicode::any_char(text, [&](char32_t c) {
      seen.push_back(c);
      return false;
    });
    EXPECT_EQ(seen, std::u32string(chars.begin(), chars.end())) << text;
  }
}

}  // namespace QUARN_TEST_FILE
