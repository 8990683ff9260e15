// The text-based writers: Markdown, HTML and RTF.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "pages.hpp"
#include "quarn_export/as_docx.hpp"
#include "quarn_export/as_html.hpp"
#include "quarn_export/as_markdown.hpp"
#include "quarn_export/as_odt.hpp"
#include "quarn_export/as_rtf.hpp"
#include "quarn_export/pptx.hpp"
#include "unzip.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_export::testing::block;

using namespace quarn_export;
using layout::Block;
using layout::Page;

// Two blocks on one line, touching, so they form one paragraph of two runs.
Page two_runs(Block first, Block second) {
  // The boxes of both blocks are overwritten here, which is why callers pass zeros. The first ends
  // at x 150 where the second starts, so no gap suggests a space between them.
  Page p{.width = 612, .height = 792};
  first.x0 = 72, first.x1 = 150, first.y0 = 700, first.y1 = 712;
  second.x0 = 150, second.x1 = 250, second.y0 = 700, second.y1 = 712;
  p.blocks = {first, second};
  return p;
}

// A 3 by 3 grid whose first cell of the first row spans two columns.
Page grid() {
  // Nine separate blocks, each 60 wide and 12 high, with columns 120 apart: r1c2 lies at x 312 to
  // 372, y 680 to 692. A test that wants a spanning cell adds a wide block itself.
  Page p{.width = 612, .height = 792};
  for (int row = 0; row < 3; ++row)
    for (int col = 0; col < 3; ++col) {
      // Page y grows upwards, so later rows get smaller values and row 0 is the top one.
      const double y = 700 - 20.0 * row;
      p.blocks.push_back(
          block(fmt::format("r{}c{}", row, col), 72 + 120.0 * col, y, 132 + 120.0 * col, y + 12));
    }
  return p;
}

TEST(Markdown, EscapingAndEmphasis) {
  EXPECT_EQ(as_markdown::md_text("a*b_c\td|e\x01"), "a\\*b\\_c d\\|e");
  EXPECT_TRUE(as_markdown::marks(U'a', std::nullopt));
  EXPECT_TRUE(as_markdown::marks(U'a', U'b'));
  // CommonMark does not let a closing marker end emphasis when punctuation stands before it and a
  // letter follows, so "!" then "b" rules the markers out. A following asterisk would join the
  // marker run.
  EXPECT_FALSE(as_markdown::marks(U'!', U'b'));
  EXPECT_FALSE(as_markdown::marks(U'a', U'*'));
  // The blanks move outside the markers, since emphasis markers next to a space on their inner
  // side would be read as plain asterisks.
  EXPECT_EQ(as_markdown::emphasis(" hi ", true, false, false, false), " **hi** ");
  // With the last two flags true and false the result uses tags; with both true, as below, it
  // returns to asterisks.
  EXPECT_EQ(as_markdown::emphasis("hi!", true, false, true, false), "<strong>hi!</strong>");
  EXPECT_EQ(as_markdown::emphasis("x", true, true, true, true), "***x***");

  Block bold = block("Bold", 0, 0, 0, 0);
  bold.bold = true;
  // "d" meets "w" with no punctuation between them, so asterisks work even in the middle of a
  // word.
  EXPECT_EQ(as_markdown::markdown(std::vector<Page>{two_runs(bold, block("word", 0, 0, 0, 0))}),
            "**Bold**word\n");
  Block loud = block("Hey!", 0, 0, 0, 0);
  loud.bold = true;
  // The bold run ends in "!" directly before a letter, so the whole path from page to text must
  // choose the tag, with the exclamation mark escaped inside it.
  EXPECT_EQ(as_markdown::markdown(std::vector<Page>{two_runs(loud, block("word", 0, 0, 0, 0))}),
            "<strong>Hey\\!</strong>word\n");
}

TEST(Markdown, ListProtectionPagesAndTables) {
  struct Case {
    const char* text;
    const char* out;
  };
  // A number with a dot or bracket and a space, or a dash and a space, would start a list at the
  // beginning of a line. The backslash prevents that; "12abc" cannot be taken for a list and stays
  // untouched.
  for (const Case& c : {Case{"2023. was a year", "2023\\. was a year\n"}, Case{"3) three", "3\\) three\n"},
                        Case{"- dash", "\\- dash\n"}, Case{"12abc", "12abc\n"}}) {
    Page p{.width = 612, .height = 792};
    p.blocks.push_back(block(c.text, 72, 700, 300, 712));
    EXPECT_EQ(as_markdown::markdown(std::vector<Page>{p}), c.out);
  }
  EXPECT_EQ(as_markdown::markdown({}), "\n");
  Page one{.width = 612, .height = 792};
  one.blocks.push_back(block("one", 72, 700, 300, 712));
  // Blank lines surround the rule between pages. Without the one above it, "---" would turn the
  // text before it into a heading.
  EXPECT_EQ(as_markdown::markdown(std::vector<Page>{one, one}), "one\n\n---\n\none\n");
  const auto table = as_markdown::markdown(std::vector<Page>{grid()});
  // Pipe tables need a header row, so the grid's first row serves as one.
  EXPECT_EQ(table,
            "| r0c0 | r0c1 | r0c2 |\n| --- | --- | --- |\n| r1c0 | r1c1 | r1c2 |\n| r2c0 | r2c1 | r2c2 |\n");
}

TEST(Html, DocumentParagraphsAndColours) {
  EXPECT_EQ(
      as_html::html({}, "T&"),
      "<!DOCTYPE html>\n<html>\n<head>\n<meta charset=\"utf-8\">\n<title>T&amp;</title>\n"
      "<style>body{max-width:46em;margin:2em auto;font-family:sans-serif;line-height:1.45}img{max-width:100%}"
      "hr{border:0;border-top:1px solid #ccc;margin:2em 0}table{border-collapse:collapse;margin:1em 0}"
      "td,th{border:1px solid #999;padding:2px 6px;vertical-align:top}</style>\n</head>\n<body>\n</body>\n"
      "</html>\n");
  Block red = block("Red", 0, 0, 0, 0);
  red.color = {1, 0, 0};
  const auto page = two_runs(red, block(" black", 0, 0, 0, 0));
  const auto rich = as_html::html(std::vector<Page>{page}, "t");
  // The paragraph takes the colour of its first run, so the black run needs a span of its own or
  // it would inherit the red.
  EXPECT_NE(rich.find("<p style=\"color:#FF0000\">Red<span style=\"color:#000000\"> black</span></p>\n"),
            std::string::npos);
  const auto simple = as_html::html_simple(std::vector<Page>{page}, "t");
  EXPECT_NE(simple.find("<p>Red black</p>\n"), std::string::npos);
  EXPECT_NE(simple.find("<title>t</title>\n\n</head>"), std::string::npos);
  // A bold heading keeps no strong; italic stays.
  Page head{.width = 612, .height = 792};
  // A long paragraph at the default size gives the page its ordinary text, against which the block
  // of size 24 stands out as a heading.
  head.blocks.push_back(block(std::string(300, 'x'), 72, 100, 500, 112));
  head.blocks.push_back(block("Title", 72, 700, 300, 730, 24));
  head.blocks.back().bold = head.blocks.back().italic = true;
  EXPECT_NE(as_html::html_simple(std::vector<Page>{head}, "t").find("<h1><em>Title</em></h1>\n"),
            std::string::npos);
}

TEST(Html, TablesPicturesAndPageRules) {
  Page p = grid();
  // The caption runs from x 72 to 250, past the start of the second column at 192 but short of the
  // third at 312, hence a colspan of 2.
  p.blocks.push_back(block("A caption across columns", 72, 730, 250, 742));
  layout::Image img;
  img.extension = "jpeg";
  img.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{'a', 'b', 'c'});
  img.x0 = 72, img.y0 = 100, img.x1 = 100, img.y1 = 120;
  p.images.push_back(img);
  const auto out = as_html::html(std::vector<Page>{p, Page{}}, "t");
  EXPECT_NE(out.find("<td colspan=\"2\">A caption across columns</td></tr>"), std::string::npos);
  // The media type does not follow the extension: these bytes are labelled "jpeg" and still come
  // out as image/png. "YWJj" is the base64 form of "abc".
  EXPECT_NE(out.find("<p><img alt=\"\" src=\"data:image/png;base64,YWJj\"></p>\n"), std::string::npos);
  // The second page is empty, yet the rule between pages is written.
  EXPECT_NE(out.find("</p>\n<hr>\n</body>"), std::string::npos);
}

TEST(Rtf, TextRunsAndColours) {
  // RTF takes signed 16-bit units, so values above 32767 have 65536 subtracted: U+FF01 is 65281
  // and becomes -255. A character beyond U+FFFF is written as its two surrogates, here -10179 and
  // -8704. Each "?" is what a reader without Unicode shows instead.
  EXPECT_EQ(as_rtf::rtf_text("{a}\\ é\uFF01\U0001F600\x01"),
            "\\{a\\}\\\\ \\u233?\\u-255?\\u-10179?\\u-8704?");
  EXPECT_EQ(as_rtf::rtf({}), "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n}");
  Page one{.width = 612, .height = 792};
  one.blocks.push_back(block("a {b}", 72, 700, 300, 712));
  // Font sizes are in half-points, so \fs22 is 11 points.
  EXPECT_EQ(as_rtf::rtf(std::vector<Page>{one}),
            "{\\rtf1\\ansi\\deff0{\\fonttbl{\\f0 Helvetica;}}\n{\\pard\\fs22 a \\{b\\}\\par}\n}");
  Block red = block(" red", 0, 0, 0, 0);
  red.bold = true;
  red.color = {1, 0, 0};
  const auto out = as_rtf::rtf(std::vector<Page>{two_runs(block("plain", 0, 0, 0, 0), red)});
  // The colour table opens with an empty entry, so index 0 means the default colour and red is
  // index 1.
  EXPECT_NE(out.find("{\\colortbl;\\red255\\green0\\blue0;}\n"), std::string::npos);
  // One space ends the control word \cf1 and the second belongs to the text " red".
  EXPECT_NE(out.find("{\\pard\\fs22 plain{\\fs22\\b\\i0\\cf1  red}\\par}"), std::string::npos);
  Block bold = block("B", 0, 0, 0, 0);
  bold.bold = true;
  // The run's group sits inside a bold paragraph, so plain text has to switch bold off explicitly.
  EXPECT_NE(
      as_rtf::rtf(std::vector<Page>{two_runs(bold, block("x", 0, 0, 0, 0))}).find("{\\fs22\\b0\\i0\\cf0 x}"),
      std::string::npos);
}

TEST(Rtf, PicturesTablesAndBreaks) {
  Page p = grid();
  layout::Image big;
  big.extension = "jpg";
  big.data = std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0xAB, 0x01});
  // A picture 1000 wide is scaled to 9000 twips, or 450 points. The height shrinks by the same
  // factor, from 200 to 90 points, which is 1800 twips.
  big.x0 = 0, big.y0 = 0, big.x1 = 1000, big.y1 = 200;
  p.images.push_back(big);
  layout::Image empty;
  p.images.push_back(empty);
  const auto out = as_rtf::rtf(std::vector<Page>{p, Page{}});
  EXPECT_NE(out.find("{\\pict\\jpegblip\\picwgoal9000\\pichgoal1800 ab01}\n"), std::string::npos);
  // Cell edges are in twips, 20 to a point. The first two are the left edges of the next columns,
  // 192 and 312, giving 3840 and 6240; the last is the grid's right edge 372 plus 4, giving 7520.
  EXPECT_NE(out.find("\\trowd\\trgaph108\\cellx3840\\cellx6240\\cellx7520{\\intbl\\fs22 r0c0}\\cell"),
            std::string::npos);
  EXPECT_NE(out.find("\\page\n}"), std::string::npos);
}

TEST(Rtf, SizesAndCellEdgesAreWrittenAsTheyAre) {
  struct Size {
    double pt;
    // Sizes are doubled and rounded: 0.4 gives 1 and 10.25 gives 21. Values that are not finite
    // give 0, and 1e300 stops at the largest signed 64-bit integer.
    const char* fs;
  } sizes[] = {{std::nan(""), "\\fs0 "},
               {std::numeric_limits<double>::infinity(), "\\fs0 "},
               {0.4, "\\fs1 "},
               {10.25, "\\fs21 "},
               {2000, "\\fs4000 "},
               {1e300, "\\fs9223372036854775807 "}};
  for (const auto& s : sizes) {
    Page p{.width = 612, .height = 792};
    p.blocks.push_back(block("x", 72, 700, 300, 712, s.pt));
    EXPECT_NE(as_rtf::rtf(std::vector<Page>{p}).find(std::string("{\\pard") + s.fs + "x\\par}"), std::string::npos) << s.pt;
  }
  // A grid on a page wider than 22 inches keeps its right edges where
  // they are, past 31,680 twips.
  Page wide = grid();
  wide.width = 5000;
  for (auto& b : wide.blocks) b.x0 *= 8, b.x1 *= 8;
  const auto out = as_rtf::rtf(std::vector<Page>{wide});
  // The same rule as for the unscaled grid: 1536 and 2496 points give the first two edges, and
  // 2976 plus 4 gives 59600.
  EXPECT_NE(out.find("\\trowd\\trgaph108\\cellx30720\\cellx49920\\cellx59600{\\intbl\\fs22 r0c0}\\cell"),
            std::string::npos)
      << out;
}

// Numbers read from a damaged file may be anything: every writer, in
// flowing and positioned layout, gives a whole file for pages whose
// coordinates, sizes, angles, colours and picture boxes are not numbers or
// are infinite (the sanitizer build checks that no conversion overflows).
TEST(AllWriters, PagesOfNonFiniteNumbers) {
  const double nan = std::nan(""), inf = std::numeric_limits<double>::infinity();
  const double odd[] = {nan, inf, -inf, 1e300, -1e300};
  auto picture =
      std::make_shared<const std::vector<std::uint8_t>>(std::vector<std::uint8_t>{0x89, 'P', 'N', 'G'});
  std::vector<Page> pages;
  for (std::uint8_t mode : {layout::kFlowing, layout::kPositioned, layout::kDecide})
    for (double v : odd) {
      Page p = grid();  // a table among the strange blocks
      // Flowing pages keep a usable height while their width is odd; in the other two modes both
      // are.
      p.width = v, p.height = mode == layout::kFlowing ? 792 : v, p.layout = mode;
      p.background = layout::Colour{v, 0.5, -v};
      Block b = block("odd", v, v, -v, v, v);
      b.angle = v, b.color = {v, v, 0};
      p.blocks.push_back(b);
      // This block has a real left edge, top and size, and its text is what the text writers are
      // later checked for.
      p.blocks.push_back(block("half odd", 72, v, 300, 712, 11));
      layout::Image img;
      img.data = picture;
      img.x0 = v, img.y0 = 0, img.x1 = 100, img.y1 = v;
      img.width = v, img.height = -v, img.angle = v;
      p.images.push_back(img);
      p.comments.push_back({"a", "b", std::nullopt});
      pages.push_back(p);
    }
  for (const auto& bytes : {as_docx::docx(pages, "t"), as_odt::odt(pages, "t"), pptx::pptx(pages, "t")}) {
    const auto parts = quarn_export::testing::parts(bytes);
    EXPECT_FALSE(parts.empty());
    EXPECT_TRUE(quarn_export::testing::python_reads(bytes, "odd.zip"));
  }
  for (const auto& text : {as_html::html(pages, "t"), as_html::html_simple(pages, "t"), as_rtf::rtf(pages),
                           as_markdown::markdown(pages)}) {
    EXPECT_NE(text.find("half odd"), std::string::npos);
    // The search covers the whole output, so no text in these pages may contain "nan" or "inf"; a
    // block reading "information" would fail here.
    EXPECT_EQ(text.find("nan"), std::string::npos);
    EXPECT_EQ(text.find("inf"), std::string::npos);
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
