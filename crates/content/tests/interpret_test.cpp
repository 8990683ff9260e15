/*
 * Runs the content interpreter over small documents built in memory and checks what it reports to
 * a Device. Many tests use walk_page, where a Recorder turns callbacks into lines of text that are
 * compared, in order, with an expected listing. ClipNotes and notes_of do the same for save depth
 * and clips. Other tests call run on parsed operators directly, some with a Carry to inspect or
 * pass on the state left at the end. Options lower the limits so that short contents reach them.
 */
#include "quarn_content/interpret.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_content;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_testkit::PdfBuilder;

namespace {

// Writes down what the interpreter reports, one line per event.
struct Recorder : Device {
  std::vector<std::string> events;
  // Together with text_ctm and fonts this gains one entry per text run, so the same index in the
  // three means the same run.
  std::vector<std::vector<Glyph>> glyphs;
  std::vector<Matrix> text_ctm;
  // Kept to be compared by address, not to be read once the walk is over.
  std::vector<const Font*> fonts;
  std::vector<Fault> faults;
  // Left empty, nothing is hidden.
  std::function<bool(const quarn_cos::object::Object&)> hides;
  // The answer given to enter_form; false keeps the interpreter outside the form.
  bool enter = true;

  void text(const TextRun& run) override {
    std::string s = "text " + run.op.name + " font=" + run.state.text.font_name;
    // A run with no font at all gets neither word, so "font=" alone differs from a font that was
    // looked for and is missing.
    if (run.font) s += run.font->found ? " found" : " missing";
    events.push_back(s);
    glyphs.push_back(run.glyphs);
    fonts.push_back(run.font);
    // The text matrix applies first and the page's matrix after it, so e and f give the run's
    // origin on the page.
    text_ctm.push_back(run.text_matrix.then(run.state.ctm));
  }
  void path(const PathPaint& p) override {
    std::string s = "path " + p.op.name + " segs=" + std::to_string(p.path.segments.size());
    // Three cases: unset means no clip, false means W and true means W*.
    if (p.clip_even_odd) s += *p.clip_even_odd ? " clip*" : " clip";
    // Cut to a whole number, so the tests use whole offsets.
    s += " ctm.e=" + std::to_string(static_cast<int>(p.state.ctm.e));
    events.push_back(s);
  }
  void image(const ImageDraw& d) override {
    // An inline image has no resource name, so a fixed word stands in its place.
    events.push_back("image " + (d.inline_dict ? std::string("inline") : d.name) +
                     " ctm.a=" + std::to_string(static_cast<int>(d.state.ctm.a)));
  }
  bool enter_form(const FormDraw& f) override {
    events.push_back("enter " + f.name + " depth=" + std::to_string(f.depth));
    return enter;
  }
  void leave_form(const FormDraw& f) override { events.push_back("leave " + f.name); }
  void begin_marked(const Marked& m) override {
    events.push_back("begin " + m.tag + (m.properties ? " props" : "") + (m.optional_content ? " oc" : ""));
  }
  void end_marked(const Marked& m, std::size_t) override { events.push_back("end " + m.tag); }
  void skipped_hidden(std::size_t, const Op& op) override { events.push_back("hidden " + op.name); }
  bool hidden(const quarn_cos::object::Object& oc) override { return hides && hides(oc); }
  void fault(const Fault& f) override {
    // The full fault is kept for tests that look at its kind or message. The listing shows the
    // kind as a number, so expected text such as "fault 0" depends on the order of the enum.
    faults.push_back(f);
    events.push_back("fault " + std::to_string(static_cast<int>(f.kind)) + " " + f.name);
  }
};

}  // namespace

namespace {

// Builds a one-page document, then walks its page with `options`.
Recorder walk_page(PdfBuilder& b, Options options = {}, std::function<void(Recorder&)> setup = {}) {
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  EXPECT_TRUE(doc.has_value());
  Recorder rec;
  // Runs before the walk, so that hides and enter are already set when the first callback comes.
  if (setup) setup(rec);
  // The check above doesn't stop the function, and a fatal assertion can't be used where a value
  // is returned, so a failed open leaves here with an empty record.
  if (!doc) return rec;
  auto pages = quarn_model::pages(*doc);
  EXPECT_EQ(pages.size(), 1u);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  Interpreter interpreter(*doc, rec, budget, options);
  interpreter.run_page(pages.at(0).dict);
  return rec;
}

// Ends each event with a line feed, so the expected listings end in one as well.
std::string joined(const std::vector<std::string>& v) {
  std::string out;
  for (const auto& s : v) out += s + "\n";
  return out;
}

}  // namespace

TEST(Interpret, SavedStateAndCtmComposeAsContentSays) {
  PdfBuilder b;
  // The first fill is under the translation by 10; Q takes it back to 0. The clip is reported
  // along with the n that ends its path, and the last path has two segments, one for m and one for
  // l, where re counts as one.
  b.add_page("q 2 0 0 2 10 20 cm 0 0 5 5 re f Q 0 0 1 1 re W n 1 0 0 1 7 0 cm 0 0 m 1 1 l S");
  auto rec = walk_page(b);
  EXPECT_EQ(joined(rec.events),
            "path f segs=1 ctm.e=10\n"
            "path n segs=1 clip ctm.e=0\n"
            "path S segs=2 ctm.e=7\n");
}

// cm and Tm read their last six operands: numbers before them are dropped,
// and fewer than six or a non-number among the six leaves the matrix alone.
TEST(Interpret, MatrixOperatorsTakeTheirLastSixOperands) {
  // Seven numbers lose their first, so 7 and 40 still land in e and f. Five numbers, or a name
  // among the last six, leave the origin at 0, 0.
  struct Case {
    const char* operands;
    double e, f;  // where the text's origin lands
  };
  const Case cases[] = {
      {"1 0 0 1 7 40", 7, 40},      {"9 1 0 0 1 7 40", 7, 40}, {"/X (y) 1 0 0 1 7 40", 7, 40},
      {"0 0 1 7 40", 0, 0},         {"1 0 0 1 /X 40", 0, 0},   {"1 0 0 1 7 40 /X", 0, 0},
  };
  for (const auto& c : cases) {
    // Both operators are tried with the same operands: cm stands before BT, Tm inside the text
    // object, and the origin must come out the same.
    for (const char* op : {"cm", "Tm"}) {
      PdfBuilder b;
      b.add_font("F1");
      const std::string content = std::string(op) == "cm"
                                      ? std::string(c.operands) + " cm BT /F1 10 Tf (a) Tj ET"
                                      : std::string("BT /F1 10 Tf ") + c.operands + " Tm (a) Tj ET";
      b.add_page(content);
      auto rec = walk_page(b);
      ASSERT_EQ(rec.text_ctm.size(), 1u) << content;
      EXPECT_DOUBLE_EQ(rec.text_ctm[0].e, c.e) << content;
      EXPECT_DOUBLE_EQ(rec.text_ctm[0].f, c.f) << content;
    }
  }
}

TEST(Interpret, GlyphPositionsFollowWidthsSpacingAndAdjustments) {
  PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // Helvetica: "A" 667, space 278. Tc 1, Tw 2, Tz 50.
  b.add_page("BT /F1 10 Tf 1 Tc 2 Tw 50 Tz 100 200 Td [(A ) -1000 (A)] TJ (A) Tj ET");
  auto rec = walk_page(b);
  ASSERT_EQ(rec.glyphs.size(), 2u);
  const auto& g = rec.glyphs[0];
  ASSERT_EQ(g.size(), 3u);
  EXPECT_DOUBLE_EQ(g[0].x, 0);
  // 667 thousandths at size 10 are 6.67; with the spacing of 1, halved by Tz, the advance is
  // 3.835.
  EXPECT_DOUBLE_EQ(g[0].dx, (6.67 + 1) * 0.5);
  EXPECT_TRUE(g[1].word_space);
  // Word spacing is added for the space alone: 2.78 + 1 + 2, halved, is 2.89.
  EXPECT_DOUBLE_EQ(g[1].dx, (2.78 + 1 + 2) * 0.5);
  // The adjustment of -1000 moves one em (10) scaled by Tz.
  EXPECT_DOUBLE_EQ(g[2].x, g[1].x + g[1].dx + 5);
  // The Tj continues where the TJ ended.
  const double end = g[2].x + g[2].dx;
  // The third glyph starts at 3.835 + 2.89 + 5 = 11.725 and advances 3.835, so the next run begins
  // at 115.56.
  EXPECT_DOUBLE_EQ(rec.text_ctm[1].e, 100 + end);
  EXPECT_DOUBLE_EQ(rec.text_ctm[1].f, 200);
  EXPECT_EQ(rec.events[0], "text TJ font=F1 found");
}

TEST(Interpret, NextLineOperatorsUseLeading) {
  PdfBuilder b;
  b.add_font("F1");
  // TD moves down 12 and sets the leading to 12, which T* and the double quote then use: -12, -24,
  // -36. After TL sets 14 the single quote goes to -50.
  b.add_page("BT /F1 10 Tf 0 0 Td 0 -12 TD (a) Tj T* (b) Tj 3 1 (c) \" 14 TL (d) ' ET");
  auto rec = walk_page(b);
  ASSERT_EQ(rec.text_ctm.size(), 4u);
  EXPECT_DOUBLE_EQ(rec.text_ctm[0].f, -12);
  EXPECT_DOUBLE_EQ(rec.text_ctm[1].f, -24);
  EXPECT_DOUBLE_EQ(rec.text_ctm[2].f, -36);
  EXPECT_DOUBLE_EQ(rec.text_ctm[3].f, -50);
  // " set word and character spacing before showing.
  EXPECT_NEAR(rec.glyphs[2][0].dx, 5.0 + 1, 1e-9);  // "c" is 500 wide
}

TEST(Interpret, FormsDescendWithTheirMatrixAndInheritResources) {
  PdfBuilder b;
  auto inner = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "0 0 1 1 re f");
  // This form has no resources of its own, so Inner must be found through the page's.
  auto outer = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10] /Matrix [1 0 0 1 30 0]",
                            "/Inner Do");
  b.add_resources_entry("/XObject << /Outer " + std::to_string(outer) + " 0 R /Inner " + std::to_string(inner) +
                        " 0 R >>");
  // The page moves by 5 and Outer's matrix by 30, which gives the 35 seen inside Inner. The
  // unknown name yields a fault after both forms have been left.
  b.add_page("1 0 0 1 5 0 cm /Outer Do /Missing Do");
  auto rec = walk_page(b);
  EXPECT_EQ(joined(rec.events),
            "enter Outer depth=1\n"
            "enter Inner depth=2\n"
            "path f segs=1 ctm.e=35\n"
            "leave Inner\n"
            "leave Outer\n"
            "fault 0 Missing\n");
}

TEST(Interpret, FormGuardsStopCyclesAndDepth) {
  PdfBuilder b;
  // The number is reserved first because the stream's own dictionary has to name it.
  auto self = b.reserve();
  b.set_stream(self, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me " +
                         std::to_string(self) + " 0 R >> >>",
               "0 0 1 1 re f /Me Do");
  b.add_resources_entry("/XObject << /Me " + std::to_string(self) + " 0 R >>");
  b.add_page("/Me Do");
  auto rec = walk_page(b);
  // The form is walked once; its attempt to draw itself yields the single fault.
  ASSERT_EQ(rec.faults.size(), 1u);
  EXPECT_EQ(rec.faults[0].kind, Fault::Kind::FormCycle);

  // A device that reads forms itself is not taken inside.
  PdfBuilder b2;
  auto f = b2.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f");
  b2.add_resources_entry("/XObject << /F " + std::to_string(f) + " 0 R >>");
  b2.add_page("/F Do");
  auto rec2 = walk_page(b2, {}, [](Recorder& r) { r.enter = false; });
  // Neither a path nor a leave event follows when entry is refused.
  EXPECT_EQ(joined(rec2.events), "enter F depth=1\n");

  // Depth: a chain of three forms with a limit of two.
  PdfBuilder b3;
  auto c = b3.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "0 0 1 1 re f");
  auto bb = b3.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/C Do");
  auto a = b3.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1]", "/B Do");
  b3.add_resources_entry("/XObject << /A " + std::to_string(a) + " 0 R /B " + std::to_string(bb) + " 0 R /C " +
                         std::to_string(c) + " 0 R >>");
  b3.add_page("/A Do");
  Options shallow;
  // A is entered at depth 1 and B at depth 2, so C would be the third level and is the one named
  // in the fault.
  shallow.max_form_depth = 2;
  auto rec3 = walk_page(b3, shallow);
  ASSERT_EQ(rec3.faults.size(), 1u);
  EXPECT_EQ(rec3.faults[0].kind, Fault::Kind::FormTooDeep);
  EXPECT_EQ(rec3.faults[0].name, "C");
}

TEST(Interpret, MarkedContentAndHiddenOptionalContent) {
  PdfBuilder b;
  auto layer = b.add("<< /Type /OCG /Name (L) >>");
  b.add_resources_entry("/Properties << /L " + std::to_string(layer) + " 0 R >>");
  // P carries its properties as a direct dictionary, while OC names an entry of the Properties
  // resource. The X pair nested in the OC part checks that its EMC isn't taken for the end of that
  // part.
  b.add_page("/P << /MCID 0 >> BDC 0 0 1 1 re f EMC /OC /L BDC q 0 0 1 1 re f /X BMC EMC EMC 0 0 2 2 re f");
  auto shown = walk_page(b);
  EXPECT_EQ(joined(shown.events),
            "begin P props\n"
            "path f segs=1 ctm.e=0\n"
            "end P\n"
            "begin OC props oc\n"
            "path f segs=1 ctm.e=0\n"
            "begin X\n"
            "end X\n"
            "end OC\n"
            "path f segs=1 ctm.e=0\n");

  Options skip;
  skip.skip_hidden = true;
  // The device is asked with the reference to the layer, not the resolved dictionary; the lambda
  // hides whatever comes as a reference.
  auto hidden = walk_page(b, skip, [](Recorder& r) { r.hides = [](const auto& oc) { return oc.is_ref(); }; });
  // The hidden part shows up as one event for its BDC. The path and the X pair inside it go
  // unreported, and the walk picks up again after the matching EMC.
  EXPECT_EQ(joined(hidden.events),
            "begin P props\n"
            "path f segs=1 ctm.e=0\n"
            "end P\n"
            "hidden BDC\n"
            "path f segs=1 ctm.e=0\n");
}

TEST(Interpret, SaveDepthLimitKeepsPairsMatched) {
  PdfBuilder b;
  b.add_page("q q q 1 0 0 1 9 0 cm Q 0 0 1 1 re f Q Q 0 0 1 1 re f");
  Options small;
  // Of the three saves only the first is kept; the other two are merely counted so that their
  // restores can be matched.
  small.max_saved = 1;
  auto rec = walk_page(b, small);
  // The inner Q pops an unsaved level: the translation stays until the
  // outermost Q restores the one saved state.
  EXPECT_EQ(joined(rec.events), "path f segs=1 ctm.e=9\npath f segs=1 ctm.e=0\n");
}

TEST(Interpret, BoundedSavesPopTheNewestAndFallBackToTheStart) {
  struct Case {
    const char* content;
    const char* events;
  } cases[] = {
      // The third q finds its one saved state taken and is dropped: the
      // first Q goes back to before the translation.
      {"q 1 0 0 1 9 0 cm q q Q 0 0 1 1 re f", "path f segs=1 ctm.e=0\n"},
      // A Q with nothing saved goes back to how the content began, inside a
      // form as on the page.
      {"1 0 0 1 3 0 cm q 1 0 0 1 9 0 cm Q Q 0 0 1 1 re f", "path f segs=1 ctm.e=0\n"},
      {"/F Do", "enter F depth=1\npath f segs=1 ctm.e=7\nleave F\n"},
  };
  for (const auto& c : cases) {
    PdfBuilder b;
    // The form's matrix puts its start at 7 and its cm moves on to 16. The Q without a save must
    // return to 7, the form's own beginning, and not to the page's 0.
    auto f = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Matrix [1 0 0 1 7 0]",
                          "1 0 0 1 9 0 cm Q 0 0 1 1 re f");
    b.add_resources_entry("/XObject << /F " + std::to_string(f) + " 0 R >>");
    b.add_page(c.content);
    Options bounded;
    bounded.max_saved = 1;
    // Changes what a save past the limit does: it is dropped without being counted, so the next Q
    // restores the newest state kept instead of pairing with the dropped save.
    bounded.bounded_saves = true;
    EXPECT_EQ(joined(walk_page(b, bounded).events), c.events) << c.content;
  }
}

TEST(Interpret, ReenteredFormsStopAtTheDepthLimit) {
  PdfBuilder b;
  auto self = b.reserve();
  b.set_stream(self, "/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Resources << /XObject << /Me " +
                         std::to_string(self) + " 0 R >> >>",
               "/Me Do");
  b.add_resources_entry("/XObject << /Me " + std::to_string(self) + " 0 R >>");
  b.add_page("/Me Do");
  Options again;
  // With re-entry allowed the cycle check no longer applies, and the depth limit alone ends the
  // recursion: two entries succeed and the third attempt is the fault. Both entered forms are
  // still left in turn.
  again.reenter_forms = true;
  again.max_form_depth = 2;
  auto rec = walk_page(b, again);
  EXPECT_EQ(joined(rec.events),
            "enter Me depth=1\n"
            "enter Me depth=2\n"
            "fault 3 Me\n"
            "leave Me\n"
            "leave Me\n");
}

TEST(Interpret, ImagesInlineAndXObject) {
  PdfBuilder b;
  // One pixel of 8-bit grey needs a single byte of data.
  auto img = b.add_stream("/Type /XObject /Subtype /Image /Width 1 /Height 1 /BitsPerComponent 8 /ColorSpace /DeviceGray",
                          std::string(1, '\0'));
  b.add_resources_entry("/XObject << /Im " + std::to_string(img) + " 0 R >>");
  // The scale of 4 applies to the named image only; Q restores the matrix before the inline one,
  // which therefore reports 1.
  b.add_page("q 4 0 0 4 0 0 cm /Im Do Q BI /W 1 /H 1 /BPC 8 /CS /G ID \x7f EI");
  auto rec = walk_page(b);
  EXPECT_EQ(joined(rec.events), "image Im ctm.a=4\nimage inline ctm.a=1\n");
}

TEST(Interpret, VerticalFontsAdvanceDownwards) {
  PdfBuilder b;
  // The second number of DW2 is the vertical advance: -1000 thousandths at size 10 move the text
  // down by 10.
  auto desc = b.add("<< /Type /Font /Subtype /CIDFontType2 /BaseFont /X /CIDSystemInfo << /Registry (Adobe) "
                    "/Ordering (Identity) /Supplement 0 >> /DW 1000 /DW2 [880 -1000] >>");
  auto font = b.add("<< /Type /Font /Subtype /Type0 /BaseFont /X /Encoding /Identity-V /DescendantFonts [" +
                    std::to_string(desc) + " 0 R] >>");
  b.add_resources_entry("/Font << /V " + std::to_string(font) + " 0 R >>");
  // Identity-V reads two bytes per code, so the four bytes are two glyphs.
  b.add_page("BT /V 10 Tf <00010002> Tj ET");
  auto rec = walk_page(b);
  ASSERT_EQ(rec.glyphs.size(), 1u);
  ASSERT_EQ(rec.glyphs[0].size(), 2u);
  EXPECT_DOUBLE_EQ(rec.glyphs[0][0].dy, -10);
  // The second glyph starts where the first one's advance ended, and the horizontal position
  // doesn't move.
  EXPECT_DOUBLE_EQ(rec.glyphs[0][1].y, -10);
  EXPECT_DOUBLE_EQ(rec.glyphs[0][0].dx, 0);
}

TEST(Interpret, OperatorCodesRoundTrip) {
  for (std::string_view n : {"q", "Q", "cm", "w", "J", "j", "M", "d", "ri", "i", "gs", "CS", "cs", "SC", "SCN", "sc",
                             "scn", "G", "g", "RG", "rg", "K", "k", "m", "l", "c", "v", "y", "h", "re", "S", "s",
                             "f", "F", "f*", "B", "B*", "b", "b*", "n", "W", "W*", "BT", "ET", "Tc", "Tw", "Tz",
                             "TL", "Tf", "Tr", "Ts", "Td", "TD", "Tm", "T*", "Tj", "TJ", "'", "\"", "d0", "d1",
                             "Do", "BI", "sh", "MP", "DP", "BMC", "BDC", "EMC", "BX", "EX"})
    EXPECT_NE(op_code(n), OpCode::Other) << n;
  // Near misses must not match: the empty name, a known name with a letter added, and ID and EI,
  // which belong to inline images and have no code of their own.
  for (std::string_view n : {"", "x", "qq", "Tx", "BDCX", "EI", "ID"}) EXPECT_EQ(op_code(n), OpCode::Other) << n;
}

// Each operator's kinds, as letters: p path construction, P path painting,
// W clipping, c colour, t text showing, M marking. Every operator the
// interpreter knows is listed, so a new one must be placed.
TEST(Interpret, OperatorKinds) {
  // The operator n ends a path without painting, so it is P but not M. Do, BI and sh leave marks
  // without being path or text operators.
  const std::pair<std::string_view, std::string_view> table[] = {
      {"q", ""},    {"Q", ""},    {"cm", ""},   {"w", ""},    {"J", ""},    {"j", ""},     {"M", ""},
      {"d", ""},    {"ri", ""},   {"i", ""},    {"gs", ""},   {"CS", "c"},  {"cs", "c"},   {"SC", "c"},
      {"SCN", "c"}, {"sc", "c"},  {"scn", "c"}, {"G", "c"},   {"g", "c"},   {"RG", "c"},   {"rg", "c"},
      {"K", "c"},   {"k", "c"},   {"m", "p"},   {"l", "p"},   {"c", "p"},   {"v", "p"},    {"y", "p"},
      {"h", "p"},   {"re", "p"},  {"S", "PM"},  {"s", "PM"},  {"f", "PM"},  {"F", "PM"},   {"f*", "PM"},
      {"B", "PM"},  {"B*", "PM"}, {"b", "PM"},  {"b*", "PM"}, {"n", "P"},   {"W", "W"},    {"W*", "W"},
      {"BT", ""},   {"ET", ""},   {"Tc", ""},   {"Tw", ""},   {"Tz", ""},   {"TL", ""},    {"Tf", ""},
      {"Tr", ""},   {"Ts", ""},   {"Td", ""},   {"TD", ""},   {"Tm", ""},   {"T*", ""},    {"Tj", "tM"},
      {"TJ", "tM"}, {"'", "tM"},  {"\"", "tM"}, {"d0", ""},   {"d1", ""},   {"Do", "M"},   {"BI", "M"},
      {"sh", "M"},  {"MP", ""},   {"DP", ""},   {"BMC", ""},  {"BDC", ""},  {"EMC", ""},   {"BX", ""},
      {"EX", ""},   {"EI", ""},   {"xyz", ""}};
  // The letters are added in a fixed order, p P W c t M, so the table has to write them in that
  // order too.
  for (const auto& [name, kinds] : table) {
    const OpCode code = op_code(name);
    std::string got;
    if (is_path_construction(code)) got += 'p';
    if (is_path_painting(code)) got += 'P';
    if (is_clipping(code)) got += 'W';
    if (is_colour(code)) got += 'c';
    if (is_text_showing(code)) got += 't';
    if (is_marking(code)) got += 'M';
    EXPECT_EQ(got, kinds) << name;
  }
}


TEST(Interpret, StrictDecodeRefusesDamagedForms) {
  // A form whose compressed data is damaged near its end: the lenient
  // decode walks what it recovered, the strict one reports the form
  // unreadable.
  std::string packed = quarn_testkit::flate("0 0 1 1 re f 0 0 2 2 re f 0 0 3 3 re f");
  // Zlib data closes with a four-byte checksum, so dropping six bytes removes it and the last of
  // the compressed data.
  packed.resize(packed.size() - 6);
  PdfBuilder b;
  auto f = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode", packed);
  b.add_resources_entry("/XObject << /F " + std::to_string(f) + " 0 R >>");
  b.add_page("/F Do");
  auto lenient = walk_page(b);
  EXPECT_TRUE(lenient.faults.empty());
  // Asks only for some path, not how many, since the amount recovered depends on where the data
  // breaks off.
  EXPECT_NE(joined(lenient.events).find("path f"), std::string::npos);

  Options strict;
  strict.strict_decode = true;
  PdfBuilder b2;
  auto f2 = b2.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 1 1] /Filter /FlateDecode", packed);
  b2.add_resources_entry("/XObject << /F " + std::to_string(f2) + " 0 R >>");
  b2.add_page("/F Do");
  auto rec = walk_page(b2, strict);
  ASSERT_EQ(rec.faults.size(), 1u) << joined(rec.events);
  EXPECT_EQ(rec.faults[0].kind, Fault::Kind::Unreadable);
  EXPECT_EQ(rec.faults[0].name, "F");
  EXPECT_FALSE(rec.faults[0].message.empty());
  // Strict reading must give nothing from the form, not even the paths ahead of the damage.
  EXPECT_EQ(joined(rec.events).find("path"), std::string::npos);
}

TEST(Interpret, TextBeforeAnyFontCanUseTheFallback) {
  for (bool fallback : {false, true}) {
    PdfBuilder b;
    // Tf has a number where the font's name belongs.
    b.add_page("BT 0 10 Tf 100 200 Td (ab) Tj [(c) -500 (d)] TJ ET");  // a size but no font
    Options options;
    options.fallback_before_tf = fallback;
    auto rec = walk_page(b, options);
    ASSERT_EQ(rec.glyphs.size(), 2u) << fallback;
    if (!fallback) {
      // The runs are still reported, but with a null font and no glyphs.
      EXPECT_EQ(joined(rec.events), "text Tj font=\ntext TJ font=\n");
      EXPECT_TRUE(rec.glyphs[0].empty());
      continue;
    }
    // With the fallback there is a font object, marked as not found, and it supplies widths to lay
    // out glyphs with.
    EXPECT_EQ(joined(rec.events), "text Tj font= missing\ntext TJ font= missing\n");
    ASSERT_EQ(rec.glyphs[0].size(), 2u);
    ASSERT_EQ(rec.glyphs[1].size(), 2u);
    EXPECT_GT(rec.glyphs[0][1].x, 0);
    // The adjustment moves the second glyph of TJ on by 5 units.
    EXPECT_NEAR(rec.glyphs[1][1].x - rec.glyphs[1][0].dx, 5.0, 1e-9);
    EXPECT_EQ(rec.text_ctm[0].e, 100);
  }
}

namespace {
// Notes the save depth and the clips in force at every painted path.
struct ClipNotes : Device {
  std::vector<std::string> notes;
  // The default is so large that the walk runs to its end.
  std::size_t stop_after = SIZE_MAX;
  std::size_t seen = 0;
  void path(const PathPaint& p) override {
    std::string s = p.op.name + " depth=" + std::to_string(p.state.depth) + " clips=";
    // Writes a clip as the index of its painting operator, a star for even-odd, the matrix offset
    // in force when it was set, and its number of segments: "4@5/1" is operator 4 at offset 5 with
    // one segment.
    for (const auto& c : p.state.clips)
      s += std::to_string(c->op_index) + (c->even_odd ? "*" : "") + "@" +
           std::to_string(static_cast<int>(c->ctm.e)) + "/" + std::to_string(c->path.segments.size()) + " ";
    if (p.state.clips_dropped) s += "dropped";
    notes.push_back(s);
  }
  // Counts operators inside forms as well as on the page, and done compares that count with the
  // limit.
  void before(std::size_t, const Op&, const GraphicsState&) override { ++seen; }
  bool done() const override { return seen >= stop_after; }
};

// Works as walk_page does, but with ClipNotes and a count of operators after which the device says
// it is done.
ClipNotes notes_of(PdfBuilder& b, Options options = {}, std::size_t stop_after = SIZE_MAX) {
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  EXPECT_TRUE(doc.has_value());
  ClipNotes notes;
  notes.stop_after = stop_after;
  if (!doc) return notes;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  Interpreter interpreter(*doc, notes, budget, options);
  interpreter.run_page(quarn_model::pages(*doc).at(0).dict);
  return notes;
}

}  // namespace

TEST(Interpret, ClipsAndDepthFollowTheSavedState) {
  PdfBuilder b;
  // Operators in a form are numbered from 0 again, so its W* clip is "3*", after the n at index 3.
  // The second Q has no save of the form's to undo: depth stays at 0 and the caller's clips
  // remain.
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "q 0 0 4 4 re W* n 0 0 1 1 re f Q Q f");
  b.add_resources_entry("/XObject << /F " + std::to_string(form) + " 0 R >>");
  // The clip is set after its painting operator, kept through q, dropped by
  // Q; a form starts at depth 0 with its caller's clips.
  b.add_page("q 1 0 0 1 5 0 cm 0 0 9 9 re W f q 0 0 m 1 1 l W n /F Do Q f Q f");
  auto notes = notes_of(b);
  // The first f sets clip 4 but is painted without it. On the page n is operator 9, and its clip
  // goes when the Q at 11 restores the state, leaving clip 4 for the next f.
  EXPECT_EQ(joined(notes.notes),
            "f depth=1 clips=\n"
            "n depth=2 clips=4@5/1 \n"
            "n depth=1 clips=4@5/1 9@5/2 \n"
            "f depth=1 clips=4@5/1 9@5/2 3*@5/1 \n"
            "f depth=0 clips=4@5/1 9@5/2 \n"
            "f depth=1 clips=4@5/1 \n"
            "f depth=0 clips=\n");

  // Depth counts the levels past max_saved too; clips past max_clips are
  // not kept and say so.
  PdfBuilder deep;
  // The three clips come from the operators at 5, 8 and 11. With two allowed, the third is left
  // out and the state notes it.
  deep.add_page("q q q 0 0 1 1 re W n 0 0 1 1 re W n 0 0 1 1 re W n f Q f");
  Options small;
  small.max_saved = 1;
  small.max_clips = 2;
  auto limited = notes_of(deep, small);
  // The Q undoes a save that was only counted, so depth falls from 3 to 2 while the clips and the
  // dropped mark stay as they were.
  EXPECT_EQ(joined(limited.notes),
            "n depth=3 clips=\n"
            "n depth=3 clips=5@0/1 \n"
            "n depth=3 clips=5@0/1 8@0/1 \n"
            "f depth=3 clips=5@0/1 8@0/1 dropped\n"
            "f depth=2 clips=5@0/1 8@0/1 dropped\n");
}

TEST(Interpret, DeviceThatIsDoneEndsTheWalk) {
  PdfBuilder b;
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 9 9]", "0 0 1 1 re f 0 0 1 1 re f");
  b.add_resources_entry("/XObject << /F " + std::to_string(form) + " 0 R >>");
  b.add_page("0 0 1 1 re f /F Do 0 0 1 1 re f");
  // Operators seen: re f Do (enters the form) re f, then done.
  auto notes = notes_of(b, {}, 5);
  EXPECT_EQ(notes.seen, 5u);
  // The fifth operator is the form's first f. It is still carried out, so its path appears, but
  // the form's second rectangle and the page's last one don't.
  EXPECT_EQ(joined(notes.notes), "f depth=0 clips=\nf depth=0 clips=\n");
}

TEST(Interpret, DashPatternsNeedFiniteLengthsAndPhase) {
  const auto doc = Document::new_empty();
  using quarn_cos::object::Array;
  using quarn_cos::object::Object;
  // Whole and real numbers may be mixed in the lengths.
  const Object lengths(Array{Object(3), Object(1.5)});
  const Object phase(2);
  auto d = dash_pattern(doc, &lengths, &phase);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first, (std::vector<double>{3, 1.5}));
  EXPECT_EQ(d->second, 2);
  // An empty array is how PDF writes a solid line, so it is a valid pattern and not a failure.
  const Object empty{Array{}};
  ASSERT_TRUE(dash_pattern(doc, &empty, &phase));
  EXPECT_TRUE(dash_pattern(doc, &empty, &phase)->first.empty());
  // From here on the operands are bad ones: a length that is a name, 33 lengths, a number in place
  // of the array, a phase that is a name, and either operand missing. Each must give no pattern at
  // all.
  const Object named(Array{Object::name("x")});
  const Object too_long(Array(33, Object(1)));
  const Object not_array(4);
  const Object bad_phase = Object::name("p");
  EXPECT_FALSE(dash_pattern(doc, &named, &phase));
  EXPECT_FALSE(dash_pattern(doc, &too_long, &phase));
  EXPECT_FALSE(dash_pattern(doc, &not_array, &phase));
  EXPECT_FALSE(dash_pattern(doc, &lengths, &bad_phase));
  EXPECT_FALSE(dash_pattern(doc, &lengths, nullptr));
  EXPECT_FALSE(dash_pattern(doc, nullptr, &phase));
}

TEST(Interpret, WithoutTextNoFontIsLoadedAndRunsHaveNoGlyphs) {
  PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 10 Tf 100 200 Td (AB) Tj /Missing 9 Tf (C) Tj ET");
  Options no_text;
  no_text.read_text = false;
  auto rec = walk_page(b, no_text);
  // Every show is still reported, with the font's name, but no font is read
  // (so a missing one is no fault) and no glyph is laid out.
  EXPECT_EQ(joined(rec.events), "text Tj font=F1\ntext Tj font=Missing\n");
  ASSERT_EQ(rec.glyphs.size(), 2u);
  EXPECT_TRUE(rec.glyphs[0].empty());
  EXPECT_TRUE(rec.faults.empty());
  // Td still moves the text position. The second run is also at 100 because the first, having no
  // glyphs, advanced nothing.
  EXPECT_DOUBLE_EQ(rec.text_ctm[1].e, 100);
}

TEST(Interpret, FontStoreSharesOnlyFoundFontsBetweenWalks) {
  PdfBuilder b;
  const auto font = std::to_string(b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"));
  // A number where a font dictionary belongs: the reference resolves, but there is no font to
  // read.
  const auto broken = std::to_string(b.add("42"));
  b.add_resources_entry("/Font << /F1 " + font + " 0 R /F2 " + broken + " 0 R >>");
  b.add_page("BT /F1 10 Tf (AB) Tj /F2 9 Tf (C) Tj ET");
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  ASSERT_TRUE(doc.has_value());
  const auto pages = quarn_model::pages(*doc);
  ASSERT_EQ(pages.size(), 1u);
  FontStore store;
  Options options;
  options.fonts = &store;
  std::vector<Recorder> walks(3);
  // Every walk has a new interpreter and budget, so a font can be shared only through the store.
  // The third walk gets default options and so no store.
  for (std::size_t i = 0; i < walks.size(); ++i) {
    auto budget = quarn_cos::budget::DecodeBudget::page();
    Interpreter interpreter(*doc, walks[i], budget, i < 2 ? options : Options{});
    interpreter.run_page(pages[0].dict);
  }
  // Taken from the enum, so the expected text holds whatever number the kind has.
  const std::string unreadable = std::to_string(static_cast<int>(Fault::Kind::Unreadable));
  for (const auto& rec : walks) {
    EXPECT_EQ(joined(rec.events),
              "text Tj font=F1 found\nfault " + unreadable + " F2\ntext Tj font=F2 missing\n");
    ASSERT_EQ(rec.glyphs.size(), 2u);
    ASSERT_EQ(rec.glyphs[0].size(), 2u);
    // A font taken from the store must lay out text just as a freshly read one does.
    EXPECT_DOUBLE_EQ(rec.glyphs[0][1].x, walks[0].glyphs[0][1].x);
  }
  // The second walk took the first one's font (still held by the store); a
  // walk without the store read its own. The broken font is never kept:
  // every walk above reported it.
  EXPECT_EQ(walks[1].fonts[0], walks[0].fonts[0]);
  // The store still holds the first font, so its address can't have been reused and a differing
  // pointer does mean another object.
  EXPECT_NE(walks[2].fonts[0], walks[0].fonts[0]);
}

TEST(Interpret, SavesPastTheLimitAreReported) {
  struct Unsaved : Device {
    std::vector<std::size_t> at;
    void unsaved(std::size_t index, const Op&) override { at.push_back(index); }
  } device;
  // The save at 0 takes the only place, so those at 1 and 3 are not kept. The restores at 4 and 5
  // undo those two, the place stays taken, and the save at 6 is past the limit again.
  auto ops = parse(quarn_testkit::to_bytes("q q 1 0 0 1 9 0 cm q Q Q q Q Q")).ops;
  PdfBuilder b;
  // The page is empty because the operators are passed to run directly; the document is only there
  // for the interpreter to be built on.
  b.add_page("");
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  ASSERT_TRUE(doc);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  Options small;
  small.max_saved = 1;
  Interpreter(*doc, device, budget, small).run(ops, Dict{});
  EXPECT_EQ(device.at, (std::vector<std::size_t>{1, 3, 6}));
}

TEST(Interpret, PathsAndColoursCanBeLeftUnread) {
  PdfBuilder b;
  b.add_page("1 0 0 RG 0.5 g 0 0 5 5 re W f 1 0 0 1 3 0 cm 0 0 m 1 1 l S");
  Options off;
  // Painting operators then report nothing, although the content has a fill, a clip and a stroke.
  off.read_paths = false;
  off.read_colour = false;
  auto rec = walk_page(b, off);
  EXPECT_TRUE(rec.events.empty()) << joined(rec.events);
  // Everything else still applies: the matrix after the unread operators.
  PdfBuilder b2;
  b2.add_page("0 0 1 1 re f 1 0 0 1 3 0 cm 0 0 1 1 re f");
  Options paths_only;
  // Paths stay on here, so the cm between the two fills can be seen in the second one's offset.
  paths_only.read_colour = false;
  EXPECT_EQ(joined(walk_page(b2, paths_only).events), "path f segs=1 ctm.e=0\npath f segs=1 ctm.e=3\n");
}

// The redaction audit's reading: every gs restates the fill opacity, cs, sc
// and scn leave the fill colour, rg takes its last three operands and one
// with too few changes nothing, and a form sees only its own resources.
TEST(Interpret, OpacityColourAndFormResourcesAsTheAuditReadsThem) {
  struct Fills : Device {
    std::vector<std::string> seen;
    void path(const PathPaint& p) override {
      // Keeps three characters of the opacity, as in "0.5", and writes the colour components as
      // digits in a row, so five of them may read "10001". No digits mean that no fill colour was
      // set.
      std::string s = "a=" + std::to_string(p.state.fill_alpha).substr(0, 3) + " c=";
      for (double c : p.state.fill.components) s += std::to_string(static_cast<int>(c));
      seen.push_back(s);
    }
  };
  PdfBuilder b;
  auto half = b.add("<< /Type /ExtGState /ca 0.5 >>");
  auto plain = b.add("<< /Type /ExtGState /LW 2 >>");
  // Uses the page's Half without having resources of its own, so the result tells whether they are
  // inherited.
  auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]", "/Half gs 0 0 1 1 re f");
  b.add_resources_entry("/ExtGState << /Half " + std::to_string(half) + " 0 R /Plain " + std::to_string(plain) +
                        " 0 R >> /XObject << /Form " + std::to_string(form) + " 0 R >>");
  b.add_page(
      "/Half gs /Plain gs 0 0 1 1 re f /Half gs /Nothing gs 0 0 1 1 re f "
      "1 g /DeviceGray cs 0 sc 0 0 1 1 re f /Form Do 1 0 0 0 1 rg 0 0 1 1 re f 0 0 rg 0 0 1 1 re f");
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(b.build()));
  ASSERT_TRUE(doc);
  auto walk = [&](Options options) {
    Fills fills;
    auto budget = quarn_cos::budget::DecodeBudget::page();
    Interpreter interpreter(*doc, fills, budget, options);
    interpreter.run_page(quarn_model::pages(*doc).at(0).dict);
    return joined(fills.seen);
  };
  // By default a gs without ca, or one that isn't found, leaves 0.5 in force. The sc changes the 1
  // set by g to 0, the form inherits both values, and rg keeps whatever it was given, be it five
  // operands or two.
  EXPECT_EQ(walk({}), "a=0.5 c=\na=0.5 c=\na=0.5 c=0\na=0.5 c=0\na=0.5 c=10001\na=0.5 c=00\n");
  Options audit;
  audit.gs_keeps_fill_alpha = false;
  audit.fill_colour_spaces = false;
  audit.forms_inherit_resources = false;
  audit.loose_fill_operands = false;
  // In the audit's reading Plain and the unknown name put opacity back to 1.0. The colour stays at
  // 1 through cs and sc, the form can't find Half, five operands of rg shrink to 0 0 1, and the rg
  // with two leaves that colour alone.
  EXPECT_EQ(walk(audit), "a=1.0 c=\na=1.0 c=\na=1.0 c=1\na=1.0 c=1\na=1.0 c=001\na=1.0 c=001\n");
}

// The walk's work: past the operators or glyphs allowed it ends where it is,
// inside forms too, with one TooComplex fault saying which ran out.
TEST(Interpret, WorkPastTheLimitEndsTheWalk) {
  struct Case {
    const char* name;
    std::string content;
    std::uint64_t operators, glyphs;
    const char* message;
    std::size_t runs;  // text runs reported before the end
  };
  // In the first case the first text object uses four operators and one q Q pair the other two, so
  // the second text is not reached. In the second, five operators on the page and three in the
  // form make eight: the count runs on across forms.
  const std::vector<Case> cases = {
      {"operators", "BT /F1 10 Tf (a) Tj ET q Q q Q q Q BT /F1 10 Tf (b) Tj ET", 6, 100,
       "more than 6 operators", 1},
      {"operators in a form", "BT /F1 10 Tf (a) Tj ET /Fm Do BT /F1 10 Tf (c) Tj ET", 8, 100,
       "more than 8 operators", 1},
      {"glyphs", "BT /F1 10 Tf (abc) Tj (defgh) Tj (i) Tj ET", 100, 7, "more than 7 glyphs", 1},
      {"glyphs of TJ", "BT /F1 10 Tf [(ab) -20 (cd)] TJ [(efgh)] TJ ET", 100, 7, "more than 7 glyphs", 1},
      {"within the limits", "BT /F1 10 Tf (abc) Tj ET", 4, 3, nullptr, 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    PdfBuilder b;
    b.add_font("F1", "Helvetica");
    // Six operators stand before the form's text, so the limit is met before (b) is shown.
    const auto form = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 10 10]",
                                   "q Q q Q q Q BT /F1 10 Tf (b) Tj ET");
    b.add_resources_entry("/XObject << /Fm " + std::to_string(form) + " 0 R >>");
    b.add_page(c.content);
    Options options;
    options.max_operators = c.operators;
    options.max_glyphs = c.glyphs;
    auto rec = walk_page(b, options);
    // A run that would pass the glyph limit is not reported in part: after 3 glyphs the next 5
    // would make 8, more than 7, and one run remains. The last case uses exactly 4 operators and 3
    // glyphs, which is still allowed.
    EXPECT_EQ(rec.glyphs.size(), c.runs) << joined(rec.events);
    if (c.message) {
      ASSERT_EQ(rec.faults.size(), 1u) << joined(rec.events);
      EXPECT_EQ(rec.faults[0].kind, Fault::Kind::TooComplex);
      EXPECT_EQ(rec.faults[0].message, c.message);
    } else {
      EXPECT_TRUE(rec.faults.empty()) << joined(rec.events);
    }
  }
}

// Unmatched saves keep at most max_saved states: the rest are counted, so
// that their restores give nothing back, and the states kept stay in order.
TEST(Interpret, UnmatchedSavesKeepAtMostTheCap) {
  PdfBuilder b;
  b.add_page("");
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  ASSERT_TRUE(doc);
  // The first save is from before the translation, so it has to outlast the hundred thousand pairs
  // that follow it.
  std::string content = "q 1 0 0 1 5 0 cm ";
  for (int i = 0; i < 100000; ++i) content += "q ";
  for (int i = 0; i < 100000; ++i) content += "Q ";
  content += "0 0 1 1 re f Q 0 0 1 1 re f q";
  auto ops = parse(quarn_testkit::to_bytes(content)).ops;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  Options options;
  options.max_saved = 64;
  Recorder rec;
  Carry carry;
  Interpreter(*doc, rec, budget, options).run(ops, Dict{}, carry);
  // Once the inner pairs are undone the offset is still 5, and only the last Q brings back 0.
  EXPECT_EQ(joined(rec.events), "path f segs=1 ctm.e=5\npath f segs=1 ctm.e=0\n");
  // The one state left is from the q that ends the content; the counted saves were all matched.
  EXPECT_EQ(carry.saved.size(), 1u);
  EXPECT_EQ(carry.unsaved, 0u);
  // Left open, the saves past the cap are only counted.
  std::string open;
  for (int i = 0; i < 100000; ++i) open += "q ";
  Carry left;
  Interpreter(*doc, rec, budget, options).run(parse(quarn_testkit::to_bytes(open)).ops, Dict{}, left);
  EXPECT_EQ(left.saved.size(), 64u);
  // Kept and counted saves add up to the full 100000, and depth reports that sum.
  EXPECT_EQ(left.unsaved, 100000u - 64u);
  EXPECT_EQ(left.state.depth, 100000u);
}

// Content walked in pieces, one Carry taken from piece to piece, reads as
// the same content walked whole: operators numbered on, a path begun in one
// piece painted in the next, the text position carried, and each of a
// piece's saved states restored in a later one.
TEST(Interpret, ContentInPiecesReadsAsContentWalkedWhole) {
  PdfBuilder b;
  b.add_page("");
  auto bytes = b.build();
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes));
  ASSERT_TRUE(doc);
  struct Numbers : Recorder {
    // The index given to before for each operator, to show whether numbering carries on from one
    // piece to the next.
    std::vector<std::size_t> numbers;
    std::vector<double> text_x;
    void before(std::size_t index, const Op&, const GraphicsState&) override { numbers.push_back(index); }
    void text(const TextRun& run) override {
      // The base class records the event first; the text matrix alone is noted in addition.
      Recorder::text(run);
      text_x.push_back(run.text_matrix.e);
    }
  };
  const std::string content =
      "q 1 0 0 1 5 0 cm 0 0 m 10 0 l 10 10 l h S BT 7 0 Td (a) Tj 3 0 Td (b) Tj ET Q 0 0 1 1 re W n 0 0 2 2 re f";
  const auto ops = parse(quarn_testkit::to_bytes(content)).ops;
  // Fixes the count because the sizes below rely on it: a size of 19 is the whole content in one
  // piece.
  ASSERT_EQ(ops.size(), 19u);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  Numbers whole;
  Interpreter(*doc, whole, budget, {}).run(ops, Dict{}, Matrix{});
  // Every cut: inside the path, between the moves, inside the clip.
  for (std::size_t size : {1u, 2u, 3u, 4u, 5u, 7u, 19u}) {
    SCOPED_TRACE(size);
    Numbers pieces;
    // The interpreter and the carry live across all the pieces of one size, and a new pair is made
    // for the next size.
    Interpreter interpreter(*doc, pieces, budget, {});
    Carry carry;
    // Makes a run go on from the last one: numbers continue and an unfinished path is kept.
    carry.pieces = true;
    for (std::size_t at = 0; at < ops.size(); at += size)
      interpreter.run(std::span(ops).subspan(at, std::min(size, ops.size() - at)), Dict{}, carry);
    EXPECT_EQ(pieces.numbers, whole.numbers);
    EXPECT_EQ(joined(pieces.events), joined(whole.events));
    // The second Td counts from the start of the line, so the runs lie at 7 and 10, which a lost
    // line start would change.
    EXPECT_EQ(pieces.text_x, whole.text_x);
    EXPECT_EQ(carry.first_op, ops.size());
    // The clip set by W n after the Q is the only one still in force at the end.
    EXPECT_EQ(carry.state.clips.size(), 1u);
  }
  // Without pieces each run numbers from 0 and starts with no path.
  Numbers apart;
  Interpreter interpreter(*doc, apart, budget, {});
  // The flag for pieces is left unset, so passing the same carry to both runs isn't enough to
  // continue the numbering.
  Carry carry;
  interpreter.run(std::span(ops).subspan(0, 3), Dict{}, carry);
  interpreter.run(std::span(ops).subspan(3, 3), Dict{}, carry);
  EXPECT_EQ(apart.numbers, (std::vector<std::size_t>{0, 1, 2, 0, 1, 2}));
}

}  // namespace QUARN_TEST_FILE
