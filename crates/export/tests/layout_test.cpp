#include "quarn_export/layout.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "pages.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_export::testing::block;

using namespace quarn_export::layout;

std::vector<std::string> texts(const std::vector<Run>& runs) {
  std::vector<std::string> out;
  for (const auto& r : runs) out.push_back(r.text);
  return out;
}

TEST(Paragraphs, BlocksOnOneLineJoinByTheirGap) {
  struct Case {
    double gap;  // in units of the size
    std::size_t paragraphs;
    const char* first;
  };
  for (const Case& c : {Case{0.4, 1, "one "}, Case{0.1, 1, "one"}, Case{0.6, 2, "one"}}) {
    const std::vector<Block> blocks{block("one", 10, 100, 50, 110),
                                    block("two", 50 + c.gap * 10, 100, 90, 110)};
    const auto out = paragraphs(blocks, {});
    ASSERT_EQ(out.size(), c.paragraphs) << c.gap;
    EXPECT_EQ(out[0][0].text, c.first) << c.gap;
  }
}

TEST(Paragraphs, SpaceFlagsWhiteSpaceAngleAndTables) {
  std::vector<Block> blocks{block("one", 10, 100, 50, 110), block("two", 51, 100, 90, 110)};
  blocks[0].space_after = true;
  EXPECT_EQ(texts(paragraphs(blocks, {})[0]), (std::vector<std::string>{"one ", "two"}));
  blocks[0].space_after = false;
  blocks[1].text = "\u00A0two";  // white space in the Unicode sense: no space added
  EXPECT_EQ(texts(paragraphs(blocks, {})[0]), (std::vector<std::string>{"one", "\u00A0two"}));
  blocks[1].angle = 0.5;
  EXPECT_EQ(paragraphs(blocks, {}).size(), 2u);
  blocks[1].angle = 0;
  // A block whose left neighbour is in a table starts its own paragraph.
  const auto out = paragraphs(blocks, {true});
  ASSERT_EQ(out.size(), 1u);
  EXPECT_EQ(out[0][0].block, &blocks[1]);
}

TEST(Paragraphs, NanCoordinatesLoseNoBlock) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::vector<Block> blocks{block("a", nan, 100, nan, 110), block("b", 10, nan, 20, 110),
                                  block("c", 21, 100, 30, 110)};
  // Every block lands in exactly one paragraph, whatever its numbers.
  std::size_t runs = 0;
  for (const auto& p : paragraphs(blocks, {})) runs += p.size();
  EXPECT_EQ(runs, 3u);
  EXPECT_FALSE(items(std::vector<Page>{Page{.blocks = blocks}}).empty());
  EXPECT_TRUE(tables(blocks).tables.empty());
}

// Nine one-line blocks in a 3 by 3 grid.
std::vector<Block> grid() {
  std::vector<Block> out;
  const double xs[3][3] = {{72, 72, 73}, {200, 201, 200}, {300, 299, 300}};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      const double x = xs[col][row];
      const double y = 700 - 20 * row;
      out.push_back(block(fmt::format("r{}c{}", row, col), x, y, x + 60, y + 12));
    }
  return out;
}

TEST(Tables, AGridOfNineBlocks) {
  const auto blocks = grid();
  const auto found = tables(blocks);
  ASSERT_EQ(found.tables.size(), 1u);
  const Table& t = found.tables[0];
  ASSERT_EQ(t.columns.size(), 3u);
  EXPECT_NEAR(t.columns[0], 72.33, 0.01);
  EXPECT_NEAR(t.columns[1], 200.33, 0.01);
  EXPECT_NEAR(t.columns[2], 299.67, 0.01);
  ASSERT_EQ(t.rows.size(), 3u);
  for (const auto& row : t.rows) {
    ASSERT_EQ(row.size(), 3u);
    for (const auto& c : row) EXPECT_EQ(c.span, 1u);
  }
  EXPECT_EQ(t.rows[1][2].text, "r1c2");
  EXPECT_DOUBLE_EQ(t.x0, t.columns[0]);
  EXPECT_DOUBLE_EQ(t.x1, 360 + 4);  // the largest right edge plus 4
  EXPECT_DOUBLE_EQ(t.y0, 660);
  EXPECT_DOUBLE_EQ(t.y1, 712);
  for (bool taken : found.taken) EXPECT_TRUE(taken);
  EXPECT_TRUE(paragraphs(blocks, found.taken).empty());
}

TEST(Tables, ShapesThatAreNoTables) {
  // Two rows of two cells: two columns need three rows.
  std::vector<Block> two{block("a", 72, 700, 100, 712), block("b", 200, 700, 230, 712),
                         block("c", 72, 680, 100, 692), block("d", 200, 680, 230, 692)};
  EXPECT_TRUE(tables(two).tables.empty());
  // Two rows of three cells are enough.
  two.push_back(block("e", 300, 700, 330, 712));
  two.push_back(block("f", 300, 680, 330, 692));
  EXPECT_EQ(tables(two).tables.size(), 1u);
  // Tall multi-line blocks in two text columns are never table material.
  std::vector<Block> columns;
  for (int k = 0; k < 4; ++k) {
    columns.push_back(block("left column text", 72, 600 - 100.0 * k, 280, 680 - 100.0 * k));
    columns.push_back(block("right column text", 320, 600 - 100.0 * k, 540, 680 - 100.0 * k));
  }
  EXPECT_TRUE(tables(columns).tables.empty());
  // Cells overlapping across by more than 4 points spoil the row.
  auto wide = grid();
  for (auto& b : wide)
    if (b.x0 < 100) b.x1 = 260;
  EXPECT_TRUE(tables(wide).tables.empty());
}

TEST(Tables, CaptionRowSpansTheColumnsItCrosses) {
  auto blocks = grid();
  blocks.push_back(block("A title across two columns", 72, 730, 250, 742));
  const auto found = tables(blocks);
  ASSERT_EQ(found.tables.size(), 1u);
  const auto& rows = found.tables[0].rows;
  ASSERT_EQ(rows.size(), 4u);
  ASSERT_EQ(rows[0].size(), 1u);  // the trailing empty cell is removed
  EXPECT_EQ(rows[0][0].span, 2u);
  EXPECT_EQ(rows[0][0].text, "A title across two columns");
}

TEST(Tables, AContinuationAtAnAnchorJoinsTheCell) {
  auto blocks = grid();
  // r0c1 (200..260) becomes a short piece, and a bold word continues it at
  // the same column: it counts for no cell of its own, so the row stays a
  // table row and the cell joins both, styled like the first.
  blocks[1].x1 = 202;
  blocks[1].text = "a";
  blocks.push_back(block("b", 202.5, 700, 240, 712));
  blocks.back().bold = true;
  const auto found = tables(blocks);
  ASSERT_EQ(found.tables.size(), 1u);
  const auto& cell = found.tables[0].rows[0][1];
  EXPECT_EQ(cell.text, "a b");
  EXPECT_FALSE(cell.bold);
  EXPECT_TRUE(found.taken.back());
}

TEST(Flow, HeadingLevels) {
  struct Case {
    double size;
    bool bold;
    std::string text;
    std::uint8_t heading;
  };
  const std::string body(400, 'x');
  for (const Case& c : {Case{20, true, std::string(30, 'a'), 1}, Case{14, false, "Short", 2},
                        Case{11.5, true, "Ends with a stop.", 0}, Case{11.5, true, "Bold line", 2},
                        Case{20, false, std::string(250, 'a'), 0}}) {
    Page page;
    page.blocks.push_back(block(body, 72, 100, 500, 112, 11));
    page.blocks.push_back(block(c.text, 72, 700, 300, 720, c.size));
    page.blocks.back().bold = c.bold;
    const auto flow = items(std::vector<Page>{page});
    ASSERT_EQ(flow.size(), 2u);
    const auto& p = std::get<item::Paragraph>(flow[0]);
    EXPECT_EQ(p.heading, c.heading) << c.size << " " << c.text;
  }
}

TEST(Flow, SmallFootnoteMarkDoesNotSpoilAHeading) {
  Page page;
  page.blocks.push_back(block(std::string(400, 'x'), 72, 100, 500, 112, 11));
  page.blocks.push_back(block("Heading", 72, 700, 200, 720, 20));
  page.blocks.push_back(block("12", 201, 710, 210, 719, 9));
  const auto flow = items(std::vector<Page>{page});
  EXPECT_EQ(std::get<item::Paragraph>(flow[0]).heading, 1);
}

TEST(Flow, BodySizeTiesGoToTheLaterKey) {
  Page page;
  page.blocks.push_back(block(std::string(100, 'a'), 0, 0, 1, 1, 10));
  page.blocks.push_back(block(std::string(100, 'b'), 0, 0, 1, 1, 12));
  EXPECT_EQ(body_size(std::vector<Page>{page}), 12);
  EXPECT_EQ(body_size(std::vector<Page>{}), 11);
}

TEST(Flow, OrderAcrossPagesAndWithinAPage) {
  Page first;
  first.blocks.push_back(block("left low", 72, 500, 250, 512));
  first.blocks.push_back(block("right high", 320, 600, 500, 612));
  Image img;
  img.x0 = 320, img.y0 = 550, img.x1 = 400, img.y1 = 612;
  first.images.push_back(img);
  const std::vector<Page> pages{first, Page{}};
  const auto flow = items(pages);
  ASSERT_EQ(flow.size(), 4u);
  // The paragraph and the picture share top and left: the paragraph first.
  EXPECT_EQ(std::get<item::Paragraph>(flow[0]).runs[0].text, "right high");
  EXPECT_TRUE(std::holds_alternative<item::Image>(flow[1]));
  EXPECT_EQ(std::get<item::Paragraph>(flow[2]).runs[0].text, "left low");
  // The empty second page still gets its break.
  EXPECT_TRUE(std::holds_alternative<item::PageBreak>(flow[3]));
}

// The picture limits are applied in image_order, the writers meet pictures
// in items' order: the two must agree, ties, a NaN corner and the text
// between them included.
TEST(Flow, ImageOrderIsThePicturesOrderInTheFlow) {
  Page page;
  page.blocks.push_back(block("between", 72, 560, 300, 572));
  page.blocks.push_back(block("top", 72, 700, 300, 712));
  auto image = [](double x0, double y1) {
    Image img;
    img.x0 = x0, img.y0 = y1 - 50, img.x1 = x0 + 50, img.y1 = y1;
    return img;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Image& img : {image(300, 500), image(72, 600), image(72, 500), image(nan, 600), image(300, 700),
                           image(72, 600), image(72, nan)})
    page.images.push_back(img);
  const std::vector<Page> pages{page};
  std::vector<std::size_t> in_flow;
  for (const auto& it : items(pages))
    if (const auto* im = std::get_if<item::Image>(&it))
      in_flow.push_back(static_cast<std::size_t>(im->image - pages[0].images.data()));
  ASSERT_EQ(in_flow.size(), page.images.size());
  EXPECT_EQ(image_order(page), in_flow);
  // Higher first, then further left; equal places keep their order.
  const auto order = image_order(page);
  const auto at = [&](std::size_t i) { return std::find(order.begin(), order.end(), i) - order.begin(); };
  EXPECT_LT(at(4), at(1));
  EXPECT_LT(at(1), at(5));
  EXPECT_LT(at(2), at(0));
}

// A page's items alone are those of the whole flow, headings judged against
// the whole document's body size: a page of one large line is a heading
// beside a page of body text, though alone its line would be the body.
TEST(Flow, APagesItemsAloneAreItsShareOfTheWholeFlow) {
  Page title;
  title.blocks.push_back(block("A title", 72, 700, 300, 720, 20));
  Page body;
  body.blocks.push_back(block(std::string(400, 'b'), 72, 600, 500, 612, 10));
  Image img;
  img.x0 = 72, img.y0 = 400, img.x1 = 200, img.y1 = 500;
  body.images.push_back(img);
  const std::vector<Page> pages{title, body};
  const double size = body_size(pages);
  EXPECT_EQ(size, 10);
  const auto flow = items(pages);
  std::vector<Item> apart;
  for (std::size_t p = 0; p < pages.size(); ++p)
    for (auto& it : page_items(pages, p, size)) apart.push_back(std::move(it));
  ASSERT_EQ(apart.size(), flow.size());
  ASSERT_EQ(flow.size(), 4u);
  for (std::size_t i = 0; i < flow.size(); ++i) {
    EXPECT_EQ(apart[i].index(), flow[i].index());
    if (const auto* p = std::get_if<item::Paragraph>(&flow[i])) {
      const auto& q = std::get<item::Paragraph>(apart[i]);
      EXPECT_EQ(q.heading, p->heading);
      EXPECT_EQ(q.runs[0].text, p->runs[0].text);
    }
  }
  EXPECT_NE(std::get<item::Paragraph>(apart[0]).heading, 0);
  EXPECT_TRUE(std::holds_alternative<item::PageBreak>(apart[1]));
  // Judged alone, the title page's line is its own body text.
  EXPECT_EQ(std::get<item::Paragraph>(page_items(pages, 0, body_size(std::span(&pages[0], 1)))[0]).heading, 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
