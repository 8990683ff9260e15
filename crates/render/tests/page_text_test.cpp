#include "quarn_render/text.hpp"

#include <gtest/gtest.h>

#include <limits>

#include "text/unicode.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_render::text;

namespace {

// Builds a page from lines of glyphs; '_' before a glyph sets its space flag.
// Glyphs are 10 wide, lines 20 apart.
PageText page(const std::vector<std::string>& lines) {
  PageText t;
  for (std::size_t l = 0; l < lines.size(); ++l) {
    float x = 0;
    bool space = false;
    for (char32_t c : unicode::decode(lines[l])) {
      if (c == U'_') {
        space = true;
        continue;
      }
      TextGlyph g;
      unicode::append_utf8(g.text, c);
      const float y = static_cast<float>(l) * 20;
      g.rect = {x, y, x + 10, y + 10};
      g.quad = {Point{x, y + 10}, Point{x + 10, y + 10}, Point{x + 10, y}, Point{x, y}};
      t.glyphs.push_back(g);
      t.lines.push_back(static_cast<std::uint32_t>(l));
      t.spaces.push_back(space);
      space = false;
      x += 10;
    }
  }
  return t;
}

}  // namespace

TEST(PageText, PlainTextAndRanges) {
  EXPECT_EQ(page({"Hi", "you"}).plain_text(), "Hi\nyou");
  EXPECT_EQ(page({"Hi", "yo_u"}).plain_text(), "Hi\nyo u");
  const auto t = page({"Hi", "you"});
  EXPECT_EQ(t.text_of(1, 4), "i\nyo");
  EXPECT_EQ(t.text_of(3, 3), "");
  EXPECT_EQ(t.text_of(3, 100), "ou");
  EXPECT_EQ(t.text_of(9, 12), "");
  // Line and space lists shorter than the glyph list end the text there.
  for (bool cut_lines : {true, false}) {
    auto short_lists = page({"ab", "cd"});
    if (cut_lines) short_lists.lines.resize(2);
    else short_lists.spaces.resize(2);
    EXPECT_EQ(short_lists.plain_text(), "ab");
  }
}

TEST(PageText, Search) {
  struct Case {
    std::vector<std::string> lines;
    std::string query;
    bool match_case, whole_words;
    std::vector<Hit> hits;
  };
  const std::vector<Case> cases{
      {{"Hi", "you"}, "hi you", false, false, {{0, 5}}},
      {{"Hi", "you"}, "HI", true, false, {}},
      {{"hello_world"}, "  hello   world ", false, false, {{0, 10}}},
      {{"aaaa"}, "aa", false, false, {{0, 2}, {2, 4}}},
      {{"concatenate"}, "cat", false, true, {}},
      {{"cat5"}, "cat", false, true, {}},
      {{"cat,"}, "cat", false, true, {{0, 3}}},
      {{"(cat)"}, "cat", false, true, {{1, 4}}},
      {{"concatenate"}, "cat", false, false, {{3, 6}}},
      {{"İstanbul"}, "istanbul", false, false, {{0, 8}}},
      {{"Istanbul"}, "İSTANBUL", false, false, {{0, 8}}},
      {{"ΟΔΥΣΣΕΥΣ"}, "οδυσσευς", false, false, {{0, 8}}},
      {{"abc"}, "   ", false, false, {}},
      // A rejected whole-word candidate does not hide a later one.
      {{"acat_cat"}, "cat", false, true, {{4, 7}}},
      {{"acat_cat"}, "cat", false, false, {{1, 4}, {4, 7}}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(page(c.lines).find_opts(c.query, c.match_case, c.whole_words), c.hits) << c.query;
  const auto five = page({"x_x_x_x_x"});
  EXPECT_EQ(five.find_opts_limited("x", false, false, 1), (std::vector<Hit>{{0, 1}}));
  EXPECT_TRUE(five.find_opts_limited("x", false, false, 0).empty());
  EXPECT_EQ(five.find_opts("x", false, false).size(), 5u);
}

// The redaction patterns see every white-space character as one space of
// its own; a space put in where words or lines meet belongs to no glyph.
TEST(PageText, PatternTextKeepsEverySpaceItsOwn) {
  constexpr std::size_t none = PatternText::kNoGlyph;
  struct Case {
    std::vector<std::string> lines;
    std::u32string chars;
    std::vector<std::size_t> owner;
  };
  const Case cases[] = {
      {{"ab_cd"}, U"ab cd", {0, 1, none, 2, 3}},
      // Two spaces stay two.
      {{"1  9"}, U"1  9", {0, 1, 2, 3}},
      {{"a\t\u00a0b"}, U"a  b", {0, 1, 2, 3}},
      {{"a", "b"}, U"a b", {0, none, 1}},
      // White space already there: nothing is put in.
      {{"a ", "b"}, U"a b", {0, 1, 2}},
      {{"a _b"}, U"a b", {0, 1, 2}},
      {{}, U"", {}},
  };
  for (const auto& c : cases) {
    const auto t = page(c.lines).pattern_text();
    EXPECT_EQ(t.chars, c.chars);
    EXPECT_EQ(t.owner, c.owner);
  }
  const auto t = page({"ab_cd"}).pattern_text();
  EXPECT_EQ(t.glyphs(1, 4), (Hit{1, 3}));
  EXPECT_EQ(t.glyphs(2, 3), std::nullopt) << "only the space put in";
  EXPECT_EQ(t.glyphs(3, 9), (Hit{2, 4}));
}

TEST(PageText, FoldCase) {
  EXPECT_EQ(fold_case("İIıi"), "iiii");
  EXPECT_EQ(fold_case("ΣσςA"), "σσσa");
  EXPECT_EQ(fold_case("ÄÖÜ"), "äöü");
}

TEST(PageText, Rectangles) {
  const auto t = page({"ab", "cd"});
  EXPECT_EQ(t.line_rects(1, 3), (std::vector<Rect>{{10, 0, 20, 10}, {0, 20, 10, 30}}));
  EXPECT_EQ(t.line_rects(0, 2), (std::vector<Rect>{{0, 0, 20, 10}}));
  EXPECT_TRUE(t.line_rects(2, 1).empty());
  EXPECT_EQ(t.glyph_rects({0, 1, 3, 99, 2}), (std::vector<Rect>{{0, 0, 20, 10}, {10, 20, 20, 30}}));
  EXPECT_EQ(t.glyphs_in({25, 35, 5, -5}), (std::vector<std::size_t>{0, 1, 2, 3}));
  EXPECT_EQ(t.glyphs_in({0, 0, 12, 12}), (std::vector<std::size_t>{0}));
}

TEST(PageText, Nearest) {
  EXPECT_FALSE(PageText{}.nearest({0, 0}));
  const auto t = page({"ab"});
  EXPECT_EQ(t.nearest({15, 5}), 1u);
  // Outside every glyph: one box 2 pt above the point (key 6) loses to one
  // 5 pt to the side spanning it vertically (key 5).
  PageText two;
  auto glyph = [](Rect r) {
    TextGlyph g;
    g.text = "x";
    g.rect = r;
    g.quad = {Point{r[0], r[3]}, Point{r[2], r[3]}, Point{r[2], r[1]}, Point{r[0], r[1]}};
    return g;
  };
  two.glyphs = {glyph({0, 0, 20, 8}), glyph({25, 5, 35, 15})};
  two.lines = {0, 0};
  two.spaces = {false, false};
  EXPECT_EQ(two.nearest({10, 10}), 0u);  // first: 2 above (key 6); second: 15 to the side
  EXPECT_EQ(two.nearest({20, 10}), 1u);      // second: 5 to the side (key 5); first: 2 above (key 6)
}

TEST(PageText, WordAt) {
  const auto t = page({"foo-bar_baz", "next"});
  EXPECT_EQ(t.word_at(2), (std::pair<std::size_t, std::size_t>{0, 6}));
  EXPECT_EQ(t.word_at(8), (std::pair<std::size_t, std::size_t>{7, 9}));
  EXPECT_EQ(t.word_at(10), (std::pair<std::size_t, std::size_t>{10, 13}));
  EXPECT_FALSE(t.word_at(99));
}

TEST(PageText, ColumnText) {
  // Cells given in column order; rows come out row by row.
  PageText t;
  auto add = [&](const std::string& text, float x, float y, std::uint32_t line) {
    float cx = x;
    for (char32_t c : unicode::decode(text)) {
      TextGlyph g;
      unicode::append_utf8(g.text, c);
      g.rect = {cx, y, cx + 5, y + 10};
      g.quad = {Point{cx, y + 10}, Point{cx + 5, y + 10}, Point{cx + 5, y}, Point{cx, y}};
      t.glyphs.push_back(g);
      t.lines.push_back(line);
      t.spaces.push_back(false);
      cx += 5;
    }
  };
  add("Name", 0, 0, 0);
  add("Alice", 0, 20, 1);
  add("Age", 100, 0, 2);
  add("30", 100, 20, 3);
  std::vector<std::size_t> all(t.glyphs.size());
  for (std::size_t i = 0; i < all.size(); ++i) all[i] = i;
  EXPECT_EQ(t.column_text(all), "Name\tAge\nAlice\t30");

  PageText rtl;
  std::swap(rtl, t);
  add("اسم", 0, 0, 0);
  add("عمر", 100, 0, 1);
  std::vector<std::size_t> idx(t.glyphs.size());
  for (std::size_t i = 0; i < idx.size(); ++i) idx[i] = i;
  EXPECT_EQ(t.column_text(idx), "عمر\tاسم");

  // A rotated label: its lines joined by line feeds, in selection order,
  // whatever their positions.
  PageText rotated;
  std::swap(rotated, t);
  add("up", 0, 50, 0);
  add("on", 0, 0, 1);
  for (auto& g : t.glyphs) g.dir = {0, -1};
  EXPECT_EQ(t.column_text({0, 1, 2, 3}), "up\non");
}

// The plain search ignores letter case and word boundaries and stops at
// no count: every hit of the general form with both options off.
TEST(PageText, PlainFindIsEveryHitWithoutOptions) {
  const struct {
    std::vector<std::string> lines;
    const char* query;
  } cases[] = {{{"Cat concatenate CAT"}, "cat"}, {{"x_x_x_x_x_x_x"}, "x"}, {{"abc"}, "zz"}, {{"İstanbul"}, "istanbul"}};
  for (const auto& c : cases) {
    const auto t = page(c.lines);
    EXPECT_EQ(t.find(c.query), t.find_opts_limited(c.query, false, false, std::numeric_limits<std::size_t>::max()))
        << c.query;
  }
  EXPECT_EQ(page({"Cat concatenate CAT"}).find("cat").size(), 3u);
}

}  // namespace QUARN_TEST_FILE
