#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pages.hpp"
#include "quarn_export/as_odt.hpp"
#include "unzip.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_export::testing::block;
using quarn_export::testing::count;

using namespace quarn_export;
using layout::Block;
using layout::Page;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

TEST(Odt, Pieces) {
  EXPECT_EQ(as_odt::run_props(kNan, {}, false, false), "");
  EXPECT_EQ(as_odt::run_props(1, {}, false, false), " fo:font-size=\"2.00pt\"");
  EXPECT_EQ(
      as_odt::run_props(10.3, {1, 0, 0}, true, true),
      " fo:font-size=\"10.50pt\" fo:font-weight=\"bold\" fo:font-style=\"italic\" fo:color=\"#FF0000\"");
  EXPECT_NE(as_odt::place(0, -5, kNan).find("svg:x=\"0.00pt\" svg:y=\"0.00pt\""), std::string::npos);
  EXPECT_NE(as_odt::place(0, INFINITY, 1).find("svg:x=\"0pt\""), std::string::npos);
  EXPECT_EQ(as_odt::picture_odt("f", "", 1, 1, 0.05, "i.png").find("transform"), std::string::npos);
  EXPECT_NE(as_odt::picture_odt("f", "", 1, 1, 90, "i.png")
                .find("svg:matrix=\"0.00000 -1.00000 1.00000 0.00000 0 0\""),
            std::string::npos);
}

TEST(Odt, PackageLayoutAndPages) {
  const auto empty = as_odt::odt({}, "t");
  const auto entries = quarn_export::testing::unzip(empty);
  ASSERT_GE(entries.size(), 5u);
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_EQ(entries[0].method, 0);
  EXPECT_EQ(std::string(empty.begin() + 30, empty.begin() + 38), "mimetype");
  auto parts = quarn_export::testing::parts(empty);
  EXPECT_NE(parts.at("styles.xml").find("fo:page-width=\"612.00pt\" fo:page-height=\"792.00pt\""),
            std::string::npos);
  EXPECT_NE(parts.at("styles.xml").find("fo:margin=\"76.50pt\""), std::string::npos);
  EXPECT_NE(parts.at("content.xml").find("<office:text></office:text>"), std::string::npos);

  Page wide{.width = 842, .height = 595};
  wide.blocks.push_back(block("One", 72, 500, 200, 512));
  wide.comments.push_back({"", "note", std::string("2024-03-05 14:07")});
  wide.comments.push_back({"B", "second", std::string("bad")});
  Page second{.width = 842, .height = 595};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col)
      second.blocks.push_back(
          block("c", 72 + 100.0 * col, 500 - 20.0 * row, 100 + 100.0 * col, 512 - 20.0 * row));
  second.blocks.push_back(block("Caption across three columns", 72, 530, 330, 542));
  layout::Image img;
  img.extension = "jpeg";
  img.data = std::make_shared<const std::vector<std::uint8_t>>(3, 7);
  img.x0 = 72, img.y0 = 100, img.x1 = 172, img.y1 = 150;
  second.images.push_back(img);
  const auto package = as_odt::odt(std::vector<Page>{wide, second}, " Title ");
  EXPECT_TRUE(quarn_export::testing::python_reads(package, "pages.odt"));
  parts = quarn_export::testing::parts(package);
  const auto& styles = parts.at("styles.xml");
  EXPECT_NE(styles.find("fo:page-width=\"842.00pt\" fo:page-height=\"595.00pt\""), std::string::npos);
  EXPECT_NE(styles.find("style:print-orientation=\"landscape\" fo:margin=\"100.00pt\""), std::string::npos);
  const auto& content = parts.at("content.xml");
  EXPECT_NE(content.find("<text:p><text:bookmark-start text:name=\"quarn-comment-0\"/><text:bookmark-start "
                         "text:name=\"quarn-comment-1\"/>"),
            std::string::npos);
  EXPECT_NE(content.find("<dc:creator>QUARN</dc:creator><dc:date>2024-03-05T14:07:00</dc:date>"),
            std::string::npos);
  EXPECT_NE(content.find("<dc:creator>B</dc:creator><text:p>second"), std::string::npos);
  // The second page opens with an empty paragraph carrying its break, then
  // the table, whose spanning caption is followed by covered cells.
  EXPECT_NE(content.find("<text:p text:style-name=\"pg2\"></text:p><table:table table:name=\"ta1\""),
            std::string::npos);
  EXPECT_NE(content.find("table:number-columns-spanned=\"3\"><text:p>"), std::string::npos);
  EXPECT_NE(content.find("</table:table-cell><table:covered-table-cell/><table:covered-table-cell/>"),
            std::string::npos);
  EXPECT_NE(content.find("style:name=\"ta1.A1\""), std::string::npos);
  EXPECT_EQ(parts.count("Pictures/image1.png"), 1u);
  EXPECT_NE(parts.at("META-INF/manifest.xml").find("Pictures/image1.png\" manifest:media-type=\"image/png\""),
            std::string::npos);
  EXPECT_NE(parts.at("meta.xml").find("<dc:title>Title</dc:title>"), std::string::npos);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
