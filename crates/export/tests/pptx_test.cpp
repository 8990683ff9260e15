/*
 * Checks the slide writer, from the XML of one text run up to whole decks that are unzipped and
 * searched part by part. Pages go in with y pointing up and come out as one slide each, so the
 * tests tie block positions and sizes to titles, text boxes, pictures and tables. Lengths in the
 * expected XML are in EMU, 12700 to the point.
 */
#include "quarn_export/pptx.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pages.hpp"
#include "unzip.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_export::testing::block;
using quarn_export::testing::count;

using namespace quarn_export;
using layout::Block;
using layout::Page;

TEST(Pptx, Runs) {
  constexpr double nan = std::numeric_limits<double>::quiet_NaN();
  // Run sizes are in hundredths of a point. NaN falls back to 12 points (1200), and 0.5 is raised
  // to 1 point (100). The default colour writes no fill, red does.
  EXPECT_EQ(pptx::run_drawingml("a & <b>", nan, true, true, {}),
            "<a:r><a:rPr sz=\"1200\" b=\"1\" i=\"1\"></a:rPr><a:t>a &amp; &lt;b&gt;</a:t></a:r>");
  EXPECT_EQ(pptx::run_drawingml("", 0.5, false, false, {1, 0, 0}),
            "<a:r><a:rPr sz=\"100\"><a:solidFill><a:srgbClr "
            "val=\"FF0000\"/></a:solidFill></a:rPr><a:t></a:t></a:r>");
}

TEST(Pptx, NoPagesIsOneBlankSlide) {
  const auto parts = quarn_export::testing::parts(pptx::pptx({}, "t"));
  // 9144000 by 6858000 EMU is 720 by 540 points, the slide size used when there is no page to take
  // it from.
  EXPECT_NE(parts.at("ppt/presentation.xml").find("<p:sldSz cx=\"9144000\" cy=\"6858000\"/>"),
            std::string::npos);
  EXPECT_EQ(parts.count("ppt/slides/slide1.xml"), 1u);
  EXPECT_EQ(parts.count("ppt/slides/slide2.xml"), 0u);
}

TEST(Pptx, SlidesTitlesBoxesAndAMediaPartForEveryPicture) {
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{1, 2, 3});
  Page page{.width = 612, .height = 792};
  page.blocks.push_back(block("First big", 72, 740, 300, 760, 20));
  page.blocks.push_back(block("Title wins", 72, 700, 300, 720, 20));
  page.blocks.push_back(block("above", 72, 600, 300, 612));
  page.blocks.push_back(block("below", 72, 400, 300, 412));
  layout::Image img;
  // The pages share this one buffer, so equal bytes, even the same pointer, must not be merged
  // into one media part.
  img.data = bytes;
  img.x0 = 72, img.y0 = 450, img.x1 = 200, img.y1 = 550;
  page.images.push_back(img);
  // The same bytes on three pages: one media part each.
  const std::vector<Page> pages{page, page, Page{.width = 10000, .height = 100}};
  std::vector<Page> with_pic = pages;
  with_pic[2].images.push_back(img);
  const auto deck = pptx::pptx(with_pic, "t");
  EXPECT_TRUE(quarn_export::testing::python_reads(deck, "deck.pptx"));
  const auto parts = quarn_export::testing::parts(deck);
  // 612 x 12700 = 7772400 and 792 x 12700 = 10058400. The deck has one slide size, and the 10000
  // by 100 third page does not change it.
  EXPECT_NE(parts.at("ppt/presentation.xml").find("<p:sldSz cx=\"7772400\" cy=\"10058400\"/>"),
            std::string::npos);
  // Slide ids start at 256, the lowest the format allows, so the third slide has 258.
  EXPECT_NE(parts.at("ppt/presentation.xml").find("<p:sldId id=\"258\" r:id=\"rIdSld3\"/>"),
            std::string::npos);
  for (const char* name : {"ppt/media/image1.png", "ppt/media/image2.png", "ppt/media/image3.png"})
    EXPECT_EQ(parts.count(name), 1u) << name;
  EXPECT_EQ(parts.count("ppt/media/image4.png"), 0u);
  const auto& slide = parts.at("ppt/slides/slide1.xml");
  // Picture first, then the title (the later of two equal sizes), then
  // two text boxes split by the picture between them.
  EXPECT_LT(slide.find("name=\"Picture 2\""), slide.find("name=\"Title 3\""));
  EXPECT_NE(slide.find("<a:t>Title wins</a:t></a:r></a:p></p:txBody></p:sp>"), std::string::npos);
  // "First big" loses the title to the later block and joins "above" in the first box; "below"
  // lies under the picture and gets the second. Pictures, title and boxes are numbered from one
  // running count, hence 4 and 5.
  EXPECT_EQ(count(slide, "name=\"TextBox"), 2u);
  EXPECT_NE(slide.find("name=\"TextBox 4\""), std::string::npos);
  EXPECT_NE(slide.find("name=\"TextBox 5\""), std::string::npos);
  EXPECT_NE(parts.at("ppt/slides/_rels/slide3.xml.rels").find("Target=\"../media/image3.png\""),
            std::string::npos);
}

TEST(Pptx, TablesWithSpansAndFill) {
  Page page{.width = 612, .height = 792};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      const double y = 700 - 20.0 * row;
      page.blocks.push_back(block("c", 72 + 100.0 * col, y, 100 + 100.0 * col, y + 12));
    }
  // The caption ends at 330, before the fourth column at 372, so it spans three columns and leaves
  // two merged cells behind it.
  page.blocks.push_back(block("Caption across three columns", 72, 730, 330, 742, 11));
  // At size 30 this is the largest block, so it becomes the title rather than a table row: the
  // count below is four rows, three of cells and the caption.
  page.blocks.push_back(block("Bigger title", 72, 770, 300, 790, 30));
  const auto slide =
      quarn_export::testing::parts(pptx::pptx(std::vector<Page>{page}, "t")).at("ppt/slides/slide1.xml");
  EXPECT_NE(slide.find("<a:tc gridSpan=\"3\">"), std::string::npos);
  EXPECT_EQ(count(slide, "<a:tc hMerge=\"1\">"), 2u);
  EXPECT_EQ(count(slide, "<a:gridCol "), 4u);
  // 304800 EMU is 24 points per row.
  EXPECT_EQ(count(slide, "<a:tr h=\"304800\">"), 4u);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
