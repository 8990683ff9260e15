/*
 * Pins down the text layer that form appearances are built on: reading a /DA string, writing
 * numbers, choosing and measuring a font, and fitting text into a widget's box. The early tests
 * call the parsers and FontText directly, while the later ones build a small form, enumerate its
 * fields and hand one to text_box, whose TextBox then answers fits and fitted_edit. Expected
 * widths come from quarn_fonts::helvetica_width or from Courier's fixed pitch, so the limits sit
 * right at the edge of what fits. Sizes are in points, and an unset size means automatic.
 */
#include "quarn_forms/appearance.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarn_fonts/win_ansi.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms;
using namespace quarn_forms::appearance;
using Form = quarn_testkit::FormBuilder;

// The expected Da holds the font name, the size and the fill colour operator as text. A size is
// held to 0 through 300, so 1000 becomes 300 and -3 becomes 0, but one that isn't a finite number
// becomes 0 and not the upper limit. Stroke operators such as RG are ignored, the last valid fill
// colour wins, and a colour keeps its spelling (.5 g stays .5 g). A Tf without a name before it
// leaves the defaults Helv, 0 and 0 g.
TEST(Appearance, ParseDefaultAppearance) {
  struct Case {
    const char* text;
    Da expected;
  };
  const std::vector<Case> cases = {
      {"/Helv 12 Tf 0 g", {"Helv", 12, "0 g"}},
      {"0.2 0.4 0.6 rg /TiRo 9.5 Tf", {"TiRo", 9.5, "0.2 0.4 0.6 rg"}},
      {"/F1 0 Tf 1 0 0 RG", {"F1", 0, "0 g"}},
      {"/F1 1000 Tf", {"F1", 300, "0 g"}},
      {"/F1 -3 Tf", {"F1", 0, "0 g"}},
      {"/F1 x Tf .5 g", {"F1", 0, ".5 g"}},
      {"12 Tf", {"Helv", 0, "0 g"}},
      {"x y z rg", {"Helv", 0, "0 g"}},
      {"//F2 7 Tf 0 0 0 1 k 0.1 g", {"F2", 7, "0.1 g"}},
      {"/ 7 Tf", {"", 7, "0 g"}},
      {"", {"Helv", 0, "0 g"}},
      // Operands that read as NaN or infinity would reach the content as written.
      {"/F1 9 Tf nan g", {"F1", 9, "0 g"}},
      {"/F1 9 Tf 1 inf 0 rg", {"F1", 9, "0 g"}},
      {"/F1 inf Tf", {"F1", 0, "0 g"}},
  };
  for (const auto& c : cases) EXPECT_EQ(parse_da(c.text), c.expected) << c.text;
}

// Content numbers carry at most three decimals with trailing zeros cut, so 100.0001 prints as 100.
// A value that rounds to zero must print without a sign: -0.0004 gives 0, while -0.0006 rounds to
// -0.001 and keeps it. NaN and the infinities have no spelling in PDF content and become 0.
TEST(Appearance, NumbersForContent) {
  const std::vector<std::pair<double, const char*>> cases = {
      {12, "12"},
      {11.5, "11.5"},
      {1.0 / 3, "0.333"},
      {2.0 / 3, "0.667"},
      {-0.0004, "0"},
      {-0.0, "0"},
      {-2.25, "-2.25"},
      {100.0001, "100"},
      {0.0006, "0.001"},
      {-0.0006, "-0.001"},
      {std::nan(""), "0"},
      {std::numeric_limits<double>::infinity(), "0"},
      {-std::numeric_limits<double>::infinity(), "0"},
  };
  for (const auto& [v, text] : cases) EXPECT_EQ(n(v), text) << v;
}

// Tab and newline count as encodable, so layout characters don't trigger a change of font.
// Characters WinAnsi lacks are reported by first_unencodable and written as a question mark by
// encode. UCS-2 covers the Basic Multilingual Plane only, so U+1F600 is reported as one whole code
// point and not as half of a surrogate pair.
TEST(Appearance, FontTextFallbackEncoding) {
  FontText win{FontText::WinAnsi{}};
  EXPECT_EQ(win.first_unencodable("a\tb\nc"), std::nullopt);
  EXPECT_EQ(win.first_unencodable("a\u20ACb"), std::nullopt);
  EXPECT_EQ(win.first_unencodable("a\u4E2D"), std::optional<char32_t>(U'\u4E2D'));
  EXPECT_DOUBLE_EQ(win.width("AV", 10), quarn_fonts::helvetica_width("AV", 10));
  EXPECT_EQ(win.encode("a\u4E2D"), (std::vector<std::uint8_t>{'a', '?'}));
  FontText ucs2{FontText::Composite{quarn_fonts::UnicodeCMap::Ucs2}};
  EXPECT_EQ(ucs2.first_unencodable("a\U0001F600"), std::optional<char32_t>(U'\U0001F600'));
}

TEST(Appearance, FontsFromTheFormResources) {
  // The variant is compared with the index of the std::variant inside FontText, so the order of
  // its alternatives matters to this table.
  struct Case {
    const char* font;
    int variant;  // -1 none, else the FontText alternative
  };
  // Symbol and ZapfDingbats, Type 3 fonts and a composite font with Identity-H are turned down,
  // which leaves the caller to use its fallback font.
  const std::vector<Case> cases = {
      {"<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>", 1},
      {"<< /Type /Font /Subtype /Type1 /BaseFont /ZapfDingbats >>", -1},
      {"<< /Type /Font /Subtype /TrueType /BaseFont /Symbol >>", -1},
      {"<< /Type /Font /Subtype /Type3 >>", -1},
      {"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-H >>", -1},
      {"<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /UniGB-UCS2-H >>", 2},
  };
  for (const auto& c : cases) {
    Form form;
    auto font = form.pdf.add(c.font);
    auto doc = form.open("/DR << /Font << /F1 " + Form::ref(font) + " >> >>");
    auto found = dr_font(doc, "F1");
    if (c.variant < 0) {
      EXPECT_FALSE(found) << c.font;
      continue;
    }
    ASSERT_TRUE(found) << c.font;
    // The font comes back as a reference to the form's own object, so an appearance can name it in
    // its resources without copying the dictionary.
    EXPECT_EQ(found->first.as_ref(), std::optional<quarn_cos::object::ObjRef>({font, 0}));
    EXPECT_EQ(static_cast<int>(found->second.value.index()), c.variant) << c.font;
  }
  Form none;
  auto doc = none.open();
  EXPECT_FALSE(dr_font(doc, "Helv"));
}

// The sizes follow from a 100 by 20 widget with 2 points of padding on each side: 100 - 4 = 96 and
// 20 - 4 = 16. A border takes its width off each side, so /W 2 gives 92 by 12, and an inset border
// takes twice that, giving 88 by 8. Without a /BC colour the border takes no room at all.
TEST(Appearance, TextBoxOfAWidget) {
  struct Case {
    std::string entries;
    double width;
    double height;
    std::optional<double> size;
    bool multiline, password, comb;
  };
  // A quarter turn swaps the sides before the padding comes off. In the 3 by 3 box the width stops
  // at 1 while the height is left at -1. Comb needs /MaxLen to know its cell count and gives way
  // to multiline when both flags are set, as in 16777216 + 4096 = 16781312.
  const std::vector<Case> cases = {
      {"", 96, 16, std::nullopt, false, false, false},
      {"/DA (/Helv 9 Tf 0 g)", 96, 16, 9, false, false, false},
      {"/MK << /BC [0] >> /BS << /W 2 >>", 92, 12, std::nullopt, false, false, false},
      {"/MK << /BC [0] >> /BS << /W 2 /S /I >>", 88, 8, std::nullopt, false, false, false},
      {"/BS << /W 2 /S /I >>", 96, 16, std::nullopt, false, false, false},
      {"/MK << /R -90 >>", 16, 96, std::nullopt, false, false, false},
      {"/Rect [0 0 3 3]", 1, -1, std::nullopt, false, false, false},
      {"/Ff 4096", 96, 16, std::nullopt, true, false, false},
      {"/Ff 8192", 96, 16, std::nullopt, false, true, false},
      {"/Ff 16777216 /MaxLen 5", 96, 16, std::nullopt, false, false, true},
      {"/Ff 16777216", 96, 16, std::nullopt, false, false, false},
      {"/Ff 16781312 /MaxLen 5", 96, 16, std::nullopt, true, false, false},
  };
  for (const auto& c : cases) {
    Form form;
    form.raw("/T (t) /FT /Tx " + c.entries);
    auto doc = form.open();
    auto field = read::enumerate(doc).value().fields.at(0);
    auto box = text_box(doc, field, 0);
    ASSERT_TRUE(box) << c.entries;
    EXPECT_DOUBLE_EQ(box->width, c.width) << c.entries;
    EXPECT_DOUBLE_EQ(box->height, c.height) << c.entries;
    EXPECT_EQ(box->size, c.size) << c.entries;
    EXPECT_EQ(box->multiline, c.multiline) << c.entries;
    EXPECT_EQ(box->password, c.password) << c.entries;
    EXPECT_EQ(box->comb, c.comb) << c.entries;
    EXPECT_FALSE(box->font) << "no /DR in the form";
    // The field has a single widget, so index 1 is out of range and yields an empty result instead
    // of a box.
    EXPECT_FALSE(text_box(doc, field, 1));
  }
}

TEST(Appearance, TextBoxFindsTheResourceFont) {
  Form form;
  auto font = form.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  form.raw("/T (t) /FT /Tx /DA (/Cour 10 Tf 0 g)");
  auto doc = form.open("/DR << /Font << /Cour " + Form::ref(font) + " >> >>");
  auto box = text_box(doc, read::enumerate(doc).value().fields.at(0), 0);
  ASSERT_TRUE(box && box->font);
  // Courier is monospaced: every character takes 0.6 of the size.
  EXPECT_NEAR(box->font->width("iiii", 10), 24, 1e-9);
  // At 10 points a Courier character takes 6, so 16 of them fill the 96 point box exactly and
  // still fit; the 17th brings the text to 102.
  EXPECT_TRUE(box->fits(std::string(16, 'W')));
  EXPECT_FALSE(box->fits(std::string(17, 'W')));
}

TEST(Appearance, WrappingLines) {
  FontText win{FontText::WinAnsi{}};
  auto texts = [](const std::vector<Line>& lines) {
    std::vector<std::string> out;
    for (const auto& l : lines) out.push_back(l.text);
    return out;
  };
  // Limits are given as multiples of this width, so each expected break can be read off: 2.5
  // letters of room hold two.
  const double a = quarn_fonts::helvetica_width("a", 10);
  // A CR LF pair is one break, and a break at the end of the text opens a last empty line. A word
  // too long for the line is split between characters, whereas a break at a space drops the space.
  // One character wider than the whole line still gets a line of its own, so wrapping always moves
  // forward.
  EXPECT_EQ(texts(wrap_lines("one\r\ntwo", 1000, win, 10)), (std::vector<std::string>{"one", "two"}));
  EXPECT_EQ(texts(wrap_lines("one\rtwo\n", 1000, win, 10)), (std::vector<std::string>{"one", "two", ""}));
  EXPECT_EQ(texts(wrap_lines("aaaaa", 2.5 * a, win, 10)), (std::vector<std::string>{"aa", "aa", "a"}));
  EXPECT_EQ(texts(wrap_lines("aa aa", 3.5 * a, win, 10)), (std::vector<std::string>{"aa", "aa"}));
  EXPECT_EQ(texts(wrap_lines("W", 1, win, 10)), std::vector<std::string>{"W"});
}

// A password box is measured by its asterisks: WWW counts as three of them and fits, while the
// much narrower iiii needs four and doesn't. A comb box accepts text of any width here, since its
// characters are placed cell by cell.
TEST(Appearance, FitsMeasuresAsTheAppearanceWillDraw) {
  TextBox box;
  box.width = quarn_fonts::helvetica_width("abc", 4);
  box.height = 10;
  EXPECT_TRUE(box.fits("abc")) << "automatic size is tested at 4 points";
  EXPECT_FALSE(box.fits("abcd"));
  EXPECT_TRUE(box.fits(""));

  box.password = true;
  box.width = quarn_fonts::helvetica_width("***", 4);
  EXPECT_TRUE(box.fits("WWW"));
  EXPECT_FALSE(box.fits("iiii"));

  // Starting from a fresh TextBox clears the password flag and the narrow width, which would
  // otherwise decide the next result.
  box = TextBox{};
  box.comb = true;
  EXPECT_TRUE(box.fits(std::string(500, 'W')));

  box = TextBox{};
  box.multiline = true;
  box.size = 10;
  box.width = 1000;
  // At size 10 this is 10.57 + 11.5 - 2 = 20.07 points. A third line would need another 11.5.
  box.height = 1.057 * 10 + 1.15 * 10 - 2;  // room for two lines exactly
  EXPECT_TRUE(box.fits("one\ntwo"));
  EXPECT_FALSE(box.fits("one\ntwo\nthree"));
  box.width = quarn_fonts::helvetica_width("W", 10) - 1;
  EXPECT_FALSE(box.fits("W")) << "a character wider than the box never fits";
}

// The edit is taken as the common start and end of both strings with an insertion between them,
// and only that insertion is shortened. From abc to abXYZc the inserted XYZ is cut to XY, and the
// caret lands after it at 4. Old text that is already too wide stays whole, as with abXYcWW, where
// only the added Z goes. The caret counts characters, not UTF-8 bytes, so two é give 2.
TEST(Appearance, FittedEditCutsOnlyTheInsertion) {
  TextBox box;
  box.size = 10;
  // The tiny surplus keeps rounding in the width sums from rejecting text that fits exactly.
  box.width = quarn_fonts::helvetica_width("abXYc", 10) + 0.0000001;
  box.height = 20;
  struct Case {
    const char* old_text;
    const char* new_text;
    const char* kept;
    std::size_t caret;
  };
  const std::vector<Case> cases = {
      {"abc", "abXYZc", "abXYc", 4},         {"abc", "abXc", "abXc", 3},
      {"abXYc", "abXYcWWWW", "abXYc", 5},    {"abc", "WWWWWabc", "Wabc", 1},
      {"abXYcWW", "abXYcWWZ", "abXYcWW", 7}, {"\u00E9", "\u00E9\u00E9", "\u00E9\u00E9", 2},
  };
  for (const auto& c : cases) {
    auto [text, caret] = box.fitted_edit(c.old_text, c.new_text);
    EXPECT_EQ(text, c.kept) << c.new_text;
    EXPECT_EQ(caret, c.caret) << c.new_text;
  }
}

TEST(Appearance, FittedEditMeasuresFromTheFirstCharacterTheFontLacks) {
  Form form;
  auto font = form.pdf.add("<< /Type /Font /Subtype /Type1 /BaseFont /Courier /Encoding /WinAnsiEncoding >>");
  form.raw("/T (t) /FT /Tx /DA (/Cour 10 Tf 0 g)");
  auto doc = form.open("/DR << /Font << /Cour " + Form::ref(font) + " >> >>");
  auto box = text_box(doc, read::enumerate(doc).value().fields.at(0), 0).value();
  ASSERT_TRUE(box.font);
  EXPECT_FALSE(box.font->can_encode("\u4E2D"));
  // Courier gives 6 points a character; from the CJK character on, the text
  // is measured in the Helvetica fallback, where i is narrow and W wide.
  box.width = 30;
  // In Helvetica at 10 points the two i take 4.44 and each W 9.44, so a third W alone would bring
  // the text past 30.
  auto [text, caret] = box.fitted_edit("", "ii\u4E2DWWW");
  EXPECT_EQ(text, "ii\u4E2DWW");
  EXPECT_EQ(caret, 5u);
  box.width = 25;
  // Four W take 24 points in Courier and fit in 25. Accepting the CJK character would switch the
  // measure to Helvetica, where those same four W already need 37.76, so it is the character that
  // gets dropped.
  std::tie(text, caret) = box.fitted_edit("", "WWWW\u4E2D");
  EXPECT_EQ(text, "WWWW");
  EXPECT_EQ(caret, 4u);
}

// The size is the height divided by the 1.15 line factor and held to 4 through 12: 20 / 1.15 is
// about 17.4 and becomes 12, and 2 / 1.15 is about 1.7 and becomes 4. An infinite height gives the
// lower limit, not the upper one.
TEST(Appearance, CombAutomaticSize) {
  EXPECT_NEAR(comb_auto_text_size(10), 10 / 1.15, 1e-12);
  EXPECT_EQ(comb_auto_text_size(20), 12);
  EXPECT_EQ(comb_auto_text_size(2), 4);
  EXPECT_EQ(comb_auto_text_size(std::numeric_limits<double>::infinity()), 4);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
