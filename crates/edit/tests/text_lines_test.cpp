/*
 * Checks how a page's content streams become lines of text. The tests build small PDF pages, run
 * them through the lines functions and compare the text, positions and operator indices that come
 * back. The first tests cover the lower steps: collecting the streams, finding which stream an
 * operator came from, writing changed streams back and resolving a form drawn by Do. The later
 * ones cover text_lines, which reads the page's own strings, and reading_lines, which also enters
 * forms and returns a flag that is set when the nesting limit cuts the reading short.
 */
#include <gtest/gtest.h>

#include "quarn_edit/text/lines.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using text_fixture::PageBuilder;

namespace {

std::vector<std::string> texts(const std::vector<TextLine>& lines) {
  std::vector<std::string> out;
  for (const auto& l : lines) out.push_back(l.text);
  return out;
}

// A failed reading is reported here and then comes back as an empty list. The EXPECT is what
// separates it from a page without text, since cases such as "white space only" expect an empty
// list too.
std::vector<std::string> page_texts(const std::vector<std::string>& streams, const std::string& resources = "") {
  PageBuilder pb;
  auto doc = pb.page(streams, resources);
  auto lines = lines::text_lines(doc, 0);
  EXPECT_TRUE(lines) << (lines ? "" : lines.error().message());
  return lines ? texts(*lines) : std::vector<std::string>{};
}

using V = std::vector<std::string>;

}  // namespace

TEST(PageContent, ContentStreamsAndUnits) {
  PageBuilder pb;
  const auto s1 = pb.b.add_stream("", "BT");
  const auto s2 = pb.b.add_flate_stream("", "ET");
  auto doc = pb.page({"q"});
  const auto& d = doc;

  // The fixture page's own "q" plays no part here: these page dictionaries are built by hand to
  // choose the shape of Contents. Without the key the result is an empty list, not an error.
  Dict none;
  EXPECT_TRUE(lines::content_streams(d, none)->empty());
  Dict single;
  single.set("Contents", Object(quarn_cos::object::ObjRef{s1, 0}));
  auto one = lines::content_streams(d, single);
  ASSERT_EQ(one->size(), 1u);
  EXPECT_EQ(std::string(one->at(0).second.begin(), one->at(0).second.end()), "BT");
  Dict several;
  // The 7 in the middle is not a stream. It keeps its place with empty bytes and its original
  // object, so positions in the result still match positions in the Contents array. The third
  // entry is stored compressed, so reading "ET" back also shows that the bytes arrive decoded.
  several.set("Contents", Object(quarn_cos::object::Array{Object(quarn_cos::object::ObjRef{s1, 0}), Object(7),
                                                          Object(quarn_cos::object::ObjRef{s2, 0})}));
  auto three = lines::content_streams(d, several);
  ASSERT_EQ(three->size(), 3u);
  EXPECT_TRUE(three->at(1).second.empty());
  EXPECT_EQ(three->at(1).first, Object(7));
  EXPECT_EQ(std::string(three->at(2).second.begin(), three->at(2).second.end()), "ET");

  // Two pieces of one operator each: BT is operator 0 in unit 0, ET is operator 1 in unit 1. Index
  // 2 lies past the last operator and yields 0, which the result alone cannot tell apart from the
  // first unit.
  auto joined = quarn_content::Pieces::join(std::vector<std::string>{"BT", "ET"});
  auto ops = joined.parse().ops;
  ASSERT_EQ(ops.size(), 2u);
  EXPECT_EQ(lines::unit_of_op(ops, joined, 0), 0u);
  EXPECT_EQ(lines::unit_of_op(ops, joined, 1), 1u);
  EXPECT_EQ(lines::unit_of_op(ops, joined, 2), 0u);

  // The entries that were just read without trouble now exceed the budget, and the call fails
  // instead of returning the streams that fit.
  auto tight = quarn_cos::budget::DecodeBudget::new_(1, 1);
  auto refused = lines::content_streams_within(d, several, tight);
  ASSERT_FALSE(refused);
  EXPECT_TRUE(refused.error().message().starts_with("the page content is too large to read: "))
      << refused.error().message();

  // Page arguments count from 0 while messages count from 1, so index 1 is reported as page 2.
  EXPECT_EQ(lines::page_dict(d, 1).error().message(), "page 2 does not exist");
}

TEST(PageContent, RewrittenContentsKeepsUnchangedStreams) {
  PageBuilder pb;
  const auto a = pb.b.add_stream("", "q");
  const auto b = pb.b.add_stream("/DecodeParms << /Predictor 1 >> /Extra 1", "BT ET");
  const auto c = pb.b.add_stream("", "Q");
  auto doc = pb.page({"q"});
  Dict page;
  page.set("Contents", Object(quarn_cos::object::Array{Object(quarn_cos::object::ObjRef{a, 0}),
                                                       Object(quarn_cos::object::ObjRef{b, 0}),
                                                       Object(quarn_cos::object::ObjRef{c, 0})}));
  auto streams = *lines::content_streams(doc, page);
  // The new texts line up with the streams by position. The first and third equal what was read,
  // so their references come back as they were; the middle one differs and gets a new stream
  // object.
  auto result = lines::rewritten_contents(doc, streams, {"q", "BT /F1 9 Tf ET", "Q"});
  const auto* arr = result.as_array();
  ASSERT_TRUE(arr);
  ASSERT_EQ(arr->size(), 3u);
  EXPECT_EQ((*arr)[0].as_ref()->num, a);
  EXPECT_EQ((*arr)[2].as_ref()->num, c);
  auto fresh = doc.resolve((*arr)[1]);
  ASSERT_TRUE(fresh->as_stream());
  // The replacement is stored with Flate, so entries describing the old encoding must go: a
  // leftover DecodeParms would be applied to the new data. Unrelated entries such as Extra are
  // carried over.
  const auto& dict = fresh->as_stream()->dict;
  EXPECT_EQ(dict.name("Filter"), std::optional<std::string_view>("FlateDecode"));
  EXPECT_FALSE(dict.contains("DecodeParms"));
  EXPECT_FALSE(dict.contains("Length"));
  EXPECT_TRUE(dict.contains("Extra"));
  auto decoded = fresh->as_stream()->decoded();
  EXPECT_EQ(std::string(decoded->begin(), decoded->end()), "BT /F1 9 Tf ET");

  Dict one;
  one.set("Contents", Object(quarn_cos::object::ObjRef{a, 0}));
  // A page with one stream gets a plain reference back instead of an array of one, even though its
  // text changed from q to Q.
  auto single = lines::rewritten_contents(doc, *lines::content_streams(doc, one), {"Q"});
  EXPECT_TRUE(single.is_ref());
}

TEST(PageContent, FormCallLimits) {
  PageBuilder pb;
  const auto five = pb.b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Matrix [1 0 0 1 5]", "q Q");
  const auto inf = pb.b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Matrix [1 0 0 1 1e999 0]", "");
  const auto good = pb.b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Matrix [2 0 0 2 0 0]", "Q");
  const auto image = pb.b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1", "x");
  auto doc = pb.page({"q"});
  Dict xobjects;
  xobjects.set("Five", Object(quarn_cos::object::ObjRef{five, 0}));
  xobjects.set("Inf", Object(quarn_cos::object::ObjRef{inf, 0}));
  xobjects.set("Good", Object(quarn_cos::object::ObjRef{good, 0}));
  xobjects.set("Img", Object(quarn_cos::object::ObjRef{image, 0}));
  Dict res;
  res.set("XObject", Object(xobjects));
  const quarn_content::Matrix ctm{1, 0, 0, 1, 10, 20};
  lines::FormBudget budget;
  // Five has five matrix numbers instead of six, and 1e999 in Inf is beyond the range of a double.
  // Neither form is refused: its matrix is ignored and the caller's matrix is used alone.
  EXPECT_EQ(lines::form_call(doc, res, "Five", ctm, {}, budget)->matrix, ctm);
  EXPECT_EQ(lines::form_call(doc, res, "Inf", ctm, {}, budget)->matrix, ctm);
  auto g = lines::form_call(doc, res, "Good", ctm, {}, budget);
  // The form's matrix applies before the caller's: scaling by 2 and then moving by (10, 20) keeps
  // the offset at (10, 20). In the other order it would be doubled to (20, 40).
  EXPECT_EQ(g->matrix, (quarn_content::Matrix{2, 0, 0, 2, 10, 20}));
  EXPECT_EQ(g->reference->num, good);
  // An image, an unknown name and a form that is already being drawn give no call. These refusals
  // leave the budget alone: the count of 3 comes from Five, Inf and Good.
  EXPECT_FALSE(lines::form_call(doc, res, "Img", ctm, {}, budget));
  EXPECT_FALSE(lines::form_call(doc, res, "Missing", ctm, {}, budget));
  EXPECT_FALSE(lines::form_call(doc, res, "Good", ctm, {{good, 0}}, budget)) << "a form never enters itself";
  EXPECT_EQ(budget.forms_entered, 3u);
  EXPECT_FALSE(budget.limited);

  // Fifty enclosing forms reach the nesting limit. They carry number 999, unlike Good, so the
  // refusal comes from the depth and not from the self-drawing check, and this time limited is
  // set.
  std::vector<quarn_cos::object::ObjRef> deep(50, quarn_cos::object::ObjRef{999, 0});
  EXPECT_FALSE(lines::form_call(doc, res, "Good", ctm, deep, budget));
  EXPECT_TRUE(budget.limited);
}

// Hello starts at 100 and ends at 122.78, so a start at 130 leaves 7.22 points and gives a space,
// while 123.78 leaves 1 point and gives none. A gap of 20 points, twice the size, still joins
// inside one text object but not across ET and BT. A change from filled to invisible text joins at
// 5 points and splits at 8. A new stream, a baseline 3 points higher or another font splits even
// where the gap is tiny, except that a blank string joins whatever its font.
TEST(TextLines, JoinRules) {
  // Each entry of streams becomes a separate content stream, which matters because a stream
  // boundary alone keeps text apart.
  struct Case {
    const char* name;
    std::vector<std::string> streams;
    V expected;
  };
  // "Hello" in 10 pt Helvetica is 22.78 points wide.
  const Case cases[] = {
      {"wide gap inserts a space",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 130 700 Tm (World) Tj ET"},
       {"Hello World"}},
      {"narrow gap joins without a space",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 123.78 700 Tm (World) Tj ET"},
       {"HelloWorld"}},
      {"separate content streams stay apart",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj ET", "BT /F1 10 Tf 1 0 0 1 123 700 Tm (World) Tj ET"},
       {"Hello", "World"}},
      {"two sizes apart in one text object",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 142.78 700 Tm (World) Tj ET"},
       {"Hello World"}},
      {"two sizes apart in the next text object",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj ET BT /F1 10 Tf 1 0 0 1 142.78 700 Tm (World) Tj ET"},
       {"Hello", "World"}},
      {"next text object with other word spacing",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj ET BT /F1 10 Tf 1 Tw 1 0 0 1 123 700 Tm (World) Tj ET"},
       {"Hello", "World"}},
      {"next text object, same state",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj ET BT /F1 10 Tf 1 0 0 1 123 700 Tm (World) Tj ET"},
       {"HelloWorld"}},
      {"invisible text across a wide gap",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 3 Tr 1 0 0 1 130.78 700 Tm (World) Tj ET"},
       {"Hello", "World"}},
      {"invisible text across a small gap",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 3 Tr 1 0 0 1 127.78 700 Tm (World) Tj ET"},
       {"Hello World"}},
      {"raised baseline",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 123 703 Tm (World) Tj ET"},
       {"Hello", "World"}},
      {"bold after regular",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj /F2 10 Tf (World) Tj ET"},
       {"Hello", "World"}},
      {"a render mode that is not an integer joins a filled run",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj /X Tr 1 0 0 1 123.78 700 Tm (World) Tj ET"},
       {"HelloWorld"}},
      {"blank string joins regardless of style",
       {"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj /F2 10 Tf ( ) Tj ET"},
       {"Hello "}},
      {"white space only", {"BT /F1 10 Tf (   ) Tj ET"}, {}},
      {"no content", {}, {}},
  };
  for (const auto& c : cases) EXPECT_EQ(page_texts(c.streams), c.expected) << c.name;
}

TEST(TextLines, LineRecord) {
  PageBuilder pb;
  auto doc = pb.page({"BT 0 0 1 rg /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 1 0 0 1 130 700 Tm (World) Tj ET"});
  auto lines = *lines::text_lines(doc, 0);
  ASSERT_EQ(lines.size(), 1u);
  const auto& l = lines[0];
  EXPECT_EQ(l.font_resource, "F1");
  EXPECT_EQ(l.font, "Helvetica");
  EXPECT_DOUBLE_EQ(l.size, 10);
  EXPECT_FALSE(l.bold);
  EXPECT_EQ(l.color, (std::array<double, 3>{0, 0, 1}));
  // Operators count from 0 over the content: BT 0, rg 1, Tf 2, Tm 3, Tj 4, Tm 5, Tj 6. The line
  // lists its two shows and not the positioning between them.
  EXPECT_EQ(l.ops, (std::vector<std::size_t>{4, 6}));
  ASSERT_EQ(l.runs.size(), 2u);
  EXPECT_FALSE(l.runs[0].space_before);
  EXPECT_TRUE(l.runs[1].space_before);
  // boxes_end is an exclusive end index into word_boxes, so for the last run it equals the number
  // of boxes.
  EXPECT_EQ(l.runs[1].boxes_end, l.word_boxes.size());
  EXPECT_DOUBLE_EQ(l.rect[0], 100);
  EXPECT_LT(l.rect[1], 700);
  EXPECT_GT(l.rect[3], 700);
  // The right edge is the start of World plus its width. The Helvetica widths 944, 556, 333, 222
  // and 556 add up to 2611 thousandths, or 26.11 points at size 10.
  EXPECT_NEAR(l.rect[2], 130 + 26.11, 0.01);
  EXPECT_EQ(lines::text_lines(doc, 5).error().message(), "page 6 does not exist");
}

TEST(TextLines, DrawingOrderHebrewComesOutInReadingOrder) {
  PageBuilder pb;
  // The map reads code 41 (A) as alef and code 42 (B) as bet.
  const auto cmap = pb.b.add_stream("",
                                    "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                    "1 begincodespacerange <00> <FF> endcodespacerange "
                                    "2 beginbfchar <41> <05D0> <42> <05D1> endbfchar endcmap end end");
  const auto font = pb.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + pb.ref(cmap) + " >>");
  // B is drawn first, at the left, and A to its right. Hebrew is read from the right, so the
  // expected text is alef then bet, the reverse of the content order.
  auto doc = pb.page({"BT /F3 10 Tf 1 0 0 1 100 700 Tm (B) Tj (A) Tj ET"},
                     "/Font << /F3 " + pb.ref(font) + " >>");
  auto lines = *lines::text_lines(doc, 0);
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0].text, "\u05D0\u05D1");
  // A line put into reading order this way has text but no runs, so code that walks the runs must
  // cope with an empty list.
  EXPECT_TRUE(lines[0].runs.empty());
}

TEST(TextLines, FillColour) {
  struct Case {
    const char* ops;
    std::array<double, 3> rgb;
  };
  // The last colour set wins: 0.5 k replaces the white before it and gives 1 - 0.5 = 0.5 in each
  // channel. A k without operands counts as no ink, hence white, and 2 g is clamped to 1. One
  // number after a named colour space is taken as grey. A pattern name without numbers gives
  // black, as does content that sets no colour.
  const Case cases[] = {
      {"0 0 1 rg", {0, 0, 1}},
      {"1 g 0 0 0 0.5 k", {0.5, 0.5, 0.5}},
      {"/P1 scn", {0, 0, 0}},
      {"k", {1, 1, 1}},
      {"2 g", {1, 1, 1}},
      {"/CS0 cs 0.25 sc", {0.25, 0.25, 0.25}},
      {"", {0, 0, 0}},
  };
  for (const auto& c : cases) EXPECT_EQ(lines::fill_color(text_fixture::ops_of(c.ops)), c.rgb) << c.ops;
}

TEST(ReadingLines, FormsAreReadWhereTheyAreDrawn) {
  PageBuilder pb;
  const auto form = pb.b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 500 500] /Resources << " + pb.fonts() +
                                        " >>",
                                    "BT /F1 10 Tf 1 0 0 1 0 0 Tm (Inside) Tj ET");
  auto doc = pb.page({"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Before) Tj ET q 1 0 0 1 100 600 cm /Fm Do Q "
                      "q 1 0 0 1 100 500 cm /Fm Do Q BT /F1 10 Tf 1 0 0 1 100 400 Tm (After) Tj ET"},
                     "/XObject << /Fm " + pb.ref(form) + " >>");
  auto read = lines::reading_lines(doc, 0);
  ASSERT_TRUE(read);
  EXPECT_FALSE(read->second);
  EXPECT_EQ(texts(read->first), (V{"Before", "Inside", "Inside", "After"}));
  // The same form drawn twice gets a different unit each time, which tells the two copies of
  // "Inside" apart.
  EXPECT_EQ(read->first[1].unit, 1u);
  EXPECT_EQ(read->first[2].unit, 2u);
  // The form's own text starts at (0, 0), so the height of 600 comes from the cm in front of the
  // first Do. Positions are therefore page positions, also for text inside a form.
  EXPECT_DOUBLE_EQ(read->first[1].start.y, 600);
  EXPECT_EQ(texts(*lines::text_lines(doc, 0)), (V{"Before", "After"})) << "text lines leave forms out";
}

TEST(ReadingLines, StringsAroundADoStayApart) {
  PageBuilder pb;
  const auto img = pb.b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /ColorSpace /DeviceGray "
                                   "/BitsPerComponent 8",
                                   "x");
  auto doc = pb.page({"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj /Im Do (World) Tj ET"},
                     "/XObject << /Im " + pb.ref(img) + " >>");
  // In reading_lines a Do ends the current line even when it draws an image that holds no text.
  // text_lines ignores the Do, and since World follows Hello without a gap, the two join.
  EXPECT_EQ(texts(lines::reading_lines(doc, 0)->first), (V{"Hello", "World"}));
  EXPECT_EQ(texts(*lines::text_lines(doc, 0)), (V{"HelloWorld"}));
}

TEST(ReadingLines, InvisibleTextJoinsAcrossAGapThatTextLinesKeepApart) {
  // "Hello" in 10 pt Helvetica ends at 122.78: the invisible word starts
  // 0.8 x size after it.
  PageBuilder pb;
  auto doc = pb.page({"BT /F1 10 Tf 1 0 0 1 100 700 Tm (Hello) Tj 3 Tr 1 0 0 1 130.78 700 Tm (World) Tj ET"});
  auto read = lines::reading_lines(doc, 0);
  ASSERT_TRUE(read) << read.error().message();
  EXPECT_EQ(texts(read->first), (V{"Hello World"}));
  EXPECT_EQ(texts(*lines::text_lines(doc, 0)), (V{"Hello", "World"}));
}

TEST(ReadingLines, SelfDrawingAndDeeplyNestedForms) {
  {
    PageBuilder pb;
    // The number is reserved first so that the form's own resources can refer to it.
    const auto self = pb.b.reserve();
    pb.b.set_stream(self,
                    "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << " + pb.fonts() + " /XObject << /Me " +
                        pb.ref(self) + " >> >>",
                    "BT /F1 10 Tf (Self) Tj ET /Me Do");
    auto doc = pb.page({"/Me Do"}, "/XObject << /Me " + pb.ref(self) + " >>");
    auto read = lines::reading_lines(doc, 0);
    // The inner Do finds the form already being drawn and skips it. No limit is involved, so the
    // flag stays false.
    EXPECT_EQ(texts(read->first), (V{"Self"}));
    EXPECT_FALSE(read->second);
  }
  {
    PageBuilder pb;
    // Form k draws its text and then form k + 1; 52 levels in all.
    std::vector<std::uint32_t> forms(52);
    for (auto& f : forms) f = pb.b.reserve();
    for (std::size_t k = 0; k < forms.size(); ++k) {
      std::string next = k + 1 < forms.size() ? "/XObject << /N " + pb.ref(forms[k + 1]) + " >>" : "";
      // Each level places its label 20 points higher than the one before, which gives the labels
      // separate baselines.
      pb.b.set_stream(forms[k], "/Type /XObject /Subtype /Form /BBox [0 0 9 9] /Resources << " + pb.fonts() + " " +
                                    next + " >>",
                      "BT /F1 10 Tf 0 " + std::to_string(k * 20) + " Td (L" + std::to_string(k + 1) + ") Tj ET /N Do");
    }
    auto doc = pb.page({"/N Do"}, "/XObject << /N " + pb.ref(forms[0]) + " >>");
    auto read = lines::reading_lines(doc, 0);
    ASSERT_TRUE(read);
    // Levels 51 and 52 lie beyond the limit of 50. What was read up to there is still returned,
    // and the flag tells the caller that the text is incomplete.
    EXPECT_TRUE(read->second);
    ASSERT_EQ(read->first.size(), 50u);
    EXPECT_EQ(read->first.back().text, "L50");
  }
}

TEST(TextLines, NamedPropertyListsCarryActualText) {
  PageBuilder pb;
  auto doc = pb.page({"BT /F1 10 Tf 100 700 Td /Span /MC0 BDC (f) Tj (i) Tj EMC ET"},
                     "/Properties << /MC0 << /ActualText (X) >> >>");
  auto with = *lines::text_lines(doc, 0);
  ASSERT_EQ(with.size(), 1u);
  EXPECT_EQ(with[0].text, "X");
  EXPECT_TRUE(with[0].actual_text);
  // Both shows come first, then the BDC (3) and EMC (6) that enclose them. The list is therefore
  // not in content order and must not be treated as sorted.
  EXPECT_EQ(with[0].ops, (std::vector<std::size_t>{4, 5, 3, 6}));
  auto page = lines::page_dict(doc, 0);
  // With the last argument false the replacement text is ignored and the shown glyphs are read.
  auto without = *lines::text_lines_in(doc, *page, false);
  ASSERT_EQ(without.size(), 1u);
  EXPECT_EQ(without[0].text, "fi");
}

TEST(TextLines, SingleGlyphRightToLeftActualText) {
  auto lines_of = [](const std::string& actual) {
    PageBuilder pb;
    const auto cmap = pb.b.add_stream("",
                                      "/CIDInit /ProcSet findresource begin 12 dict begin begincmap "
                                      "1 begincodespacerange <00> <FF> endcodespacerange "
                                      "3 beginbfchar <41> <0627> <42> <0628> <43> <062A> endbfchar endcmap end end");
    const auto font =
        pb.b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /ToUnicode " + pb.ref(cmap) + " >>");
    // FEFF marks the replacement as UTF-16BE. It stands in for the text of B, so the beh that the
    // font's map gives for that code does not appear in the result.
    auto doc = pb.page({"BT /F3 10 Tf 100 700 Td (A) Tj /Span <</ActualText <FEFF" + actual +
                        ">>> BDC (B) Tj EMC (C) Tj ET"},
                       "/Font << /F3 " + pb.ref(font) + " >>");
    return texts(*lines::text_lines(doc, 0));
  };
  // Jeem and hah in reading order: turned to drawing order, joined, and the
  // whole line read back (teh, jeem, hah, alef).
  EXPECT_EQ(lines_of("062C062D"), V{"\u062A\u062C\u062D\u0627"});
  // With a digit the replacement keeps its order and stays apart.
  EXPECT_EQ(lines_of("062C0031"), (V{"\u0627", "\u062C1", "\u062A"}));
}

}  // namespace QUARN_TEST_FILE

namespace QUARN_TEST_FILE {

// A page's text is read whole up to the reading's text budget, however few
// strings hold it, and past that budget the reading fails: never a line cut
// short, nor a page answered as having less text than it shows.
TEST(TextLines, LongTextIsReadWholeOrNotAtAll) {
  struct Case {
    const char* what;
    std::vector<std::string> streams;
    std::size_t letters;  // the text of the one line; 0: the reading fails
  };
  const std::string million(1000001, 'a');
  const std::string mebibyte(1048576, 'a');
  // Sixteen strings of 1,048,576 letters come to 16,777,216 bytes, and the final (a) adds the byte
  // that goes over the budget. No single string is near the budget, so the sum across strings is
  // what counts.
  std::string past_budget = "BT /F1 10 Tf 100 700 Td ";
  for (int k = 0; k < 16; ++k) past_budget += "(" + mebibyte + ") Tj ";
  past_budget += "(a) Tj ET";
  const Case cases[] = {
      {"one string of a million and one letters", {"BT /F1 10 Tf 100 700 Td (" + million + ") Tj ET"}, 1000001},
      {"the text budget and one byte more", {past_budget}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    PageBuilder pb;
    auto doc = pb.page(c.streams);
    auto lines = lines::text_lines(doc, 0);
    auto reading = lines::reading_lines(doc, 0);
    // Both readers must fail with the same message. The continue keeps the checks below from
    // dereferencing a failed result.
    if (c.letters == 0) {
      ASSERT_FALSE(lines);
      EXPECT_EQ(lines.error().message(), "the page's text is too large to read");
      ASSERT_FALSE(reading);
      EXPECT_EQ(reading.error().message(), "the page's text is too large to read");
      continue;
    }
    ASSERT_TRUE(lines) << lines.error().message();
    ASSERT_EQ(lines->size(), 1u);
    EXPECT_EQ(lines->front().text.size(), c.letters);
    ASSERT_TRUE(reading) << reading.error().message();
    ASSERT_EQ(reading->first.size(), 1u);
    EXPECT_EQ(reading->first.front().text.size(), c.letters);
  }
}

}  // namespace QUARN_TEST_FILE
