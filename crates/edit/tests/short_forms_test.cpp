// The redaction audit's reading of a page's lines: the page's text
// without its named property lists, every run keeping its glyphs' boxes.
#include <gtest/gtest.h>

#include "quarn_edit/text/lines.hpp"
#include "quarn_testkit/document.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using text_fixture::PageBuilder;

TEST(GlyphTextLines, ReadsAsTheGeneralFormWithFixedFlags) {
  PageBuilder pb;
  auto doc = pb.page({"BT /F1 10 Tf 100 700 Td /Span /MC0 BDC (f) Tj (i) Tj EMC ET"},
                     "/Properties << /MC0 << /ActualText (X) >> >>");
  auto page = lines::page_dict(doc, 0);
  ASSERT_TRUE(page);
  auto short_form = lines::glyph_text_lines(doc, *page);
  auto general = lines::text_lines_in(doc, *page, false, {.glyph_boxes = true, .forms = true});
  ASSERT_TRUE(short_form);
  ASSERT_TRUE(general);
  ASSERT_EQ(short_form->size(), 1u);
  ASSERT_EQ(general->size(), 1u);
  EXPECT_EQ((*short_form)[0].text, "fi") << "the property list's ActualText is not read";
  EXPECT_EQ((*short_form)[0].text, (*general)[0].text);
  ASSERT_EQ((*short_form)[0].runs.size(), (*general)[0].runs.size());
  for (std::size_t i = 0; i < (*short_form)[0].runs.size(); ++i) {
    EXPECT_FALSE((*short_form)[0].runs[i].glyphs.empty()) << "run " << i << " keeps its glyph boxes";
    EXPECT_EQ((*short_form)[0].runs[i].glyphs.size(), (*general)[0].runs[i].glyphs.size());
  }
}

// The audit's reading also reads the text of the forms the page draws, each
// line at the page's Do; the page's own reading does not. A form past the
// reading's limits is left unread, not an error.
TEST(GlyphTextLines, ReadsFormsAtTheirDoWithinTheLimits) {
  for (const int draws : {1, 50001}) {
    SCOPED_TRACE(draws);
    quarn_testkit::PdfBuilder b;
    b.add_font("F1", "Courier");
    auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 612 792]",
                             "BT /F1 10 Tf 100 600 Td (inner) Tj ET");
    b.add_resources_entry("/XObject << /X " + std::to_string(form) + " 0 R >>");
    std::string content = "BT /F1 10 Tf 100 700 Td (outer) Tj ET ";
    for (int i = 0; i < draws; ++i) content += "/X Do ";
    b.add_page(content, 612, 792);
    auto doc = quarn_testkit::open_document(b);
    auto page = lines::page_dict(doc, 0);
    ASSERT_TRUE(page);
    auto own = lines::text_lines(doc, 0);
    ASSERT_TRUE(own) << own.error().message();
    ASSERT_EQ(own->size(), 1u);
    EXPECT_EQ((*own)[0].text, "outer");
    auto read = lines::glyph_text_lines(doc, *page);
    ASSERT_TRUE(read) << read.error().message();
    ASSERT_EQ(read->size(), std::min<std::size_t>(draws, 50000) + 1);
    EXPECT_EQ((*read)[1].text, "inner");
    // The page's first Do follows BT, Tf, Td, Tj and ET: it is operator 5.
    EXPECT_EQ((*read)[1].first_paint_pos(), (std::pair<std::size_t, std::size_t>{0, 5}));
  }
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// The paint position is the line's content stream and its least operator
// ordinal, whatever order the operators were listed in.
TEST(FirstPaintPos, StreamAndLeastOrdinal) {
  const struct {
    std::size_t unit;
    std::vector<std::size_t> ops;
    std::pair<std::size_t, std::size_t> expected;
  } cases[] = {
      {0, {4, 5, 3, 6}, {0, 3}},
      {2, {9}, {2, 9}},
      {1, {}, {1, 0}},
  };
  for (const auto& c : cases) {
    TextLine line;
    line.unit = c.unit;
    line.ops = c.ops;
    EXPECT_EQ(line.first_paint_pos(), c.expected);
  }
  PageBuilder pb;
  auto doc = pb.page({"BT /F1 10 Tf 100 700 Td (a) Tj ET", "BT /F1 10 Tf 100 600 Td (b) Tj ET"}, "");
  auto read = lines::text_lines(doc, 0);
  ASSERT_TRUE(read);
  ASSERT_EQ(read->size(), 2u);
  EXPECT_LT((*read)[0].first_paint_pos(), (*read)[1].first_paint_pos());
}

}  // namespace QUARN_TEST_FILE
