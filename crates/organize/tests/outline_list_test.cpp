// Listing bookmarks: paging, depth, titles, destinations, colours and
// styles.

#include <gtest/gtest.h>

#include "outline_fixture.hpp"
#include "quarn_organize/outline.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_organize::outline;
using outline_fixture::Fixture;
using outline_fixture::Item;

std::vector<std::string> titles(const Listing& listing) {
  std::vector<std::string> out;
  for (const auto& b : listing.bookmarks) out.push_back(b.title);
  return out;
}

// The offset and limit count bookmarks in pre-order after the depth has filtered them: at depth 0
// offset 2 is C, while at depth 32 it is A1a.
TEST(OutlineList, PagesThroughTheOutlineToAChosenDepth) {
  Fixture f(1);
  f.outline({{-1, "A"}, {0, "A1"}, {1, "A1a"}, {-1, "B"}, {-1, "C"}});
  auto doc = f.open();

  struct Case {
    std::size_t depth, offset, limit;
    std::vector<std::string> titles;
    std::optional<std::size_t> next;
  };
  // next is the offset to continue from, and is empty when nothing is left. A limit of 3 that
  // takes exactly the three top-level bookmarks gives no next, and a limit of 0 returns nothing
  // but still gives offset 1 as next.
  const std::vector<Case> cases{
      {0, 0, 2, {"A", "B"}, 2},
      {0, 0, 3, {"A", "B", "C"}, std::nullopt},
      {0, 2, 5, {"C"}, std::nullopt},
      {0, 5, 2, {}, std::nullopt},
      {0, 1, 0, {}, 1},
      {1, 0, kNoLimit, {"A", "A1", "B", "C"}, std::nullopt},
      {32, 1, 2, {"A1", "A1a"}, 3},
  };
  for (const auto& c : cases) {
    auto listing = list(doc, c.depth, c.offset, c.limit);
    EXPECT_EQ(titles(listing), c.titles) << c.depth << " " << c.offset << " " << c.limit;
    EXPECT_EQ(listing.next, c.next) << c.depth << " " << c.offset << " " << c.limit;
  }

  auto all = list(doc, 32, 0, kNoLimit).bookmarks;
  ASSERT_EQ(all.size(), 5u);
  // A path holds the position at each level, so its length is the level: A1a is [0, 0, 0], and C,
  // fifth in the listing, is just [2].
  EXPECT_EQ(all[2].path, (Path{0, 0, 0}));
  EXPECT_EQ(all[4].path, (Path{2}));
  EXPECT_EQ(all[4].object.num, f.item(4));
  EXPECT_EQ(top_level_bookmarks(doc).size(), 3u);

  auto none = list(Document::new_empty(), 32, 0, kNoLimit);
  EXPECT_TRUE(none.bookmarks.empty());
  EXPECT_FALSE(none.next.has_value());
}

// The doubled backslashes reach the PDF text as escapes, so \000 becomes a NUL byte inside the
// string. NULs, spaces, tabs and line ends are trimmed from both ends.
TEST(OutlineList, Titles) {
  Fixture f(1);
  // The fixture puts the first two in parentheses and writes the others as they stand. The name's
  // #C3#A9 is UTF-8 for é, the hex string is UTF-16 with a no-break space that is trimmed, and the
  // number gives an empty title.
  f.outline({{-1, "  Intro \\000\\000"},
             {-1, "\\000 \\t Two\\r\\n \\000"},
             {-1, "/Caf#C3#A9"},
             {-1, "<FEFF0041004200A0>"},
             {-1, "12"}});
  auto doc = f.open();
  EXPECT_EQ(titles(list(doc, 0, 0, kNoLimit)), (std::vector<std::string>{"Intro", "Two", "Café", "AB", ""}));
}

TEST(OutlineList, DestinationsResolveLikeAViewer) {
  Fixture f(3);
  std::string p0 = f.page(0), p1 = f.page(1), p2 = f.page(2);
  // The array alternates keys and values. n0 reaches its page through eight names, n0 to n7, and
  // resolves; m0 needs nine, m0 to m8, and does not. The last key, odd, has no value.
  auto leaf1 = f.builder.add("<< /Names [(chap2) [" + p2 + " /Fit] (dup) [" + p0 +
                             " /Fit] (n0) (n1) (n1) (n2) (n2) (n3) (n3) (n4) (n4) (n5) (n5) (n6) (n6) (n7) (n7) [" +
                             p1 + " /Fit] (m0) (m1) (m1) (m2) (m2) (m3) (m3) (m4) (m4) (m5) (m5) (m6) (m6) (m7)"
                             " (m7) (m8) (m8) [" + p1 + " /Fit] (odd)] >>");
  // dup is also in the first leaf with page 0, which is the result expected below; loop names
  // itself, so following it must come to an end.
  auto leaf2 = f.builder.add("<< /Names [(dup) [" + p1 + " /Fit] (loop) (loop)] >>");
  // The tree's root lists itself among its kids: read once, it ends there.
  auto tree = f.builder.reserve();
  f.builder.set(tree, "<< /Kids [" + std::to_string(leaf1) + " 0 R " + std::to_string(tree) + " 0 R " +
                          std::to_string(leaf2) + " 0 R] >>");
  // chap2 is defined here with page 0 and in the name tree with page 2. The string (chap2) must
  // give page 2, while the name /old is found in this dictionary.
  f.builder.add_catalog_entry("/Names << /Dests " + std::to_string(tree) + " 0 R >> /Dests << /old [" + p1 +
                              " /Fit] /chap2 [" + p0 + " /Fit] >>");

  struct Case {
    std::string entries;
    std::optional<std::size_t> page;
    std::optional<View> view;
  };
  // A number as the page is an index from 0, so 2 is the last page and 3 gives neither page nor
  // view. Values that are not numbers become nullopt, and a short XYZ is not padded here. /D is
  // followed even in an action of type URI, and /A is tried when /Dest leads nowhere.
  const std::vector<Case> cases{
      {"/Dest [" + p1 + " /Fit]", 1, View{"Fit", {}}},
      {"/Dest [2 /XYZ 72 720 null]", 2, View{"XYZ", {72, 720, std::nullopt}}},
      {"/Dest [3 /Fit]", std::nullopt, std::nullopt},
      {"/Dest [" + p0 + " /FitR 1 2 3 4 5]", 0, View{"FitR", {1, 2, 3, 4}}},
      {"/Dest [" + p1 + " /XYZ (s) 1.5]", 1, View{"XYZ", {std::nullopt, 1.5}}},
      {"/Dest [" + p0 + "]", 0, std::nullopt},
      {"/Dest [99 0 R /Fit]", std::nullopt, std::nullopt},
      {"/Dest (chap2)", 2, View{"Fit", {}}},
      {"/Dest /old", 1, View{"Fit", {}}},
      {"/Dest (dup)", 0, View{"Fit", {}}},
      {"/Dest (n0)", 1, View{"Fit", {}}},
      {"/Dest (m0)", std::nullopt, std::nullopt},
      {"/Dest (loop)", std::nullopt, std::nullopt},
      {"/Dest (odd)", std::nullopt, std::nullopt},
      {"/Dest << /D [" + p1 + " /FitH 5] >>", 1, View{"FitH", {5}}},
      {"/A << /S /GoTo /D [" + p2 + " /Fit] >>", 2, View{"Fit", {}}},
      {"/A << /S /URI /D (chap2) >>", 2, View{"Fit", {}}},
      {"/Dest (nowhere) /A << /D [" + p0 + " /FitB] >>", 0, View{"FitB", {}}},
  };
  std::vector<Item> items;
  // One top-level bookmark per case keeps the listing in the order of the cases, so both can share
  // an index below.
  for (const auto& c : cases) items.push_back({-1, "t", c.entries});
  f.outline(items);
  auto doc = f.open();

  auto listed = list(doc, 0, 0, kNoLimit).bookmarks;
  // Must stop the test on a mismatch, as the loop indexes listed by the number of cases.
  ASSERT_EQ(listed.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(listed[i].page, cases[i].page) << cases[i].entries;
    EXPECT_EQ(listed[i].view, cases[i].view) << cases[i].entries;
  }
}

TEST(OutlineList, ColoursStylesAndOpenState) {
  Fixture f(1);
  struct Case {
    std::string entries;
    std::optional<Colour> color;
    bool bold, italic, open;
  };
  // Black counts as no colour, and values are clamped to the range 0 to 1, so 2 0.5 -1 becomes 1
  // 0.5 0. In /F, 1 is italic and 2 is bold; 258 is 256 + 2 and still bold, 2.0 counts as 2, and
  // 2.5 is ignored. These bookmarks have no children, so the sign of /Count alone decides whether
  // they are open.
  const std::vector<Case> cases{
      {"/C [0 0 0]", std::nullopt, false, false, false},
      {"/C [2 0.5 -1]", Colour{1.0f, 0.5f, 0.0f}, false, false, false},
      {"/C [1 0]", std::nullopt, false, false, false},
      {"/C [1 (x) 0]", std::nullopt, false, false, false},
      {"/F 3", std::nullopt, true, true, false},
      {"/F 2.0", std::nullopt, true, false, false},
      {"/F 2.5", std::nullopt, false, false, false},
      {"/F 258", std::nullopt, true, false, false},
      {"/Count 2", std::nullopt, false, false, true},
      {"/Count -2", std::nullopt, false, false, false},
  };
  std::vector<Item> items;
  for (const auto& c : cases) items.push_back({-1, "t", c.entries});
  f.outline(items);
  auto doc = f.open();

  auto listed = list(doc, 0, 0, kNoLimit).bookmarks;
  ASSERT_EQ(listed.size(), cases.size());
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(listed[i].color, cases[i].color) << cases[i].entries;
    EXPECT_EQ(listed[i].bold, cases[i].bold) << cases[i].entries;
    EXPECT_EQ(listed[i].italic, cases[i].italic) << cases[i].entries;
    EXPECT_EQ(listed[i].open, cases[i].open) << cases[i].entries;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
