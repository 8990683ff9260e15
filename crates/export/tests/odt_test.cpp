/*
 * Checks the OpenDocument text writer at two levels: single attribute strings first, then whole
 * packages that are unzipped and searched for exact XML fragments. Pages are built in memory with
 * the y axis pointing up, turned into a byte vector by as_odt::odt and split into named parts, so
 * an expectation names both the part and the text in it. Because fragments are matched literally,
 * a change in attribute order or number format in the writer fails here even when the document
 * would still open. The last test also hands a package to an outside reader through Python.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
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
  // A size that is not a number yields no font-size attribute at all, and with no bold, italic or
  // colour the whole string is empty. A size of 1 is raised to 2.00pt.
  EXPECT_EQ(as_odt::run_props(kNan, {}, false, false), "");
  EXPECT_EQ(as_odt::run_props(1, {}, false, false), " fo:font-size=\"2.00pt\"");
  // Sizes land on half points: 10.3 doubled is 20.6, which rounds to 21 and gives 10.50pt. The red
  // component 1 becomes FF. The order of the attributes is part of the expectation.
  EXPECT_EQ(
      as_odt::run_props(10.3, {1, 0, 0}, true, true),
      " fo:font-size=\"10.50pt\" fo:font-weight=\"bold\" fo:font-style=\"italic\" fo:color=\"#FF0000\"");
  // A negative and a NaN coordinate both come out as 0.00pt, while the infinite one below is
  // written as a bare 0pt.
  EXPECT_NE(as_odt::place(0, -5, kNan).find("svg:x=\"0.00pt\" svg:y=\"0.00pt\""), std::string::npos);
  EXPECT_NE(as_odt::place(0, INFINITY, 1).find("svg:x=\"0pt\""), std::string::npos);
  // An angle of 0.05 is small enough to count as upright, so no transform is written. At 90
  // degrees the cosine is 0 and the sine 1, which gives the matrix 0 -1 1 0.
  EXPECT_EQ(as_odt::picture_odt("f", "", 1, 1, 0.05, "i.png").find("transform"), std::string::npos);
  EXPECT_NE(as_odt::picture_odt("f", "", 1, 1, 90, "i.png")
                .find("svg:matrix=\"0.00000 -1.00000 1.00000 0.00000 0 0\""),
            std::string::npos);
}

TEST(Odt, PackageLayoutAndPages) {
  // No pages still has to give a complete document: one default page size and an empty office:text
  // body.
  const auto empty = as_odt::odt({}, "t");
  const auto entries = quarn_export::testing::unzip(empty);
  ASSERT_GE(entries.size(), 5u);
  // OpenDocument wants the mimetype entry first and stored without compression (method 0), so that
  // the type can be read at a fixed place. A zip local header is 30 bytes long and the entry name
  // follows it, hence the eight characters from offset 30.
  EXPECT_EQ(entries[0].name, "mimetype");
  EXPECT_EQ(entries[0].method, 0);
  EXPECT_EQ(std::string(empty.begin() + 30, empty.begin() + 38), "mimetype");
  auto parts = quarn_export::testing::parts(empty);
  EXPECT_NE(parts.at("styles.xml").find("fo:page-width=\"612.00pt\" fo:page-height=\"792.00pt\""),
            std::string::npos);
  // 76.50 is an eighth of the page width 612. For the 842 wide page below an eighth would be
  // 105.25, yet the margin expected there is 100.00.
  EXPECT_NE(parts.at("styles.xml").find("fo:margin=\"76.50pt\""), std::string::npos);
  EXPECT_NE(parts.at("content.xml").find("<office:text></office:text>"), std::string::npos);

  Page wide{.width = 842, .height = 595};
  wide.blocks.push_back(block("One", 72, 500, 200, 512));
  // The two comments cover the fallbacks: an empty author is written as QUARN, and a date that
  // does not parse is left out while its comment stays. The good date gains a T and seconds.
  wide.comments.push_back({"", "note", std::string("2024-03-05 14:07")});
  wide.comments.push_back({"B", "second", std::string("bad")});
  Page second{.width = 842, .height = 595};
  // Three rows of four cells start at x 72, 172, 272 and 372. The caption above them runs from 72
  // to 330, so it crosses the first three columns and stops short of the fourth: a span of 3,
  // followed by two covered cells.
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col)
      second.blocks.push_back(
          block("c", 72 + 100.0 * col, 500 - 20.0 * row, 100 + 100.0 * col, 512 - 20.0 * row));
  second.blocks.push_back(block("Caption across three columns", 72, 530, 330, 542));
  layout::Image img;
  // The extension "jpeg" is not the exact "jpg", so the picture is stored as image1.png with the
  // PNG media type. The three bytes are no real image; the part name follows from the extension
  // alone.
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
  // Both comments of the page open their bookmarks at the start of its first paragraph, in the
  // order they were added.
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
  // The blanks around the title passed in are trimmed.
  EXPECT_NE(parts.at("meta.xml").find("<dc:title>Title</dc:title>"), std::string::npos);
}

// A positioned page puts every block and picture in a frame anchored to its
// page; a flowing page without content still carries its break; the
// OpenDocument reader of Debian (python3-odf) takes the package.
TEST(Odt, PositionedFramesAndEmptyFlowingPages) {
  Page placed{.width = 612, .height = 792, .layout = layout::kPositioned};
  // The left edge is -10 so that clamping shows: x becomes 0, but the width stays 300 - (-10) =
  // 310. The top is measured from the upper page edge, 792 - 724 = 68.
  placed.blocks.push_back(block("Heading & more", -10, 700, 300, 724, 18));
  auto bytes = std::make_shared<const std::vector<std::uint8_t>>(4, 1);
  // Two pictures share one byte buffer and differ only in the case of the extension, which must
  // match exactly; "JPG" therefore ends up as image2.png. Their top is 792 - 180 = 612.
  for (std::string_view ext : {"jpg", "JPG"}) {
    layout::Image img;
    img.extension = ext;
    img.data = bytes;
    img.x0 = 100, img.y0 = 100, img.x1 = 200, img.y1 = 180;
    img.angle = 90;
    placed.images.push_back(img);
  }
  Page blank{.width = 612, .height = 792};
  // The author is trimmed to Ann, and without a date no dc:date element is written. The page
  // before has no comments, so this one gets number 0.
  blank.comments.push_back({" Ann ", "on an empty page", std::nullopt});
  const auto package = as_odt::odt(std::vector<Page>{placed, blank}, "t");
  const auto parts = quarn_export::testing::parts(package);
  const auto& content = parts.at("content.xml");
  // The block's frame at x 0 (clamped), y from the page top.
  EXPECT_NE(content.find("<draw:frame draw:style-name=\"fr1\" draw:name=\"fr1\" text:anchor-type=\"page\" "
                         "text:anchor-page-number=\"1\" svg:x=\"0.00pt\" svg:y=\"68.00pt\" draw:text-box=\"true\" "
                         "svg:width=\"310.00pt\" svg:height=\"24.00pt\"><draw:text-box><text:p><text:span "
                         "fo:font-size=\"18.00pt\">Heading &amp; more</text:span></text:p>"),
            std::string::npos);
  // Pictures: the frame has the box's size and the page's rotation matrix;
  // only an extension of exactly "jpg" is stored as a JPEG.
  EXPECT_NE(content.find("draw:name=\"fr2\" text:anchor-type=\"page\" text:anchor-page-number=\"1\" "
                         "svg:x=\"100.00pt\" svg:y=\"612.00pt\" svg:width=\"100.00pt\" svg:height=\"80.00pt\">"
                         "<office:transform svg:matrix=\"0.00000 -1.00000 1.00000 0.00000 0 0\"/>"
                         "<draw:image xlink:href=\"Pictures/image1.jpg\""),
            std::string::npos);
  EXPECT_NE(content.find("xlink:href=\"Pictures/image2.png\""), std::string::npos);
  // Two matches for the two pictures, and below one match for the single text block: pictures and
  // text boxes have different frame styles.
  EXPECT_EQ(count(content, "style:mirror=\"none\" fo:clip=\"auto\""), 2u);
  EXPECT_EQ(count(content, "style:vertical-rel=\"page\" fo:clip=\"auto\""), 1u);
  EXPECT_EQ(parts.count("Pictures/image1.jpg"), 1u);
  EXPECT_NE(parts.at("META-INF/manifest.xml").find("Pictures/image1.jpg\" manifest:media-type=\"image/jpeg\""),
            std::string::npos);
  // The empty second page: one paragraph with its break and the comment.
  EXPECT_NE(content.find("<text:p text:style-name=\"pg2\"><text:bookmark-start text:name=\"quarn-comment-0\"/>"
                         "<text:bookmark-end text:name=\"quarn-comment-0\"/><office:annotation "
                         "office:name=\"quarn-comment-0\"><dc:creator>Ann</dc:creator><text:p>on an empty page"
                         "</text:p></office:annotation></text:p></office:text>"),
            std::string::npos);

  const std::string python = "/usr/bin/python3";
  // The skip leaves the test at this point, so the checks above have run whether or not the Python
  // module is there.
  if (std::system((python + " -c 'import odf' >/dev/null 2>&1").c_str()) != 0)
    GTEST_SKIP() << "python3-odf is not installed";
  const std::string path = ::testing::TempDir() + "/frames.odt";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(package.data(), 1, package.size(), f);
  // Closing flushes the package to disk, which has to happen before Python opens it.
  std::fclose(f);
  // Three frames are the text block and the two pictures; the one annotation is the comment on the
  // blank page. A failed assert ends Python with a non-zero status, which the last expectation
  // picks up.
  const std::string check =
      "import sys\nfrom odf import opendocument, draw, office\n"
      "d = opendocument.load(sys.argv[1])\n"
      "assert d.getMediaType() == 'application/vnd.oasis.opendocument.text', d.getMediaType()\n"
      "assert len(d.getElementsByType(draw.Frame)) == 3\n"
      "assert len(d.getElementsByType(office.Annotation)) == 1\n";
  // The check contains single quotes and line breaks, so it runs from a file instead of being
  // quoted for the shell.
  const std::string script = ::testing::TempDir() + "/frames.py";
  f = std::fopen(script.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fputs(check.c_str(), f);
  std::fclose(f);
  EXPECT_EQ(std::system((python + " " + script + " " + path).c_str()), 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
