/*
 * Checks how paragraph text is broken into rows, where a break between two characters is allowed,
 * and how per-paragraph alignment choices follow the text as it is edited. Widths come from a
 * measure of one point per character, so the expected rows can be counted by hand. The choices are
 * a list of bytes, one per paragraph, in which 255 stands for no choice. The tests share no state.
 */
#include <gtest/gtest.h>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/linebreak.hpp"
#include "quarn_edit/text/paragraph_align.hpp"
#include "quarn_fonts/pdf.hpp"

namespace QUARN_TEST_FILE {

using quarn_edit::text::blocks::WrappedRow;
using quarn_edit::text::blocks::wrap;
namespace align = quarn_edit::paragraph_align;

namespace {
// One point per character.
double chars(std::string_view s) { return static_cast<double>(quarn_fonts::pdf::decode_utf8(s).size()); }
using Rows = std::vector<WrappedRow>;
using A = std::vector<std::uint8_t>;
}  // namespace

TEST(Wrap, RowsAndTheirBreakMarks) {
  struct Case {
    const char* name;
    const char* text;
    double width;
    Rows rows;
  };
  // A row is its text, whether wrapping started it, and how many spaces the break before it
  // swallowed. At width 8, "one two" takes 7 and adding " three" would make 13, so "three" starts
  // a wrapped row with 1 space swallowed. Rows begun by a line feed are not marked as wrapped.
  const Case cases[] = {
      {"fits", "one two six", 11, {{"one two six", false, 0}}},
      {"third word wraps", "one two three", 8, {{"one two", false, 0}, {"three", true, 1}}},
      {"two spaces swallowed", "one two  three", 8, {{"one two", false, 0}, {"three", true, 2}}},
      {"overwide word stays whole", "extraordinary", 4, {{"extraordinary", false, 0}}},
      {"hard lines", "ab\n\ncd", 10, {{"ab", false, 0}, {"", false, 0}, {"cd", false, 0}}},
      {"trailing spaces overflow", "abc   ", 4, {{"abc   ", false, 0}}},
      {"tab is a separator", "ab\tcd", 10, {{"ab cd", false, 0}}},
      {"empty text", "", 10, {{"", false, 0}}},
      {"ideographs wrap anywhere", "\u4E00\u4E8C\u4E09\u56DB", 2,
       {{"\u4E00\u4E8C", false, 0}, {"\u4E09\u56DB", true, 0}}},
      {"full stop never starts a row", "\u4E00\u4E8C\u3002", 2, {{"\u4E00", false, 0}, {"\u4E8C\u3002", true, 0}}},
  };
  for (const auto& c : cases) EXPECT_EQ(wrap(c.text, chars, c.width), c.rows) << c.name;
}

TEST(Wrap, LineBreakOpportunities) {
  using quarn_edit::linebreak::between;
  EXPECT_FALSE(between('a', 'b'));
  EXPECT_TRUE(between('a', 0x4E00));
  EXPECT_TRUE(between(0x4E00, 0x4E8C));
  // The last three pairs are forbidden by one side alone: an ideographic full stop or a small kana
  // can't start a row, and an opening bracket can't end one.
  EXPECT_FALSE(between(0x4E00, 0x3002));
  EXPECT_FALSE(between(0x300C, 0x4E00));
  EXPECT_FALSE(between(0x4E00, 0xFF68));
}

TEST(ParagraphAlign, CountSelectAndSet) {
  EXPECT_EQ(align::count(""), 1u);
  // A final line feed opens one more, empty paragraph.
  EXPECT_EQ(align::count("a\nb\n"), 3u);
  EXPECT_EQ(align::selected("a\nb\nc", 4, 4), (std::pair<std::size_t, std::size_t>{2, 2}));
  // Offset 2 is where "b" begins. A selection that ends exactly there doesn't take in the second
  // paragraph, while one ending at 3 does.
  EXPECT_EQ(align::selected("a\nb\nc", 0, 2), (std::pair<std::size_t, std::size_t>{0, 0}));
  EXPECT_EQ(align::selected("a\nb\nc", 0, 3), (std::pair<std::size_t, std::size_t>{0, 1}));
  std::pair<std::size_t, std::size_t> middle{1, 2};
  // Entries before the range are filled with the last argument. When that equals the choice, as in
  // the next call, all entries would be alike and the list comes out empty.
  EXPECT_EQ(align::set({}, 3, middle, 1, 255), (A{255, 1, 1}));
  EXPECT_EQ(align::set({}, 3, middle, 1, 1), A{});
  // With no range nothing is set, but the list is still cut to the two paragraphs.
  EXPECT_EQ(align::set({2, 2, 2, 2}, 2, std::nullopt, 1, 255), (A{2, 2}));
}

TEST(ParagraphAlign, ChoicesFollowTheirParagraphs) {
  struct Case {
    const char* name;
    const char* old_text;
    const char* new_text;
    A choices;
    bool use_cursor;
    std::size_t cursor;
    A expected;
  };
  const Case cases[] = {
      {"paragraph inserted after the first", "one\ntwo", "one\nnew\ntwo", {1, 2}, false, 0, {1, 1, 2}},
      {"first paragraph deleted", "one\ntwo", "two", {1, 2}, false, 0, {2}},
      {"retyped middle", "one\ntwo\nsix", "one\ntwo!\nsix", {1, 2, 3}, false, 0, {1, 2, 3}},
      {"identical text keeps trailing no-choice entries", "a\nb", "a\nb", {1, 255}, false, 0, {1, 255}},
      {"empty choices", "a", "b", {}, false, 0, {}},
      // Splitting "x" of "x\nx": the cursor after the new line break tells
      // which paragraphs are the kept ending.
      {"split settled by the cursor", "x\nx", "x\nx\nx", {1, 2}, true, 2, {1, 1, 2}},
  };
  // In the split case either "x" could have been divided. Cursor 2 lies just after the first line
  // break, so the first was, and its choice 1 is repeated: 1, 1, 2.
  for (const auto& c : cases)
    EXPECT_EQ(align::remap_at(c.old_text, c.new_text, c.choices, c.use_cursor, c.cursor), c.expected) << c.name;
  EXPECT_EQ(align::remap("one\ntwo", "two", {1, 2}), (A{2}));
}

}  // namespace QUARN_TEST_FILE
