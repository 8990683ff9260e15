/*
 * Checks how annotation dictionaries are read into Props and how set_info writes author, subject,
 * icon and date back. Most tests put PDF text into a one-page document, read it through
 * info::props and compare single fields; the helpers for text values, reference chains and
 * subtypes are called directly. Page and annotation indices count from zero, but the messages of
 * set_info count from one. The set_info tests read the same document again after the call, so they
 * also show what a refused or empty edit leaves in place.
 */
#include "quarn_annot/info.hpp"

#include <gtest/gtest.h>

#include "fixture.hpp"
#include "quarn_annot/lookup.hpp"

namespace QUARN_TEST_FILE {

namespace {

using quarn_annot::info::Colour;
using quarn_annot::types::BorderShape;
using quarn_annot::types::LineEnding;
using quarn_annot::types::NoteIcon;
namespace info = quarn_annot::info;

// A failed read is recorded here and replaced by a default Props, so the caller's checks still run
// instead of dereferencing an empty optional. The document is gone once this returns, so the
// result has to own its data.
info::Props props_of(const std::string& body) {
  auto doc = annot_test::doc_with({{body}});
  auto p = info::props(doc, 0, 0);
  EXPECT_TRUE(p.has_value()) << body;
  return p.value_or(info::Props{});
}

// An absent or non-numeric /W falls back to 1 for a square, but a text box without a border has
// width 0 and a highlight has none. /IC takes one, three or four numbers: the CMYK value 0 1 0 0
// becomes 1, 0, 1. Fill components are clamped, so 2 0 0 reads as 1 0 0, while the same numbers in
// /C stay 2 0 0. Four numbers in /C give no colour. For a text box /C is the fill, and the colour
// comes from /DA, black by default.
TEST(Props, WidthsFillsAndColours) {
  struct Case {
    const char* body;
    std::optional<double> width;
    std::optional<Colour> fill;
    std::optional<Colour> color;
  };
  const Case cases[] = {
      {"<< /Subtype /Square /BS << /W 0 >> >>", 0.0, {}, {}},
      {"<< /Subtype /Square >>", 1.0, {}, {}},
      {"<< /Subtype /Square /BS << /W (2) >> >>", 1.0, {}, {}},
      {"<< /Subtype /Highlight /BS << /W 3 >> >>", {}, {}, {}},
      {"<< /Subtype /Square /IC [0.5] >>", 1.0, Colour{0.5, 0.5, 0.5}, {}},
      {"<< /Subtype /Square /IC [0 1 0 0] >>", 1.0, Colour{1, 0, 1}, {}},
      {"<< /Subtype /Square /IC [1 2] >>", 1.0, {}, {}},
      {"<< /Subtype /Square /IC [2 0 0] >>", 1.0, Colour{1, 0, 0}, {}},
      {"<< /Subtype /Square /IC [1e8 0 0] >>", 1.0, {}, {}},
      {"<< /Subtype /Square /C [1 0] >>", 1.0, {}, {}},
      // Elements that are not numbers are passed over; the numbers left
      // decide the colour.
      {"<< /Subtype /Square /C [2 0 (x) 0] >>", 1.0, {}, Colour{2, 0, 0}},
      {"<< /Subtype /Square /C [1 /x 0 0] /IC [0 /y 1 0] >>", 1.0, Colour{0, 1, 0}, Colour{1, 0, 0}},
      {"<< /Subtype /Square /C [1 (x) 0 0 0] /IC [0 (x) 0 0 0.5] >>", 1.0, Colour{0.5, 0.5, 0.5}, {}},
      {"<< /Subtype /Square /IC [(x) 0.25] >>", 1.0, Colour{0.25, 0.25, 0.25}, {}},
      {"<< /Subtype /Square /IC [(x) (y)] >>", 1.0, {}, {}},
      {"<< /Subtype /FreeText /Border [0 0 2] /C [0 /x 0 1] >>", 2.0, Colour{0, 0, 1}, Colour{0, 0, 0}},
      {"<< /Subtype /FreeText /DA (1 0 0 rg /Helv 9 Tf) >>", 0.0, {}, Colour{1, 0, 0}},
      {"<< /Subtype /FreeText /Border [0 0 2] /C [0 0 1] >>", 2.0, Colour{0, 0, 1}, Colour{0, 0, 0}},
  };
  for (const auto& c : cases) {
    auto p = props_of(c.body);
    EXPECT_EQ(p.width, c.width) << c.body;
    EXPECT_EQ(p.fill, c.fill) << c.body;
    EXPECT_EQ(p.color, c.color) << c.body;
  }
}

// In /DA the later rg overrides the earlier g, RG supplies the border colour, and size 500 is held
// to 400. /CA gives the overall opacity, while /ca serves both fill and text here. /F 132 is 128
// (locked) plus 4 (print); the lock is reported separately and doesn't make the box any less
// restylable.
TEST(Props, TextBoxReadsItsDefaultAppearance) {
  auto p = props_of(
      "<< /Subtype /FreeText /Rect [0 0 100 50] /DA (0.5 g 0 0 1 rg 1 0 0 RG /Helv 500 Tf) /CA 0.5 /ca 0.25 "
      "/TQBorderShape /Oval /T (  Ann  ) /Subj (Note) /M (D:20240101) /F 132 >>");
  EXPECT_EQ(p.subtype, "FreeText");
  EXPECT_EQ(p.color, (Colour{0, 0, 1}));
  EXPECT_EQ(p.font_size, 400.0);
  EXPECT_EQ(p.border_color, (Colour{1, 0, 0}));
  EXPECT_EQ(p.opacity, 0.5);
  EXPECT_EQ(p.fill_opacity, 0.25);
  EXPECT_EQ(p.text_opacity, 0.25);
  EXPECT_EQ(p.border_shape, BorderShape::Oval);
  EXPECT_EQ(p.author, "Ann");
  EXPECT_EQ(p.subject, "Note");
  EXPECT_EQ(p.modified, "D:20240101");
  EXPECT_TRUE(p.locked);
  EXPECT_TRUE(p.fillable);
  EXPECT_TRUE(p.restylable);
  EXPECT_EQ(p.line_endings, std::nullopt);

  // A callout reports no border shape even when the key is present, and a single /LE name gives a
  // list of one. Without /DA the size is 12.
  auto callout = props_of("<< /Subtype /FreeText /CL [0 0 5 5] /TQBorderShape /Circle /LE /OpenArrow >>");
  EXPECT_EQ(callout.border_shape, std::nullopt);
  EXPECT_EQ(callout.line_endings, (std::vector{LineEnding::OpenArrow}));
  EXPECT_EQ(callout.font_size, 12.0);
}

// An unknown or absent icon name reads as Note, but only for sticky notes. Line endings are less
// forgiving: a missing /LE means two None endings, yet one unknown name voids the whole pair.
// Names are case-sensitive, so /none is unknown.
TEST(Props, IconsEndingsAndRestyling) {
  EXPECT_EQ(props_of("<< /Subtype /Text /Name /Anchor >>").icon, NoteIcon::Note);
  EXPECT_EQ(props_of("<< /Subtype /Text /Name /Key >>").icon, NoteIcon::Key);
  EXPECT_EQ(props_of("<< /Subtype /Text >>").icon, NoteIcon::Note);
  EXPECT_EQ(props_of("<< /Subtype /Square /Name /Key >>").icon, std::nullopt);

  EXPECT_EQ(props_of("<< /Subtype /Line >>").line_endings, (std::vector{LineEnding::None, LineEnding::None}));
  EXPECT_EQ(props_of("<< /Subtype /Line /LE [/OpenArrow /Bogus] >>").line_endings, std::nullopt);
  EXPECT_EQ(props_of("<< /Subtype /PolyLine /LE [/Butt /Slash] >>").line_endings,
            (std::vector{LineEnding::Butt, LineEnding::Slash}));
  EXPECT_EQ(props_of("<< /Subtype /Line /LE [/none /None] >>").line_endings, std::nullopt);

  EXPECT_TRUE(props_of("<< /Subtype /Square /Rect [0 0 5 5] >>").restylable);
  EXPECT_FALSE(props_of("<< /Subtype /Square /Rect [0 0 5] >>").restylable);
  EXPECT_FALSE(props_of("<< /Subtype /Square /Rect [0 0 5 5] /C [1 0] >>").restylable);
  EXPECT_FALSE(props_of("<< /Subtype /Square /Rect [0 0 5 5] /BE << /S /C >> >>").restylable);
  EXPECT_FALSE(props_of("<< /Subtype /Sound /Rect [0 0 5 5] >>").restylable);
  EXPECT_FALSE(props_of("<< /Subtype /Line /Rect [0 0 5 5] /Measure << >> >>").restylable);
}

TEST(Props, NothingForMissingOrUnnamedAnnotations) {
  // In order: no subtype, a subtype that is a string rather than a name, and an array element that
  // isn't a dictionary. Index 3 and page 1 lie past the end.
  auto doc = annot_test::doc_with({{"<< /Rect [0 0 1 1] >>", "<< /Subtype (Text) >>", "direct:42"}});
  for (std::size_t i : {0, 1, 2, 3}) EXPECT_EQ(info::props(doc, 0, i), std::nullopt) << i;
  EXPECT_EQ(info::props(doc, 1, 0), std::nullopt);
}

// NULs are trimmed from the ends first and white space after that, once each. So two NULs before
// spaces leave nothing, but a NUL between spaces survives, because it wasn't at an end when NULs
// were trimmed. Only the /Contents of a typewriter box keeps its outer spaces, and even there
// blank text counts as absent. In the broken names E2 82 is a cut-off sequence and gives one
// U+FFFD, while C0 80 gives two and ED A0 80 three.
TEST(TextValue, TrimsNulsAndWhiteSpace) {
  struct Case {
    const char* body;
    const char* key;
    std::optional<std::string> text;
  };
  // The literal is split before B because a hex escape takes every hex digit that follows, and B
  // is one.
  const Case cases[] = {
      {"<< /Subtype /Text /T (   ) >>", "T", {}},
      {"<< /Subtype /Text /T (\\000\\000  ) >>", "T", {}},
      {"<< /Subtype /Text /T ( \\000 ) >>", "T", std::string(1, '\0')},
      {"<< /Subtype /Text /T /Ann#20Lee >>", "T", "Ann Lee"},
      // Names are UTF-8 with each broken sequence shown as one U+FFFD.
      {"<< /Subtype /Text /T /A#FFB#E2#82 >>", "T", "A\xEF\xBF\xBD" "B\xEF\xBF\xBD"},
      {"<< /Subtype /Text /T /#C0#80#ED#A0#80#E0#A0#80 >>", "T",
       "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\xE0\xA0\x80"},
      {"<< /Subtype /Text /T 5 >>", "T", {}},
      {"<< /Subtype /Text /T <FEFF00200041002000A0> >>", "T", "A"},
      {"<< /Subtype /FreeText /IT /FreeTextTypeWriter /Contents (  a  ) >>", "Contents", "  a  "},
      {"<< /Subtype /FreeText /IT /FreeTextTypeWriter /Contents (   ) >>", "Contents", {}},
      {"<< /Subtype /FreeText /Contents (  a  ) >>", "Contents", "a"},
      {"<< /Subtype /FreeText /IT /FreeTextTypeWriter /T (  a  ) >>", "T", "a"},
  };
  for (const auto& c : cases) {
    auto doc = annot_test::doc_with({{c.body}});
    auto d = *doc.dict(quarn_annot::lookup::annots(doc, (*quarn_annot::lookup::page_refs(doc))[0])[0]);
    EXPECT_EQ(info::text_value(doc, d, c.key), c.text) << c.body;
  }
}

TEST(FinalRef, StopsAfterEightSteps) {
  quarn_testkit::PdfBuilder b;
  b.add_page("");
  std::vector<std::uint32_t> chain;
  // All numbers are reserved before any body is set, since each body names the object after it.
  for (int i = 0; i < 11; ++i) chain.push_back(b.reserve());
  for (int i = 0; i < 10; ++i) b.set(chain[i], fmt::format("{} 0 R", chain[i + 1]));
  b.set(chain[10], "<< /Subtype /Text >>");
  auto doc = annot_test::open(b);
  // Eight steps from chain[0] end at chain[8], which is itself still a reference. From chain[7]
  // three steps reach the dictionary at chain[10], within the limit.
  EXPECT_EQ(info::final_ref(doc, {chain[0], 0}).num, chain[8]);
  EXPECT_EQ(info::final_ref(doc, {chain[7], 0}).num, chain[10]);
}

// The test works by exclusion: an unknown subtype such as MadeUp counts as a comment, and so does
// link, because case matters.
TEST(CommentSubtypes, OnlyTheListedKindsAreNotComments) {
  for (const char* other : {"3D", "Link", "Popup", "Movie", "Widget", "Screen", "TrapNet", "RichMedia", "Watermark",
                            "PrinterMark"}) {
    EXPECT_FALSE(info::is_comment_subtype(other)) << other;
  }
  for (const char* comment : {"Text", "Square", "Sound", "MadeUp", "link"}) {
    EXPECT_TRUE(info::is_comment_subtype(comment)) << comment;
  }
}

}  // namespace

namespace {

// An empty string is a value and replaces the old subject, whereas nullopt leaves an entry as it
// was. The second call passes only nullopt, succeeds and keeps the author.
TEST(SetInfo, WritesAuthorSubjectAndDate) {
  auto doc = annot_test::doc_with({{"direct:<< /Subtype /Square /T (Old) /Subj (Keep) >>"}});
  ASSERT_TRUE(info::set_info(doc, 0, 0, "Zoë", "", std::nullopt, "D:20250101000000Z").has_value());
  auto p = *info::props(doc, 0, 0);
  EXPECT_EQ(p.author, "Zoë");
  EXPECT_EQ(p.subject, "");
  EXPECT_EQ(p.modified, "D:20250101000000Z");
  // The inline comment became an object of its own, so later edits find it.
  auto page = (*quarn_annot::lookup::page_refs(doc))[0];
  EXPECT_TRUE(quarn_annot::lookup::annots(doc, page)[0].is_ref());

  ASSERT_TRUE(info::set_info(doc, 0, 0, std::nullopt, std::nullopt, std::nullopt, std::nullopt).has_value());
  EXPECT_EQ(info::props(doc, 0, 0)->author, "Zoë");
}

// Every call also passes a new author and date, so the reads at the end would reveal an edit
// written before the refusal. /F 128 is the locked flag.
TEST(SetInfo, RefusalsChangeNothing) {
  auto doc = annot_test::doc_with({{"<< /Subtype /Square /T (A) >>", "<< /Subtype /Text /T (B) /F 128 >>",
                                    "<< /Subtype /Text /T (C) >>"}});
  struct Case {
    std::size_t page, index;
    std::optional<NoteIcon> icon;
    const char* message;
  };
  const Case cases[] = {
      {0, 0, NoteIcon::Key, "only sticky notes have an icon"},
      // A sticky note passes the subtype check and is refused for its look.
      {0, 2, NoteIcon::Key, "Text comments can't be restyled yet (their appearance can't be regenerated)"},
      {0, 1, std::nullopt, "the comment is locked"},
      {0, 3, std::nullopt, "there is no comment 4 on page 1"},
      {1, 0, std::nullopt, "page 2 does not exist"},
  };
  for (const auto& c : cases) {
    auto r = info::set_info(doc, c.page, c.index, "X", std::nullopt, c.icon, "D:2025");
    // This has to stop the test, because error() may not be called on a result that holds a value.
    ASSERT_FALSE(r.has_value()) << c.message;
    EXPECT_EQ(r.error().message(), c.message);
  }
  EXPECT_EQ(info::props(doc, 0, 0)->author, "A");
  EXPECT_EQ(info::props(doc, 0, 1)->author, "B");
  EXPECT_EQ(info::props(doc, 0, 2)->author, "C");
  EXPECT_EQ(info::props(doc, 0, 0)->modified, std::nullopt);
}

}  // namespace

namespace {

// Pairs of cases differ in one entry to show what each kind depends on. A line needs four
// coordinates, a colour and, if /LE is given, two endings. A highlight needs a colour and eight
// numbers per quad, but a redaction passes without the colour. A cloudy /BE is accepted on a
// polygon, though a square with one is refused above. A one-point ink stroke passes; an element
// that isn't an array fails the whole list.
TEST(Props, RestylableOnlyWhenTheDrawerHasWhatItNeeds) {
  struct Case {
    const char* entries;
    bool restylable;
  };
  const Case cases[] = {
      {"/Subtype /Line /L [0 0 10 10] /C [1 0 0]", true},
      {"/Subtype /Line /L [0 0 10] /C [1 0 0]", false},
      {"/Subtype /Line /L [0 0 10 10]", false},
      {"/Subtype /Line /L [0 0 10 10] /C [1 0 0] /LE [/OpenArrow]", false},
      {"/Subtype /Polygon /Vertices [0 0 10 10]", true},
      {"/Subtype /Polygon /Vertices [0 0 10]", false},
      {"/Subtype /Polygon /Vertices [0 0 10 10] /BE << /S /C >>", true},
      {"/Subtype /PolyLine /Vertices [0 0 10 10] /LE [/Butt /Butt]", false},
      {"/Subtype /Highlight /C [1 1 0] /QuadPoints [0 1 2 3 4 5 6 7]", true},
      {"/Subtype /Highlight /C [1 1 0] /QuadPoints [0 1 2 3 4 5 6]", false},
      {"/Subtype /Highlight /QuadPoints [0 1 2 3 4 5 6 7]", false},
      {"/Subtype /Redact /QuadPoints [0 1 2 3 4 5 6 7]", true},
      {"/Subtype /Ink /C [0 0 0] /InkList [[0 0 1 1] [2 2]]", true},
      {"/Subtype /Ink /C [0 0 0] /InkList [[0 0 1 1] 5]", false},
      {"/Subtype /Stamp /Name /Approved", false},
      {"/Subtype /Stamp /Name /Approved /TQStamp true", true},
      {"/Subtype /Stamp /Name /TQCheck", true},
      {"/Subtype /Stamp /TQOutline [[0 0 1 1]]", true},
      {"/Subtype /FreeText /CL [0 0 5 5] /RD [1 1 1 1]", true},
      {"/Subtype /FreeText /CL [0 0 5 5 1] /RD [1 1 1 1]", false},
      {"/Subtype /FreeText /CL [0 0 5 5]", false},
      {"/Subtype /Caret", true},
      {"/Subtype /Sound", false},
  };
  for (const auto& c : cases) {
    // The valid /Rect is the same for all cases, so the answer turns on the listed entries alone.
    EXPECT_EQ(props_of(std::string("<< /Rect [0 0 20 20] ") + c.entries + " >>").restylable, c.restylable)
        << c.entries;
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
