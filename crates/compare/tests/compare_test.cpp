/*
 * Checks the word comparison from edit script to grouped changes and printed report, then the
 * pixel comparison of two rasters. Word lists come from a helper that lays texts out on one line,
 * so equal lists get equal rectangles and anchors can be compared exactly. Another helper hashes
 * the texts and runs diff directly, which shows the raw script before compare groups it. The large
 * inputs are sized to leave the exact search and reach the anchor path.
 */
#include "quarn_compare/compare.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_compare;
using std::string;

// Each character is 6 wide and words are 3 apart: "one" spans 0 to 18 and "two" 21 to 39.
std::vector<Word> words(const std::vector<string>& texts, std::size_t page = 0) {
  std::vector<Word> out;
  double x = 0;
  for (const auto& t : texts) {
    out.push_back({t, page, Rect(x, 700, x + 6.0 * t.size(), 712)});
    x += 6.0 * t.size() + 3;
  }
  return out;
}

// diff appends to the vector it is given, so ops has to start empty.
std::vector<Op> script(const std::vector<Word>& a, const std::vector<Word>& b) {
  std::vector<std::uint64_t> ha, hb;
  for (const auto& w : a) ha.push_back(hash(w.text));
  for (const auto& w : b) hb.push_back(hash(w.text));
  std::vector<Op> ops;
  diff(ha, hb, ops);
  return ops;
}

TEST(Compare, IdenticalAndEmpty) {
  auto same = compare(words({"a", "b"}), words({"a", "b"}));
  EXPECT_TRUE(same.changes.empty());
  const string r = report(same, "old.pdf", "new.pdf");
  EXPECT_EQ(r,
            "Compare Report\n\nOld file: old.pdf\nNew file: new.pdf\n\n0 changes: 0 replaced, 0 inserted, 0 deleted.\n"
            "\nThe documents' text is identical.\n");

  // Pages count from 0 and are printed from 1, so page 2 reads as 3. With no old word to anchor
  // at, the old side has no rectangle and is reported on page 1.
  auto all_new = compare({}, words({"x", "y"}, 2));
  ASSERT_EQ(all_new.changes.size(), 1u);
  EXPECT_EQ(all_new.changes[0].kind, ChangeKind::Inserted);
  EXPECT_EQ(all_new.changes[0].old_side.at, std::nullopt);
  EXPECT_EQ(all_new.changes[0].new_side.text, "x y");
  EXPECT_EQ(all_new.changes[0].new_side.page, 2u);
  EXPECT_NE(report(all_new, "a", "b").find("1. Inserted (old page 1, new page 3)\n   New: x y\n"), string::npos);
}

TEST(Compare, SwappedWordsAreADeleteAndAnInsert) {
  const auto a = words({"a", "b"}), b = words({"b", "a"});
  // Two scripts of two edits exist. On the tie the search keeps the path further along the old
  // words, so the delete comes first.
  EXPECT_EQ(script(a, b), (std::vector<Op>{Op::Delete, Op::Equal, Op::Insert}));
  auto c = compare(a, b);
  ASSERT_EQ(c.changes.size(), 2u);
  EXPECT_EQ(c.changes[0].kind, ChangeKind::Deleted);
  EXPECT_EQ(c.changes[0].old_side.text, "a");
  // The side without words is anchored at the word that follows the change, here "b"; the
  // insertion below has no old word after it and takes the last one.
  EXPECT_EQ(c.changes[0].new_side.at, b[0].rect);
  EXPECT_EQ(c.changes[1].kind, ChangeKind::Inserted);
  EXPECT_EQ(c.changes[1].old_side.at, a[1].rect);
}

TEST(Compare, KindsAndCounts) {
  auto c = compare(words({"the", "quick", "brown", "fox", "jumps", "over", "dog"}),
                   words({"the", "slow", "brown", "fox", "really", "jumps", "over"}));
  ASSERT_EQ(c.changes.size(), 3u);
  EXPECT_EQ(c.changes[0].kind, ChangeKind::Replaced);
  EXPECT_EQ(c.changes[0].old_side.text, "quick");
  EXPECT_EQ(c.changes[0].new_side.text, "slow");
  EXPECT_EQ(c.changes[1].kind, ChangeKind::Inserted);
  EXPECT_EQ(c.changes[2].kind, ChangeKind::Deleted);
  // A deletion at the very end is anchored at the last new word.
  EXPECT_EQ(c.changes[2].new_side.at, words({"the", "slow", "brown", "fox", "really", "jumps", "over"}).back().rect);
  EXPECT_EQ(c.count(ChangeKind::Replaced), 1u);
  EXPECT_NE(report(c, "o", "n").find("3 changes: 1 replaced, 1 inserted, 1 deleted.\n"), string::npos);
  EXPECT_EQ(c.old_words, 7u);
}

TEST(Compare, LargeMiddles) {
  // No word unique to both versions: one block change.
  std::vector<Word> a, b;
  // 1,750 words a side make 3,500, past the exact limit of 3,000. Each text repeats 175 times and
  // occurs in one version only, so there are no anchors and the middle becomes one delete and one
  // insert.
  for (int i = 0; i < 1750; ++i) {
    a.push_back({"x" + std::to_string(i % 10), 0, {}});
    b.push_back({"y" + std::to_string(i % 10), 0, {}});
  }
  auto c = compare(a, b);
  ASSERT_EQ(c.changes.size(), 1u);
  EXPECT_EQ(c.changes[0].kind, ChangeKind::Replaced);
  // 5,000 unique words with 40 edits far apart are found one by one.
  std::vector<Word> big_old, big_new;
  for (int i = 0; i < 5000; ++i) big_old.push_back({"w" + std::to_string(i), 0, {}});
  big_new = big_old;
  // Edits fall at words 7, 127 and so on up to 4687. Trimming leaves 4,681 words a side, and the
  // unedited ones are anchors, so each gap holds one old and one new word.
  for (int e = 0; e < 40; ++e) big_new[std::size_t(e) * 120 + 7].text = "edited" + std::to_string(e);
  auto many = compare(big_old, big_new);
  EXPECT_EQ(many.changes.size(), 40u);
  EXPECT_EQ(many.count(ChangeKind::Replaced), 40u);
}

TEST(Compare, LineRectangles) {
  std::vector<Word> line = words({"one", "two"});
  line.push_back({"three", 0, Rect(0, 680, 30, 692)});  // next line
  line.push_back({"four", 0, Rect(-20, 680, 0, 692)});  // starts left of it
  // Pointers are taken once line is complete; a later push_back could move the words.
  std::vector<const Word*> refs;
  for (const auto& w : line) refs.push_back(&w);
  Side s = side(refs, nullptr);
  ASSERT_EQ(s.rects.size(), 3u);
  // "one" and "two" merge into one rectangle, while "three" and "four" keep their own although
  // they share a height.
  EXPECT_EQ(s.rects[0], Rect(0, 700, 39, 712));
  EXPECT_EQ(s.text, "one two three four");
}

std::vector<std::uint8_t> white(std::uint32_t w, std::uint32_t h) { return std::vector<std::uint8_t>(std::size_t(w) * h * 4, 255); }

TEST(Compare, VisualRegions) {
  auto a = white(20, 20), b = white(10, 10);
  // One pixel of the second raster, scaled up 2×, red 24 or 25 lower.
  b[(0 * 10 + 0) * 4] = 255 - 24;
  EXPECT_TRUE(visual_regions({a, 20, 20}, {b, 10, 10}, 24).empty());
  // A drop of 25 passes the threshold of 24. The pixel covers columns and rows 0 and 1 of the
  // first raster, all in cell 0.
  b[(0 * 10 + 0) * 4] = 255 - 25;
  EXPECT_EQ(visual_regions({a, 20, 20}, {b, 10, 10}, 24), (std::vector<Region>{{0, 0, 8, 8}}));
  EXPECT_TRUE(visual_regions({a, 0, 20}, {b, 10, 10}, 24).empty());

  auto wide = white(44, 8), other = white(44, 8);
  other[0] = 0;             // cell 0
  other[(17) * 4] = 0;      // cell 2: two columns apart, one region
  EXPECT_EQ(visual_regions({wide, 44, 8}, {other, 44, 8}, 24), (std::vector<Region>{{0, 0, 24, 8}}));
  other[(17) * 4] = 255;
  other[(25) * 4] = 0;      // cell 3: three apart, two regions
  // Pixel 43 is in cell 5, which joins cell 3 across the unmarked cell 4.
  other[(43) * 4] = 0;      // last, partial cell: clipped to the raster
  EXPECT_EQ(visual_regions({wide, 44, 8}, {other, 44, 8}, 24),
            (std::vector<Region>{{0, 0, 8, 8}, {24, 0, 44, 8}}));

  // A buffer cut short inside its last pixel: that pixel does not differ,
  // even though its colour bytes are there.
  auto tall = white(8, 16), cut = white(8, 16);
  // This is pixel 127, at bytes 508 to 511. With 511 bytes left, 508 + 4 runs past the end and the
  // pixel is skipped; putting the last byte back makes it count, in the second row of cells.
  cut[(15 * 8 + 7) * 4] = 0;
  cut.pop_back();
  EXPECT_TRUE(visual_regions({tall, 8, 16}, {cut, 8, 16}, 24).empty());
  cut.push_back(255);
  EXPECT_EQ(visual_regions({tall, 8, 16}, {cut, 8, 16}, 24), (std::vector<Region>{{0, 8, 8, 16}}));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
