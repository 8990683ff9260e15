/*
 * Drives the calls that add and remove page marks on small built PDFs and compares the exact
 * operators, numbers and resource names they leave behind. A test builds a document, applies a
 * mark to zero-based page indices, then reads the page's content list back through its tags, where
 * "-" is the page's own content and the list order is the paint order. Many tests snapshot the
 * list first, because removal and refused calls have to leave the page's own entries as they were.
 * Expected positions follow from a 612 by 792 page and Helvetica glyph widths.
 */
#include "quarn_edit/apply.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "marks_fixture.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_edit/backdrop.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace apply = quarn_edit::apply;
namespace marks = quarn_edit::marks;
namespace place = quarn_edit::place;
using namespace quarn_marks_test;
using marks::MarkKind;

std::vector<std::size_t> all(std::size_t n) {
  std::vector<std::size_t> out;
  for (std::size_t i = 0; i < n; ++i) out.push_back(i);
  return out;
}

// The decoded data of the page's items with the tag.
std::vector<std::string> units(Document& doc, std::size_t page, const std::string& tag) {
  // Keeps the order of the content list and comes back empty when no item has the tag, so callers
  // check the size before they index into it.
  std::vector<std::string> out;
  for (const auto& item : list(doc, page))
    if (place::stream_tag(doc, item) == tag) out.push_back(data(doc, item));
  return out;
}

TEST(Watermarks, TextIsCentredTurnedAndFittedToThePage) {
  // The first content leaves a changed fill colour behind and the second is balanced. That
  // difference decides whether a mark on top needs the Wrap pair around the page's content.
  auto doc = pages_with({"0 g 0 0 10 10 re f", "q Q"});
  const auto before = list(doc, 0);
  marks::Watermark w;
  w.text = "  CONFIDENTIAL \n";
  ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::size_t>{0, 1}, w, false));
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Wrap", "-", "Wrap", "Watermark"}));
  EXPECT_EQ(tags(doc, 1), (std::vector<std::string>{"-", "Watermark"}));
  const auto drawn = units(doc, 0, "Watermark");
  ASSERT_EQ(drawn.size(), 1u);
  // Everything before BT is compared as a whole, so an extra operator there fails the test. The
  // default opacity of one half gives the state name TQGS50. The matrix turns by 45 degrees
  // (cosine and sine 0.707) about the page centre, 612 / 2 = 306 and 792 / 2 = 396.
  EXPECT_EQ(drawn[0].substr(0, drawn[0].find("BT")),
            "q\n/Artifact <</Type /Pagination /Subtype /Watermark /TQMark /Watermark>> BDC\n1 0 0 1 0 0 cm\n"
            "/TQGS50 gs\n0.707 0.707 -0.707 0.707 306 396 cm\n");
  // The surrounding blanks are trimmed before measuring. CONFIDENTIAL is 7.334 em wide in
  // Helvetica and has to fill half the page diagonal, 1000.904 / 2 = 500.452, so the size is
  // 500.452 / 7.334 = 68.237. The text starts half its width to the left, -250.226, and 0.35 of
  // the size below the centre, -23.883.
  EXPECT_NE(drawn[0].find("/TQHelv 68.237 Tf\n0.6 0.6 0.6 rg\n1 0 0 1 -250.226 -23.883 Tm (CONFIDENTIAL) Tj\nET\nEMC\nQ\n"),
            std::string::npos)
      << drawn[0];

  // The page's own resources keep what it inherited, with the mark's font
  // and opacity added.
  {
    auto page = doc.get(page_ref(doc, 0));
    const auto* resources = page->as_dict()->get("Resources");
    ASSERT_NE(resources, nullptr);
    auto fonts = doc.resolve(*resources->as_dict()->get("Font"));
    EXPECT_TRUE(fonts->as_dict()->contains("F1"));
    EXPECT_TRUE(fonts->as_dict()->contains("TQHelv"));
    EXPECT_TRUE(resources->as_dict()->get("ExtGState")->as_dict()->contains("TQGS50"));
  }

  // Replacing keeps one watermark; removing gives the page's own list back.
  ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::size_t>{0}, w, true));
  EXPECT_EQ(units(doc, 0, "Watermark").size(), 1u);
  // Page 0 has its replaced mark and page 1 still has the one from the first call, hence two. The
  // Wrap items go too but are not counted.
  auto removed = apply::remove_marks(doc, all(2), MarkKind::Watermark);
  ASSERT_TRUE(removed) << removed.error().message();
  EXPECT_EQ(*removed, 2u);
  EXPECT_EQ(list(doc, 0), before);
  // Removing where nothing is left succeeds with a count of zero; it is not an error.
  EXPECT_EQ(*apply::remove_marks(doc, all(2), MarkKind::Watermark), 0u);
}

// A page that already uses the mark's private names for fonts and states
// of its own keeps them: the mark takes the next free names.
TEST(Watermarks, NamesThePageUsesForOtherThingsAreLeftAlone) {
  quarn_testkit::PdfBuilder b;
  b.add_font("TQHelv", "Times-Roman");
  // The page's own state has opacity 1. If the mark took over the name TQGS50 with its own half
  // opacity, whatever the page draws after its gs would turn translucent.
  b.add_resources_entry("/ExtGState <</TQGS50 <</Type /ExtGState /CA 1 /ca 1>>>>");
  b.add_page("BT /TQHelv 12 Tf 72 700 Td (own text) Tj ET /TQGS50 gs");
  auto doc = quarn_edit_test::open_pdf(b.build());
  marks::Watermark w;
  w.text = "DRAFT";
  ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::size_t>{0}, w, false));
  const auto resources = resources_of(doc, 0);
  auto fonts = doc.resolve(*resources.get("Font"));
  EXPECT_EQ(doc.resolve(*fonts->as_dict()->get("TQHelv"))->as_dict()->name("BaseFont"), "Times-Roman");
  // The suffix _1 is the first free name. The unit's operators have to use the same renamed keys,
  // which the checks on the drawn text below confirm.
  EXPECT_EQ(doc.resolve(*fonts->as_dict()->get("TQHelv_1"))->as_dict()->name("BaseFont"), "Helvetica");
  const auto drawn = units(doc, 0, "Watermark");
  ASSERT_EQ(drawn.size(), 1u);
  EXPECT_NE(drawn[0].find("/TQGS50_1 gs"), std::string::npos) << drawn[0];
  EXPECT_NE(drawn[0].find("/TQHelv_1 "), std::string::npos) << drawn[0];
}

TEST(Watermarks, RefusalsLeaveTheDocumentAlone) {
  struct Case {
    std::string text;
    double opacity, font_size;
    std::size_t page;
    std::string message;
  };
  // Each row spoils one setting: text that is blank after trimming, a letter outside the standard
  // fonts' range, an opacity that is not a number, a negative size, and a page out of range.
  // Messages count pages from one, so index 3 is reported as page 4.
  const Case cases[] = {
      {" \n ", 0.5, 0, 0, "type the watermark text first"},
      {"\xD0\x96", 0.5, 0, 0,
       "the standard fonts can't draw \"\xD0\x96\" (U+0416); only Western European characters can be added as text "
       "for now"},
      {"x", NAN, 0, 0, "invalid watermark settings"},
      {"x", 0.5, -1, 0, "invalid watermark settings"},
      {"x", 0.5, 0, 3, "page 4 does not exist"},
  };
  // A fresh document for each row keeps one refusal from hiding a change made by another.
  for (const auto& c : cases) {
    auto doc = pages_with({"q Q"});
    const auto before = list(doc, 0);
    marks::Watermark w;
    w.text = c.text;
    w.opacity = c.opacity;
    w.font_size = c.font_size;
    auto r = apply::add_watermark(doc, std::vector<std::size_t>{c.page}, w, false);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
    EXPECT_EQ(list(doc, 0), before);
  }
  // A tab and a euro sign are drawable. The tab is drawn as a space but
  // adds nothing to the width: a, b, space and euro make 1.946 em, so half
  // the diagonal, 500.452, sets the text at 257.169.
  auto doc = pages_with({"q Q"});
  marks::Watermark w;
  w.text = "a\tb \xE2\x82\xAC";
  // Opacity above 1 is clamped rather than refused, so 1.7 gives the state TQGS100. A quarter turn
  // has cosine 0 and sine 1, which gives the matrix start 0 1 -1 0.
  w.opacity = 1.7;
  w.rotation = 90;
  ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::size_t>{0}, w, false));
  const std::string drawn = units(doc, 0, "Watermark")[0];
  EXPECT_NE(drawn.find("/TQGS100 gs\n0 1 -1 0 "), std::string::npos) << drawn;
  EXPECT_NE(drawn.find("/TQHelv 257.169 Tf\n"), std::string::npos) << drawn;
  // The euro sign arrives as three UTF-8 bytes but has to be written as the single byte 0x80, its
  // code in WinAnsi.
  EXPECT_NE(drawn.find(" Tm (a b \x80) Tj\n"), std::string::npos) << drawn;
}

// A picture watermark and a background get the standard font next to their
// opacity state and picture, as a text watermark does; the page keeps its own.
TEST(Watermarks, PictureMarksGetTheStandardFontAndTheirState) {
  const marks::Picture pic{{3, 0}, {200, 100}, true};
  for (const bool background : {false, true}) {
    SCOPED_TRACE(background ? "background" : "watermark");
    auto doc = pages_with({"q Q"});
    if (background) {
      marks::Background bg;
      bg.picture = pic;
      ASSERT_TRUE(apply::add_background(doc, std::vector<std::size_t>{0}, bg, false));
    } else {
      marks::Watermark w;
      w.picture = pic;
      ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::size_t>{0}, w, false));
    }
    const auto resources = resources_of(doc, 0);
    auto fonts = doc.resolve(*resources.get("Font"));
    ASSERT_NE(fonts->as_dict(), nullptr);
    EXPECT_TRUE(fonts->as_dict()->contains("F1"));
    ASSERT_TRUE(fonts->as_dict()->contains("TQHelv"));
    EXPECT_EQ(doc.resolve(*fonts->as_dict()->get("TQHelv"))->as_dict()->name("BaseFont"), "Helvetica");
    // With no opacity set, a background is fully opaque and a watermark half opaque, so the two
    // state names differ.
    EXPECT_TRUE(resources.get("ExtGState")->as_dict()->contains(background ? "TQGS100" : "TQGS50"));
    // The 3 in the resource name is the first number of the picture's {3, 0}.
    EXPECT_TRUE(resources.get("XObject")->as_dict()->contains("TQPic3"));
  }
}

TEST(Watermarks, BehindGoesAboveBackgroundsAndWrappersStayWhileAMarkIsOnTop) {
  auto doc = pages_with({"0 g"});
  marks::Background bg;
  bg.color = {1, 0, 0};
  ASSERT_TRUE(apply::add_background(doc, std::vector<std::size_t>{0}, bg, false));
  marks::Watermark w;
  w.text = "DRAFT";
  w.behind = true;
  ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::size_t>{0}, w, false));
  // List order is paint order: the background lies lowest, then the mark behind the content, then
  // the content. With nothing on top, the unbalanced "0 g" needs no wrapping.
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Background", "Watermark", "-"}));
  EXPECT_NE(units(doc, 0, "Background")[0].find("/TQGS100 gs\n1 0 0 rg\n0 0 612 792 re f\nEMC\nQ\n"),
            std::string::npos);

  w.behind = false;
  // Replacing also moves the mark: the unit behind the content goes and a new one is put on top,
  // which now brings in the Wrap pair.
  ASSERT_TRUE(apply::add_watermark(doc, std::vector<std::size_t>{0}, w, true));
  marks::HeaderFooter hf;
  hf.footer_center = "<<1>>";
  ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::size_t>{0}, hf, false, {}));
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Background", "Wrap", "-", "Wrap", "Watermark", "HeaderFooter"}));
  EXPECT_EQ(*apply::remove_marks(doc, all(1), MarkKind::Watermark), 1u);
  // The header still lies above the content, so the wrapper has to outlive the watermark. It goes
  // only with the last mark on top, in the next step.
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Background", "Wrap", "-", "Wrap", "HeaderFooter"}));
  EXPECT_EQ(*apply::remove_marks(doc, all(1), MarkKind::HeaderFooter), 1u);
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Background", "-"}));
  // One bad index refuses the whole call. Page 0 is listed first and valid, yet its background has
  // to survive, so the pages are checked before anything is changed.
  auto missing = apply::remove_marks(doc, std::vector<std::size_t>{0, 1}, MarkKind::Background);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().message(), "page 2 does not exist");
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Background", "-"}));
}

TEST(HeadersFooters, NumbersCountTheListedPages) {
  auto doc = pages_with({"q Q", "q Q", "q Q", "q Q", "q Q"});
  marks::HeaderFooter hf;
  // Only pages 2 and 3 are listed. The page number counts positions in that list, giving 1 and 2,
  // while the total is that of the whole document, 5.
  hf.footer_center = "Page <<1>> of <<n>>";
  // The fields are the digit count, the start number and a prefix: six digits from 1000 with ABC
  // give ABC001000 on the first listed page and ABC001001 on the second.
  hf.header_left = "<<Bates Number#6#1000#ABC#>>";
  hf.header_right = "<<Bates Number#6#5##>>";
  hf.underline = true;
  ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::size_t>{2, 3}, hf, false, {2026, 3, 5}));
  EXPECT_TRUE(units(doc, 0, "HeaderFooter").empty());
  const auto third = units(doc, 2, "HeaderFooter");
  ASSERT_EQ(third.size(), 1u);
  EXPECT_NE(third[0].find("(Page 1 of 5) Tj"), std::string::npos) << third[0];
  EXPECT_NE(third[0].find("1 0 0 1 72 749.6 Tm (ABC001000) Tj"), std::string::npos) << third[0];
  // The right header is expected to show 001000 although its own field says 5: both tokens run on
  // the left one's number, and only the prefix differs.
  EXPECT_NE(third[0].find("(001000) Tj"), std::string::npos);
  EXPECT_NE(third[0].find("ET\n0 0 0 rg\n"), std::string::npos);  // the bars follow the text
  EXPECT_NE(units(doc, 3, "HeaderFooter")[0].find("(Page 2 of 5) Tj"), std::string::npos);
  EXPECT_NE(units(doc, 3, "HeaderFooter")[0].find("(ABC001001) Tj"), std::string::npos);
  // The page's fonts gained the standard font once.
  auto page = doc.get(page_ref(doc, 2));
  EXPECT_TRUE(page->as_dict()->get("Resources")->as_dict()->get("Font")->as_dict()->contains("TQHelv"));
}

// Header lines run down from the top margin, footer lines end on the
// bottom margin; right bands end at the right margin and centre bands are
// centred on the page whatever the margins.
TEST(HeadersFooters, LinesSitByBandAndColumn) {
  auto doc = pages_with({"q Q"});
  marks::HeaderFooter hf;
  // A carriage return with line feed is one break, so this makes three lines with an empty one in
  // the middle. The empty line is still drawn as () and keeps its height.
  hf.header_left = "a\r\n\nc";
  hf.header_center = "a\tb";  // the tab is drawn as a space of no width
  hf.header_right = "R";
  hf.footer_center = "x\ny\nz";
  // The right margin is the last entry: R is 5.776 wide at size 8, and 612 - 10 - 5.776 = 596.224.
  hf.margins = {36, 36, 72, 10};
  ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::size_t>{0}, hf, false, {}));
  const auto drawn = units(doc, 0, "HeaderFooter");
  ASSERT_EQ(drawn.size(), 1u);
  const std::string& unit = drawn[0];
  // Baselines are 1.2 times the size apart, 9.6 here. The first header baseline is 792 - 36 - 0.8
  // * 8 = 749.6, then 740 and 730.4. The footer counts up from its last line at 36, to 45.6 and
  // 55.2. The centred "a b" is 8.896 wide without the tab, so it starts at 306 - 4.448 = 301.552.
  for (const std::string op : {"1 0 0 1 72 749.6 Tm (a) Tj\n", "1 0 0 1 72 740 Tm () Tj\n",
                               "1 0 0 1 72 730.4 Tm (c) Tj\n", "1 0 0 1 301.552 749.6 Tm (a b) Tj\n",
                               "1 0 0 1 596.224 749.6 Tm (R) Tj\n",
                               "1 0 0 1 304 55.2 Tm (x) Tj\n", "1 0 0 1 304 45.6 Tm (y) Tj\n",
                               "1 0 0 1 304 36 Tm (z) Tj\n"})
    EXPECT_NE(unit.find(op), std::string::npos) << op << unit;
  EXPECT_NE(unit.find("BT\n/TQHelv 8 Tf\n0 0 0 rg\n"), std::string::npos) << unit;
  EXPECT_EQ(unit.find(" re f\n"), std::string::npos);  // no underline asked for
}

TEST(HeadersFooters, Refusals) {
  auto doc = pages_with({"q Q", "q Q"});
  struct Case {
    marks::HeaderFooter hf;
    std::vector<std::size_t> pages;
    std::string message;
  };
  // Starts from settings that are valid by themselves, so a refusal can only come from the one
  // change or from the page list.
  auto with = [](auto change) {
    marks::HeaderFooter hf;
    hf.footer_center = "x";
    change(hf);
    return hf;
  };
  // The two start numbers are the largest 32-bit and 64-bit values. Each would do for one page,
  // but two listed pages need one number more, so the call is refused instead of wrapping round to
  // zero.
  const Case cases[] = {
      {marks::HeaderFooter{}, {0}, "type the header or footer text first"},
      {with([](auto& h) { h.font_size = 200.5; }), {0}, "invalid font size or margins"},
      {with([](auto& h) { h.margins[2] = -1; }), {0}, "invalid font size or margins"},
      {with([](auto& h) { h.start_number = 4294967295u; }), {0, 1},
       "the header start number 4294967295 leaves no room for 2 pages (page numbers stop at 4294967295)"},
      {with([](auto& h) { h.footer_left = "<<Bates Number#6#18446744073709551615>>"; }), {0, 1},
       "the Bates start number 18446744073709551615 leaves no room for 2 pages (Bates numbers stop at "
       "18446744073709551615)"},
      {with([](auto& h) {
         h.shrink = true;
         h.margins[1] = 800;
       }),
       {0}, "the header and footer margins leave no room for the page content to shrink into"},
      {with([](auto&) {}), {2}, "page 3 does not exist"},
  };
  for (const auto& c : cases) {
    auto r = apply::add_header_footer(doc, c.pages, c.hf, false, {});
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  // The rows share one document, so this single check shows that none of the refusals marked page
  // 0.
  EXPECT_EQ(tags(doc, 0), std::vector<std::string>{"-"});
  // The limits themselves are allowed: the largest start number with one page, and size 200 where
  // 200.5 was refused.
  EXPECT_TRUE(apply::add_header_footer(doc, std::vector<std::size_t>{0}, with([](auto& h) {
                                         h.start_number = 4294967295u;
                                         h.font_size = 200;
                                       }),
                                       false, {}));
}

TEST(HeadersFooters, ShrinkingGoesWithTheHeader) {
  auto doc = pages_with({"0 g 0 0 612 792 re f"});
  marks::HeaderFooter hf;
  hf.header_center = "top";
  hf.footer_center = "bottom";
  hf.shrink = true;
  ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::size_t>{0}, hf, false, {}));
  // The shrinking is an item of its own with the HeaderFooter tag, placed inside the wrapper and
  // before the content. The closing Wrap ends its effect, so the header text on top is drawn at
  // full size.
  EXPECT_EQ(tags(doc, 0), (std::vector<std::string>{"Wrap", "HeaderFooter", "-", "Wrap", "HeaderFooter"}));
  const auto shrink = data(doc, list(doc, 0)[1]);
  // Room 792 - 48 - 46.4 = 697.6 of 792, centred, on the footer block.
  EXPECT_EQ(shrink.substr(0, 8), "0.880808") << shrink;
  EXPECT_NE(shrink.find(" 0 0 0.880808"), std::string::npos);
  // The narrowed content is centred across the page: 612 * (1 - 0.880808) / 2 = 36.4727.
  EXPECT_NE(shrink.find(" 36.4727"), std::string::npos);
  EXPECT_NE(shrink.find(" 46.4 cm\n"), std::string::npos) << shrink;
  // Replacing takes the old shrinking away with the old header.
  ASSERT_TRUE(apply::add_header_footer(doc, std::vector<std::size_t>{0}, hf, true, {}));
  // Still two units, the shrinking and the text. Had the old shrinking stayed, the content would
  // be scaled twice, to about 0.776.
  EXPECT_EQ(units(doc, 0, "HeaderFooter").size(), 2u);
  EXPECT_EQ(*apply::remove_marks(doc, all(1), MarkKind::HeaderFooter), 2u);
  EXPECT_EQ(tags(doc, 0), std::vector<std::string>{"-"});
}

TEST(Backgrounds, OwnWhiteBackdropIsSwitchedOffAndBackOn) {
  auto doc = pages_with({"1 g 0 0 612 792 re f 0 g 10 10 m 20 20 l S"});
  const auto before = list(doc, 0);
  ASSERT_EQ(quarn_edit::backdrop::page_backdrops(doc, {0}), std::vector<std::uint8_t>{0});
  marks::Background bg;
  bg.color = {0, 0, 1};
  ASSERT_TRUE(apply::add_background(doc, std::vector<std::size_t>{0}, bg, false));
  auto l = list(doc, 0);
  ASSERT_EQ(l.size(), 2u);
  EXPECT_EQ(place::stream_tag(doc, l[0]), "Background");
  // The page now points to a changed copy. The original stream stays as it was, which is what lets
  // removal give back the very same entry.
  EXPECT_NE(l[1], before[0]);
  // Only the painting operator changes, from f to n, so the path is dropped unpainted and the
  // operators after it keep their places.
  EXPECT_EQ(data(doc, l[1]), "1 g 0 0 612 792 re n 0 g 10 10 m 20 20 l S");
  auto copy = doc.resolve(l[1]);
  const auto* record = copy->as_stream()->dict.get(quarn_cos::private_keys::kBackdrop)->as_dict();
  ASSERT_NE(record, nullptr);
  // Operators are counted from zero without their operands: g is 0, re is 1 and f is 2. The record
  // holds what is needed to undo the switch.
  EXPECT_EQ(record->get("Index")->as_int(), 2);
  EXPECT_EQ(record->get("Op")->as_string()->bytes, "f");
  EXPECT_EQ(quarn_edit::backdrop::backdrops_left_off(doc), std::vector<std::size_t>{});

  auto removed = apply::remove_marks(doc, all(1), MarkKind::Background);
  ASSERT_TRUE(removed);
  EXPECT_EQ(*removed, 1u);
  EXPECT_EQ(list(doc, 0), before);

  // An edited copy no longer matches its record: the backdrop stays off.
  ASSERT_TRUE(apply::add_background(doc, std::vector<std::size_t>{0}, bg, false));
  auto edited = list(doc, 0)[1];
  // Copied by value because the object is replaced just below. The dictionary, and with it the
  // backdrop record, is kept while the data changes, so record and content disagree.
  auto stream = *doc.resolve(edited)->as_stream();
  doc.set(edited.as_ref()->num, edited.as_ref()->generation,
          Object(quarn_cos::object::Stream::flate(
              stream.dict, quarn_cos::Buffer{'0', ' ', 'g', ' ', '0', ' ', '0', ' ', '6', '1', '2', ' ', '7', '9',
                                             '2', ' ', 'r', 'e', ' ', 'n'})));
  EXPECT_EQ(*apply::remove_marks(doc, all(1), MarkKind::Background), 1u);
  // The background is removed and counted as usual, but the page keeps the edited stream, since
  // going back to the original would lose the edit. The page is then listed as having its backdrop
  // left off.
  EXPECT_EQ(list(doc, 0), std::vector<Object>{edited});
  EXPECT_EQ(quarn_edit::backdrop::backdrops_left_off(doc), std::vector<std::size_t>{0});
}

}  // namespace

}  // namespace QUARN_TEST_FILE
