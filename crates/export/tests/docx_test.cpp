/*
 * Tests the DOCX export, and the HTML escaping, by looking at the text they produce. Small helpers
 * such as run_xml and section are called directly, while whole documents are built in memory,
 * unzipped and searched for exact XML fragments. Two last tests write the package to a temporary
 * directory and let Python open it, and are skipped where the interpreter or module is absent.
 * Coordinates are in points with y growing upwards, and many expected numbers are twips, 20 to the
 * point.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "pages.hpp"
#include "quarn_export/as_docx.hpp"
#include "quarn_export/as_html.hpp"
#include "unzip.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_export::testing::block;
using quarn_export::testing::count;

using namespace quarn_export;
using layout::Block;
using layout::Page;

constexpr double kNan = std::numeric_limits<double>::quiet_NaN();

std::string document_xml(const std::vector<Page>& pages) {
  return quarn_export::testing::parts(as_docx::docx(pages, "t"))["word/document.xml"];
}

TEST(Escape, TextAndColours) {
  EXPECT_EQ(as_html::esc("<a & \"b\"> it's\t\n\r"), "&lt;a &amp; &quot;b&quot;&gt; it's\t\n\r");
  EXPECT_EQ(as_html::esc("a\x01\x7F\uFFFF\uFFFEb é"), "ab é");
  // A lead byte without its continuation becomes one replacement character, and the space after it
  // survives.
  EXPECT_EQ(as_html::esc("bad \xC3 byte"), "bad \uFFFD byte");
  EXPECT_EQ(as_html::esc(""), "");
  EXPECT_EQ(as_docx::hex({0, 0, 0}), std::nullopt);
  // 0.001 * 255 rounds to 0, so this is black as well and gets no colour value.
  EXPECT_EQ(as_docx::hex({0.001, 0, 0}), std::nullopt);
  EXPECT_EQ(as_docx::hex({1, 1, 1}), "FFFFFF");
  // 0.5 * 255 is 127.5, which rounds up to 128, or 80 in hex.
  EXPECT_EQ(as_docx::hex({1, 0.5, 0}), "FF8000");
  // NaN counts as 0 and 1.5 is clamped to 1.
  EXPECT_EQ(as_docx::hex({kNan, 1.5, 0}), "00FF00");
}

TEST(Docx, SmallPieces) {
  EXPECT_EQ(as_docx::w_date("2024-03-05 14:07"), "2024-03-05T14:07:00");
  EXPECT_EQ(as_docx::w_date("2024-3-5 14:07"), std::nullopt);
  EXPECT_EQ(as_docx::w_date("2024-03-05T14:07"), std::nullopt);
  struct Size {
    double pt;
    const char* sz;
  };
  // w:sz is in half-points: 10.25 doubles to 20.5 and rounds to 21. The others check the limits:
  // NaN falls back to 24, 0.4 is raised to 2, and 2000 is capped at 3276.
  for (const Size& s : {Size{kNan, "24"}, Size{0.4, "2"}, Size{2000, "3276"}, Size{10.25, "21"}})
    EXPECT_NE(as_docx::run_xml("x", s.pt, false, false, {}).find(fmt::format("<w:sz w:val=\"{}\"/>", s.sz)),
              std::string::npos)
        << s.pt;
  // A NaN channel reads as 0, so this colour is black and no w:color may appear.
  const auto black = as_docx::run_xml("x", 11, true, true, {kNan, 0, 0});
  EXPECT_EQ(black.find("w:color"), std::string::npos);
  EXPECT_NE(black.find("<w:b/><w:i/>"), std::string::npos);
  // An unusable width falls back to 12240 twips, or 612 points; the height is 792 * 20.
  EXPECT_NE(as_docx::section(kNan, 792).find("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos);
  // 10000 points would be 200000 twips, so the width is held at 31680.
  EXPECT_NE(as_docx::section(10000, 792)
                .find("<w:pgSz w:w=\"31680\" w:h=\"15840\"/><w:pgMar w:top=\"1440\" "
                      "w:right=\"1440\" w:bottom=\"1440\" w:left=\"1440\" w:header=\"720\""),
            std::string::npos);
}

TEST(Docx, LayoutDecision) {
  Page page{.width = 612, .height = 792, .layout = layout::kDecide};
  page.blocks.push_back(block("tilted", 72, 700, 300, 712));
  // Together with the 0.1 below, this brackets the tilt at which a page stops flowing.
  page.blocks[0].angle = 0.2;
  EXPECT_TRUE(as_docx::positioned(page));
  page.blocks[0].angle = 0.1;
  EXPECT_FALSE(as_docx::positioned(page));
  // A picture under text overlaps it.
  layout::Image img;
  // The picture covers the text from x 72 to 200 over its full height. The block's angle is still
  // 0.1, so the overlap alone changes the answer.
  img.x0 = 60, img.y0 = 690, img.x1 = 200, img.y1 = 720;
  page.images.push_back(img);
  EXPECT_TRUE(as_docx::positioned(page));
}

TEST(Docx, NoPagesIsAnEmptyBody) {
  const auto parts = quarn_export::testing::parts(as_docx::docx({}, "Empty"));
  EXPECT_NE(parts.at("word/document.xml").find("<w:body></w:body>"), std::string::npos);
  EXPECT_EQ(parts.count("word/settings.xml"), 0u);
  EXPECT_EQ(parts.count("word/comments.xml"), 0u);
  EXPECT_NE(parts.at("docProps/core.xml").find("<dc:title>Empty</dc:title>"), std::string::npos);
  // Entries in their fixed order.
  const auto entries = quarn_export::testing::unzip(as_docx::docx({}, "Empty"));
  // An assertion rather than an expectation, because the lines below index up to entry 5.
  ASSERT_EQ(entries.size(), 6u);
  EXPECT_EQ(entries[0].name, "[Content_Types].xml");
  EXPECT_EQ(entries[5].name, "word/_rels/document.xml.rels");
}

// Three rows of three cells in a flowing page.
std::vector<Block> grid(double top) {
  std::vector<Block> out;
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // Rows go down the page in steps of 20; from 700 they sit at 700, 680 and 660. Columns start
      // at 72, 192 and 312, each block 60 wide, so neighbours never overlap.
      const double y = top - 20 * row;
      out.push_back(block(fmt::format("r{}c{}", row, col), 72 + 120.0 * col, y, 132 + 120.0 * col, y + 12));
    }
  return out;
}

TEST(Docx, TablesAndTheirSeparators) {
  Page one{.blocks = grid(700), .width = 612, .height = 792};
  const auto xml = document_xml({one});
  EXPECT_EQ(count(xml, "<w:tbl>"), 1u);
  // A page ending in a table gets the thin paragraph before its section.
  EXPECT_NE(
      xml.find(
          "</w:tbl><w:p><w:pPr><w:spacing w:after=\"0\" w:line=\"20\" w:lineRule=\"exact\"/></w:pPr></w:p>"
          "<w:sectPr>"),
      std::string::npos);
  // Columns are 120 points apart, and 120 * 20 = 2400.
  EXPECT_NE(xml.find("<w:gridCol w:w=\"2400\"/>"), std::string::npos);
  // Two tables in a row: an empty paragraph between them.
  Page two = one;
  for (auto b : grid(500)) two.blocks.push_back(b);
  // A lone block at the first column between them is a row of its own
  // that is no table row, so the tables stay apart.
  two.blocks.push_back(block("between", 72, 600, 100, 612));
  const auto xml2 = document_xml({two});
  EXPECT_EQ(count(xml2, "<w:tbl>"), 2u);
}

TEST(Docx, PositionedShapesRotationAndSections) {
  Page page{.width = 612, .height = 792, .layout = layout::kPositioned};
  page.blocks.push_back(block("up", 100, 100, 112, 300));
  // A counter-clockwise 90 comes out as 270 clockwise, and as 270 * 60000 = 16200000 in the rot
  // attribute. Likewise the -30 below becomes 30.
  page.blocks[0].angle = 90;
  page.blocks.push_back(block("tilt", 100, 400, 300, 420));
  page.blocks[1].angle = -30;
  // Every number is NaN, yet the output must contain only real ones.
  page.blocks.push_back(block("nan", kNan, kNan, kNan, kNan, kNan));
  page.blocks.push_back(block("upright", 100, 500, 300, 512));
  page.blocks.push_back(block("full turn", 100, 600, 300, 612));
  page.blocks.back().angle = 360;
  Page second{.width = 300, .height = 400};
  second.blocks.push_back(block("Second page", 72, 300, 200, 312));
  const auto xml = document_xml({page, second});
  EXPECT_NE(xml.find("rotation:270.000;"), std::string::npos);
  EXPECT_NE(xml.find("rot=\"16200000\""), std::string::npos);
  EXPECT_NE(xml.find("rotation:30.000;"), std::string::npos);
  // Upright boxes, and a full turn, are at 0, never at a negative zero.
  EXPECT_EQ(count(xml, "rotation:0.000;"), 3u) << xml;
  EXPECT_EQ(xml.find("rotation:-"), std::string::npos);
  // The first "nan" anywhere must be the one inside the text element. If the text were missing,
  // npos would be compared with npos + 1, which is 0, and the test would still fail.
  EXPECT_EQ(xml.find("nan"), xml.find(">nan<") + 1);  // only the text says nan
  EXPECT_EQ(count(xml, "<w:sectPr>"), 2u);
  EXPECT_NE(xml.find("<w:pgSz w:w=\"12240\" w:h=\"15840\"/>"), std::string::npos);
  EXPECT_NE(xml.find("<w:pgSz w:w=\"6000\" w:h=\"8000\"/>"), std::string::npos);
}

TEST(Docx, PictureLimits) {
  // One shared ten-byte buffer serves all the pictures, which keeps the test small.
  auto small = std::make_shared<const std::vector<std::uint8_t>>(10, 1);
  Page page{.width = 612, .height = 792};
  // Two more than the 1000 that are expected to be written.
  for (int i = 0; i < 1002; ++i) {
    layout::Image img;
    img.data = small;
    img.x0 = 0, img.y0 = 0, img.x1 = 10, img.y1 = 10;
    page.images.push_back(img);
  }
  page.images.push_back(layout::Image{});  // no bytes: always left out
  const auto parts = quarn_export::testing::parts(as_docx::docx(std::vector<Page>{page}, "t"));
  EXPECT_EQ(parts.count("word/media/image1000.png"), 1u);
  EXPECT_EQ(parts.count("word/media/image1001.png"), 0u);
  // Pictures that were left out must leave no relationship behind, as it would point to a missing
  // part.
  EXPECT_EQ(count(parts.at("word/_rels/document.xml.rels"), "relationships/image\""), 1000u);
}

TEST(Docx, CommentsAndBackground) {
  Page page{.background = layout::Colour{0, 0, 0}, .width = 612, .height = 792};
  page.blocks.push_back(block("Text", 72, 700, 200, 712));
  // A blank author is replaced by QUARN, with the initial Q.
  page.comments.push_back({"   ", "note one", std::string("2024-03-05 14:07")});
  page.comments.push_back({"élodie martin", "a < b", std::nullopt});
  // The digit is passed over, so the initials are MC. The date does not have the fixed width and
  // is dropped, which is why w:initials directly follows w:author in the expected text.
  page.comments.push_back({"3M Company", "x", std::string("2024-3-5 14:07")});
  // Each initial is only the first letter of the expanded capital, giving SF.
  page.comments.push_back({"\u00DFven \uFB01sk", "x", std::nullopt});  // capitals SS and FI
  const auto parts = quarn_export::testing::parts(as_docx::docx(std::vector<Page>{page, page}, "t"));
  const auto& comments = parts.at("word/comments.xml");
  EXPECT_NE(comments.find("w:author=\"QUARN\" w:date=\"2024-03-05T14:07:00\" w:initials=\"Q\""),
            std::string::npos);
  EXPECT_NE(comments.find("w:initials=\"ÉM\""), std::string::npos);
  EXPECT_NE(comments.find("w:author=\"3M Company\" w:initials=\"MC\""), std::string::npos);
  EXPECT_NE(comments.find("w:initials=\"SF\""), std::string::npos);
  EXPECT_NE(comments.find("a &lt; b"), std::string::npos);
  // The same page is used twice with four comments, so ids run from 0 to 7 across pages without
  // restarting.
  EXPECT_NE(comments.find("w:id=\"7\""), std::string::npos);
  EXPECT_NE(parts.at("word/document.xml").find("<w:background w:color=\"000000\"/>"), std::string::npos);
  EXPECT_EQ(parts.count("word/settings.xml"), 1u);
  // A white or differing background is none.
  page.background = layout::Colour{1, 1, 1};
  EXPECT_EQ(
      quarn_export::testing::parts(as_docx::docx(std::vector<Page>{page}, "t")).count("word/settings.xml"),
      0u);
}

// The package as a standard reader sees it: zipfile's check and every XML
// part parsed.
TEST(Docx, PythonReadsThePackage) {
  if (std::system("python3 -c 'import zipfile, xml.etree.ElementTree' >/dev/null 2>&1") != 0)
    GTEST_SKIP() << "python3 is not available";
  Page page{.width = 612, .height = 792, .layout = layout::kDecide};
  page.blocks = grid(700);
  // Its characters exercise the escaping, and its size should make it Heading1. It starts at x =
  // 100, near none of the grid's columns, so it stays out of the table.
  page.blocks.push_back(block("Heading & <title>", 100, 740, 400, 770, 24));
  page.comments.push_back({"A", "B", std::nullopt});
  Page shapes{.width = 300, .height = 300, .layout = layout::kPositioned};
  shapes.blocks.push_back(block("rotated", 10, 10, 22, 200));
  shapes.blocks[0].angle = 90;
  const auto bytes = as_docx::docx(std::vector<Page>{page, shapes}, "T");
  const std::string path = ::testing::TempDir() + "/export_check.docx";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // testzip() returns None only if every entry's checksum matches. The counts expect one section
  // per page and a single table from the grid.
  const std::string script =
      "import sys, zipfile, xml.etree.ElementTree as E\n"
      "z = zipfile.ZipFile(sys.argv[1])\n"
      "assert z.testzip() is None\n"
      "for n in z.namelist():\n"
      "    if n.endswith('.xml') or n.endswith('.rels'): E.fromstring(z.read(n))\n"
      "d = E.fromstring(z.read('word/document.xml'))\n"
      "W = '{http://schemas.openxmlformats.org/wordprocessingml/2006/main}'\n"
      "assert len(d.findall('.//' + W + 'sectPr')) == 2\n"
      "assert len(d.findall('.//' + W + 'tbl')) == 1\n"
      "assert d.find('.//' + W + 'pStyle').get(W + 'val') == 'Heading1'\n";
  const std::string py = ::testing::TempDir() + "/export_check.py";
  f = std::fopen(py.c_str(), "wb");
  std::fwrite(script.data(), 1, script.size(), f);
  std::fclose(f);
  // A failed assert or a parse error makes Python exit with a non-zero status.
  EXPECT_EQ(std::system(("python3 " + py + " " + path).c_str()), 0);
}

// Debian's python3-docx reads what Word users see: the two heading levels
// as Heading 1 and 2, a caption row as one cell spanning three columns, a
// section of each page's size.
TEST(Docx, PythonDocxReadsHeadingsSpansAndSections) {
  // The system interpreter by full path, since a python3 found first on the path might not see the
  // distribution's packages.
  const char* python = "/usr/bin/python3";
  if (std::system(fmt::format("{} -c 'import docx' >/dev/null 2>&1", python).c_str()) != 0)
    GTEST_SKIP() << "python3-docx is not installed";
  Page page{.width = 612, .height = 792, .layout = layout::kFlowing};
  // At 400 characters, size 11 carries far more text than the sizes 20 and 14 below, which are
  // expected to stand out as headings.
  page.blocks.push_back(block(std::string(400, 'x'), 72, 100, 500, 112, 11));
  page.blocks.push_back(block("Annual figures of the year", 72, 700, 400, 720, 20));
  page.blocks.back().bold = true;
  page.blocks.push_back(block("Regions", 72, 650, 200, 664, 14));
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 4; ++col) {
      const double y = 500 - 20.0 * row;
      page.blocks.push_back(
          block(fmt::format("r{}c{}", row, col), 72 + 100.0 * col, y, 100 + 100.0 * col, y + 12));
    }
  // Added last but placed directly above the grid; rows are sorted by position, so it still comes
  // first. From 72 to 330 it crosses the columns at 172 and 272 but not 372, hence a span of 3.
  page.blocks.push_back(block("Caption across three columns", 72, 530, 330, 542, 11));
  Page second{.width = 300, .height = 400, .layout = layout::kFlowing};
  second.blocks.push_back(block("Second page", 30, 300, 200, 312, 11));
  const auto bytes = as_docx::docx(std::vector<Page>{page, second}, "T");
  const std::string path = ::testing::TempDir() + "/export_docx_reader.docx";
  FILE* f = std::fopen(path.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  // Row 0 is the caption, so the grid's first row is found at index 1. Page sizes are rounded
  // because they are read back from twips.
  const std::string script =
      "import sys, docx\n"
      "d = docx.Document(sys.argv[1])\n"
      "styles = {p.text: p.style.name for p in d.paragraphs}\n"
      "assert styles.get('Annual figures of the year') == 'Heading 1', styles\n"
      "assert styles.get('Regions') == 'Heading 2', styles\n"
      "assert len(d.tables) == 1, len(d.tables)\n"
      "t = d.tables[0]\n"
      "first = t.rows[0]._tr.tc_lst\n"
      "assert [tc.grid_span for tc in first][0] == 3, [tc.grid_span for tc in first]\n"
      "assert t.rows[0].cells[0].text == 'Caption across three columns', t.rows[0].cells[0].text\n"
      "assert [c.text for c in t.rows[1].cells] == ['r0c0', 'r0c1', 'r0c2', 'r0c3'], [c.text for c in "
      "t.rows[1].cells]\n"
      "sizes = [(round(s.page_width.pt), round(s.page_height.pt)) for s in d.sections]\n"
      "assert sizes == [(612, 792), (300, 400)], sizes\n";
  const std::string py = ::testing::TempDir() + "/export_docx_reader.py";
  f = std::fopen(py.c_str(), "wb");
  ASSERT_NE(f, nullptr);
  std::fwrite(script.data(), 1, script.size(), f);
  std::fclose(f);
  EXPECT_EQ(std::system(fmt::format("{} {} {}", python, py, path).c_str()), 0);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
