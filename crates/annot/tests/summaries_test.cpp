/*
 * Checks how the comments of a document are gathered into a flat list of summaries. Each test
 * writes small annotation dictionaries into a PDF, opens it and compares the list with the
 * expected places and fields. A place is a page and a position in that page's /Annots, both
 * counted from zero, and it links a reply to its parent. Much of the input is malformed on
 * purpose, to fix which values are dropped, read as zero or replaced by another key.
 */
#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_annot/info.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace info = quarn_annot::info;
using Place = std::pair<std::size_t, std::size_t>;

// Reduces the list to its places in the order given, so one comparison checks both which
// annotations were listed and how they were sorted.
std::vector<Place> places(const std::vector<info::Summary>& list) {
  std::vector<Place> out;
  for (const auto& s : list) out.emplace_back(s.page, s.index);
  return out;
}

TEST(Summaries, ListOnlyCommentsByPageAndFromTheTopDown) {
  auto doc = annot_test::doc_with({
      {"<< /Subtype /Link /Rect [0 0 1 1] >>", "<< /Subtype /Widget >>", "<< /Subtype /Popup >>",
       "<< /Subtype /Text /Rect [0 400 10 500] >>", "<< /Subtype /Square /Rect [0 600 10 700] >>",
       "<< /Subtype /Circle /Rect [0 450 10 500] >>", "direct:<< /Subtype /Ink /Rect [0 0 10 800] >>",
       "direct:17", "<< /Subtype (Text) >>"},
      {"<< /Subtype /Text /Rect [0 0 5 5] >>"},
  });
  // Sorting goes by the upper edge within a page: 800, 700, then 500 twice, where the lower index
  // 3 comes before 5. The entries left out still take up an index, which is why the ink at the end
  // of the list keeps 6.
  auto list = info::summaries(doc);
  EXPECT_EQ(places(list), (std::vector<Place>{{0, 6}, {0, 4}, {0, 3}, {0, 5}, {1, 0}}));
  EXPECT_EQ(list[1].subtype, "Square");
}

TEST(Summaries, ReadTheFieldsOfAComment) {
  auto doc = annot_test::doc_with({{
      "<< /Subtype /FreeText /Rect [100 200 50 80] /C [1 0 0] /DA (/Helv 12 Tf 0 0 1 rg) /T (Ann) "
      "/Contents (a\\r\\nb\\rc\\nd) /M (D:2024) /NM (n1) /State (Accepted) /IT /FreeTextCallout /RT /Group /F 16.5 "
      "/QuadPoints [1 2 3 4 5 6 7 8 9 10] >>",
      "<< /Subtype /FreeText /Rect [10 20] /C [1 0 0] /DA (1 rg) /F 128.5 >>",
      "<< /Subtype /PolyLine /Vertices [1 2 3 4 5] /F 144 >>",
      "<< /Subtype /Line /L [1 2 3 (x)] /IT 5 /TQFillSign true >>",
  }});
  auto list = info::summaries(doc);
  // The count must hold before the list is indexed. The first comment has its top at 200 and the
  // others count as 0, so they stay in the order in which they were written.
  ASSERT_EQ(list.size(), 4u);
  const auto& a = list[0];
  EXPECT_EQ(a.index, 0u);
  // The corners were given in the wrong order and come back as left, bottom, right, top.
  EXPECT_EQ(a.rect, (std::array<float, 4>{50, 80, 100, 200}));
  // For a text box the rg colour in /DA wins over /C, which is red here.
  EXPECT_EQ(a.color, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(a.author, "Ann");
  // A carriage return with a line feed counts as one line break, and a lone carriage return is
  // turned into one as well.
  EXPECT_EQ(a.contents, "a\nb\nc\nd");
  EXPECT_EQ(a.modified, "D:2024");
  EXPECT_EQ(a.name, "n1");
  EXPECT_EQ(a.state, "Accepted");
  EXPECT_EQ(a.intent, "FreeTextCallout");
  EXPECT_TRUE(a.is_group);
  // Flag 16 is read even from a real number, 16.5 counting as 16. The locked flag, 128, is
  // stricter: 128.5 in the second comment does not set it, while the whole number 144 = 128 + 16
  // in the third sets both.
  EXPECT_TRUE(a.no_rotate);
  EXPECT_FALSE(a.locked);
  // A quad takes eight numbers, so ten give one quad and the last two are dropped.
  EXPECT_EQ(a.quads.size(), 1u);
  EXPECT_FALSE(a.fill_sign);

  const auto& b = list[1];
  // Two numbers make no rectangle, and one operand before rg makes no colour, so the colour falls
  // back to /C.
  EXPECT_EQ(b.rect, (std::array<float, 4>{0, 0, 0, 0}));
  EXPECT_EQ(b.color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_FALSE(b.locked);
  EXPECT_FALSE(b.no_rotate);
  EXPECT_EQ(b.author, std::nullopt);

  const auto& c = list[2];
  // Five numbers give two points; the odd last one is dropped.
  EXPECT_EQ(c.points, (std::vector<std::pair<float, float>>{{1, 2}, {3, 4}}));
  EXPECT_TRUE(c.locked);
  EXPECT_TRUE(c.no_rotate);

  const auto& d = list[3];
  // In /L the string reads as 0 and keeps its position, so the second point is (3, 0). An /IT that
  // is no name is left unset.
  EXPECT_EQ(d.points, (std::vector<std::pair<float, float>>{{1, 2}, {3, 0}}));
  EXPECT_EQ(d.intent, std::nullopt);
  EXPECT_TRUE(d.fill_sign);
}

// Every element of /C counts, one that is no number as 0; so does an rg
// operand of a text box's /DA that does not read as a number.
TEST(Summaries, ColourElementsThatAreNoNumbersReadAsZero) {
  auto doc = annot_test::doc_with({{
      "<< /Subtype /FreeText /Rect [0 400 10 410] /C [1 0 0] /DA (x 0 1 rg /Helv 9 Tf) >>",
      "<< /Subtype /FreeText /Rect [0 300 10 310] /C [1 0 0] /DA (/Helv 12 Tf 0 +0.5 1 rg) >>",
      "<< /Subtype /Square /Rect [0 200 10 210] /C [1 /x 0] >>",
      "<< /Subtype /Square /Rect [0 100 10 110] /C [1 /x 0 0] >>",
  }});
  // The rectangles descend from 410 to 110, so the list keeps the order of the dictionaries above.
  auto list = info::summaries(doc);
  ASSERT_EQ(list.size(), 4u);
  EXPECT_EQ(list[0].color, (std::array<float, 3>{0, 0, 1}));
  EXPECT_EQ(list[1].color, (std::array<float, 3>{0, 0.5f, 1}));
  EXPECT_EQ(list[2].color, (std::array<float, 3>{1, 0, 0}));
  EXPECT_EQ(list[3].color, std::nullopt) << "four elements are not a colour";
}

TEST(Summaries, RepliesPointAtTheFirstPlaceOfTheirParent) {
  quarn_testkit::PdfBuilder b;
  auto parent = b.add("<< /Subtype /Text /Rect [0 0 5 5] /NM (root) >>");
  // An object whose whole value is a reference to the parent. A reply that points here must be
  // followed one step further to find the comment.
  auto alias = b.add(fmt::format("{} 0 R", parent));
  annot_test::page_with(b, {"<< /Subtype /Text /Rect [0 0 5 5] >>"});
  // The same comment stands twice on the second page, so it has two places, and a reply must name
  // the earlier one, (1, 0).
  b.add_page("", 612, 792, fmt::format("/Annots [{0} 0 R {0} 0 R]", parent));
  annot_test::page_with(b, {"<< /Subtype /Link >>", fmt::format("<< /Subtype /Text /IRT {} 0 R >>", alias),
                            "<< /Subtype /Text /IRT << /NM (inline) >> >>",
                            "<< /Subtype /Text /IRT 999 0 R >>"});
  auto doc = annot_test::open(b);
  auto list = info::summaries(doc);
  ASSERT_EQ(list.size(), 6u);
  EXPECT_EQ(places(list), (std::vector<Place>{{0, 0}, {1, 0}, {1, 1}, {2, 1}, {2, 2}, {2, 3}}));
  // A parent written inline has a name but no place in a page, so only the name is known. A
  // reference to an object that does not exist gives neither.
  EXPECT_EQ(list[3].reply_to, (Place{1, 0}));
  EXPECT_EQ(list[3].reply_to_name, "root");
  EXPECT_EQ(list[4].reply_to, std::nullopt);
  EXPECT_EQ(list[4].reply_to_name, "inline");
  EXPECT_EQ(list[5].reply_to, std::nullopt);
  EXPECT_EQ(list[5].reply_to_name, std::nullopt);
}

TEST(Summaries, EmptyWithoutPageTree) {
  quarn_testkit::PdfBuilder b;
  // Makes a catalog without /Pages the root, so there are no pages to walk and the list must come
  // back empty.
  b.set_root(b.add("<< /Type /Catalog >>"));
  auto doc = annot_test::open(b);
  EXPECT_TRUE(info::summaries(doc).empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
