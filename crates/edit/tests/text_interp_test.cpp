/*
 * Runs short content streams through the text interpreter and compares the strings, states and
 * geometry it reports with values worked out by hand. Most tests use the fixture's shown; those
 * about limits or reading in several calls use interpret with a Carry of their own, which holds
 * the saves, budgets and state that last between calls. A few build TextState, Shown or Pen
 * directly to check the operators written back and the geometry rules. Operator indexes in the
 * expectations count operators from zero, not operands, so adding an operator to a content string
 * can shift them.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "quarn_edit/text/interp.hpp"
#include "text_fixture.hpp"

namespace QUARN_TEST_FILE {

using namespace quarn_edit::text::interp;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using text_fixture::ops_of;
using text_fixture::shown;

namespace {

std::string written(const std::vector<Op>& ops) {
  quarn_cos::Buffer out;
  for (const auto& op : ops) quarn_content::write_op(op, out);
  return std::string(out.begin(), out.end());
}

}  // namespace

// A default state writes no Tf, since it names no font, and its scaling of 1 appears as 100 Tz.
// With a font set, Tf comes first and the fill last, which is what the prefix and suffix checks
// rely on.
TEST(TextState, OpsWriteNumbersAsIntegersOrFourDecimals) {
  TextState s;
  EXPECT_EQ(written(s.ops()), "0 Tc\n0 Tw\n100 Tz\n0 TL\n0 Ts\n");
  s.font = "F1";
  s.size = 12.0;
  s.fill = ops_of("1 0 0 rg");
  EXPECT_EQ(written(s.ops()).substr(0, 10), "/F1 12 Tf\n");
  s.size = 9.87654;
  EXPECT_EQ(written(s.ops()).substr(0, 14), "/F1 9.8765 Tf\n");
  EXPECT_TRUE(written(s.ops()).ends_with("1 0 0 rg\n"));
}

// paint_ops is called on the state wanted and given the state in force; it returns the operators
// that lead from the second to the first.
TEST(TextState, PaintOpsChangeOnlyWhatDiffers) {
  TextState a;
  const Matrix ctm{2, 0, 0, 2, 10, 10};
  EXPECT_TRUE(a.paint_ops(a, ctm).empty());

  TextState stroked = a;
  stroked.stroke = ops_of("1 0 0 RG");
  // The wanted state has no stroke of its own, so the red one in force is taken back to the
  // initial black.
  EXPECT_EQ(written(a.paint_ops(stroked, ctm)), "0 G\n");

  TextState base = a;
  base.selections = {{std::nullopt, "G1"}, {std::nullopt, "G2"}};
  TextState want = base;
  want.selections.back().name = "G3";
  // Just the selection that differs is made again. The line width follows it because a graphics
  // state may set one of its own.
  EXPECT_EQ(written(want.paint_ops(base, ctm)), "/G3 gs\n1 w\n");

  // A soft mask placed under another CTM is selected under that CTM.
  TextState masked = a;
  masked.selections = {{Matrix{}, "M"}};
  // The CTM in force is undone first: the inverse of a scale by 2 with shift 10 is a scale by 0.5
  // with shift -10 × 0.5 = -5. After the mask is selected, the second cm puts the CTM back.
  EXPECT_EQ(written(masked.paint_ops(a, ctm)), "0.5 0 0 0.5 -5 -5 cm\n/M gs\n2 0 0 2 10 10 cm\n1 w\n");
  EXPECT_EQ(written(masked.paint_ops(a, Matrix{})), "/M gs\n1 w\n");
  // A matrix of zeros has no inverse, so the mask is selected without any cm around it.
  EXPECT_EQ(written(masked.paint_ops(a, Matrix{0, 0, 0, 0, 0, 0})), "/M gs\n1 w\n");

  TextState invisible = a;
  invisible.render_mode = 3;
  // Mode 3 adds no operator, whereas mode 2 below is written as a Tr.
  EXPECT_TRUE(invisible.paint_ops(a, ctm).empty());
  invisible.render_mode = 2;
  EXPECT_EQ(written(invisible.paint_ops(a, ctm)), "2 Tr\n");
}

TEST(Geometry, SpanAndPen) {
  Shown s;
  s.text_matrix = Matrix{0, 0, 0, 0, 0, 0};
  // A zero text matrix gives no direction to measure, so the span falls back to the x axis.
  EXPECT_EQ(s.span().direction, (Point{1, 0}));

  s.text_matrix = Matrix{};
  s.start = {100, 50};
  s.end = {110, 50};
  // The string starts at 100 and the pen ends at 110 with size 10, a step back of one full size,
  // which is refused. With the end at 109 the step is 9 and the string continues the pen, unless
  // the writing modes differ.
  Pen pen{{1, 0}, 50, 110, 10, false};
  EXPECT_FALSE(pen.continues(s, 3.0)) << "exactly one size before the pen's end";
  pen.end = 109;
  EXPECT_TRUE(pen.continues(s, 3.0));
  pen.vertical = true;
  EXPECT_FALSE(pen.continues(s, 3.0));
}

TEST(Interpreter, WideGapsInTJBecomeSpaces) {
  struct Case {
    const char* content;
    const char* text;
    std::size_t words;
  };
  // At size 10, -250 opens a gap of 2.5 points and reads as a space, while -150 opens 1.5 and does
  // not. Even gaps all through a word count as letter spacing, so "hello" stays whole; among gaps
  // of 0.2 the one of 2.5 stands out. A leading gap gives a space but no second word box.
  const Case cases[] = {
      {"BT /F1 10 Tf [(A) -250 (B)] TJ ET", "A B", 2},
      {"BT /F1 10 Tf [(A) -150 (B)] TJ ET", "AB", 1},
      {"BT /F1 10 Tf [-500 (A)] TJ ET", " A", 1},
      {"BT /F1 10 Tf [(h) -250 (e) -250 (l) -250 (l) -250 (o)] TJ ET", "hello", 1},
      {"BT /F1 10 Tf [(a) -20 (b) -20 (c) -250 (d) -20 (e)] TJ ET", "abc de", 2},
  };
  for (const auto& c : cases) {
    auto r = shown(c.content);
    ASSERT_EQ(r.size(), 1u) << c.content;
    EXPECT_EQ(r[0].text, c.text) << c.content;
    EXPECT_EQ(r[0].word_boxes.size(), c.words) << c.content;
  }
}

TEST(Interpreter, ShowsWithoutFontOrStringReportNothing) {
  EXPECT_TRUE(shown("BT (A) Tj ET").empty());
  EXPECT_TRUE(shown("BT /F1 10 Tf [1 2 3] TJ ET").empty());
  EXPECT_TRUE(shown("BT /F1 10 Tf 5 TJ ET").empty());
  // The numbers still move the pen: the next show starts 5 points further.
  auto r = shown("BT /F1 10 Tf [-500] TJ (A) Tj ET");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].start.x, 5);
}

TEST(Interpreter, GeometryOfAString) {
  auto r = shown("BT /F1 10 Tf 2 0 0 2 100 200 Tm (AB) Tj ET");
  ASSERT_EQ(r.size(), 1u);
  const auto& s = r[0];
  // Helvetica A and B are 667 units wide; the text matrix doubles them.
  EXPECT_NEAR(s.advance, 13.34, 1e-9);
  // advance stays in text space, 2 × 667 / 1000 × 10 = 13.34, while the end point, font size and
  // bounds include the text matrix: 13.34 × 2 = 26.68, so the box ends at 126.68.
  EXPECT_NEAR(s.end.x - s.start.x, 26.68, 1e-9);
  EXPECT_DOUBLE_EQ(s.font_size, 20);
  EXPECT_DOUBLE_EQ(s.bounds[0], 100);
  EXPECT_NEAR(s.bounds[2], 126.68, 1e-9);
  EXPECT_EQ(s.glyphs, 2u);
  EXPECT_TRUE(s.mapped);
  EXPECT_EQ(s.font_resource, "F1");
  EXPECT_EQ(s.base_font, "Helvetica");
}

// Strings drawn in the same state share its record: each change of one
// part of the state between two strings of a text object gives the second
// its own record saying so, and the first keeps what it was drawn in.
TEST(Interpreter, EachStateChangeBetweenStringsIsRecorded) {
  struct Case {
    const char* change;
    // Lambdas without captures convert to this plain function pointer, so a row can hold its own
    // check.
    bool (*changed)(const Ts& first, const Ts& second);
  };
  const Case cases[] = {
      {"1 0 0 rg", [](const Ts& a, const Ts& b) { return a.fill.empty() && b.fill.size() == 1; }},
      {"0 1 0 RG", [](const Ts& a, const Ts& b) { return a.stroke.empty() && b.stroke.size() == 1; }},
      {"2 w", [](const Ts& a, const Ts& b) { return !a.line_width && b.line_width == 2.0; }},
      {"1 J", [](const Ts& a, const Ts& b) { return a.line_cap == 0 && b.line_cap == 1; }},
      {"[3 1] 2 d", [](const Ts& a, const Ts& b) { return a.dash.empty() && b.dash.size() == 2 && b.dash_phase == 2; }},
      {"2 Tc", [](const Ts& a, const Ts& b) { return a.char_spacing == 0 && b.char_spacing == 2; }},
      {"3 Tw", [](const Ts& a, const Ts& b) { return a.word_spacing == 0 && b.word_spacing == 3; }},
      {"50 Tz", [](const Ts& a, const Ts& b) { return a.horizontal_scaling == 1 && b.horizontal_scaling == 0.5; }},
      {"4 TL", [](const Ts& a, const Ts& b) { return a.leading == 0 && b.leading == 4; }},
      {"5 Ts", [](const Ts& a, const Ts& b) { return a.rise == 0 && b.rise == 5; }},
      {"3 Tr", [](const Ts& a, const Ts& b) { return a.render_mode == 0 && b.render_mode == 3; }},
      {"/F1 12 Tf", [](const Ts& a, const Ts& b) { return a.size == 10 && b.size == 12; }},
  };
  for (const Case& c : cases) {
    // The change falls between the first two strings; the third shows that it lasts beyond the
    // string right after it.
    const auto r = shown(std::string("BT /F1 10 Tf (A) Tj ") + c.change + " (B) Tj (C) Tj ET");
    ASSERT_EQ(r.size(), 3u) << c.change;
    EXPECT_TRUE(c.changed(*r[0].state, *r[1].state)) << c.change;
    EXPECT_TRUE(c.changed(*r[0].state, *r[2].state)) << c.change;
    // The text object's starting state is the one before its Tf.
    EXPECT_EQ(r[2].object_state->size, 0) << c.change;
  }
  // A CTM changed between text objects.
  const auto moved = shown("BT /F1 10 Tf (A) Tj ET 2 0 0 2 0 0 cm BT /F1 10 Tf (B) Tj ET");
  ASSERT_EQ(moved.size(), 2u);
  EXPECT_EQ(moved[0].state->ctm, Matrix{});
  // The extra parentheses are needed: without them the preprocessor would split the braced list at
  // its commas into further macro arguments.
  EXPECT_EQ(moved[1].state->ctm, (Matrix{2, 0, 0, 2, 0, 0}));
  EXPECT_EQ(moved[1].object_state->ctm, (Matrix{2, 0, 0, 2, 0, 0}));
}

TEST(Interpreter, OperandFallbacks) {
  auto r = shown("BT /F1 10 Tf 50 Tz /X Tc 1.5 Tr (A) Tj 3 Tr Tz (B) Tj (x) 7 Tf (C) Tj ET");
  ASSERT_EQ(r.size(), 3u);
  EXPECT_DOUBLE_EQ(r[0].state->horizontal_scaling, 0.5);
  // A name in place of the number gives spacing 0, and the fractional mode 1.5 is stored as -1.
  EXPECT_DOUBLE_EQ(r[0].state->char_spacing, 0);
  EXPECT_EQ(r[0].state->render_mode, -1);
  // Tz without an operand returns the scaling to 100 percent instead of keeping the 0.5 set
  // before.
  EXPECT_DOUBLE_EQ(r[1].state->horizontal_scaling, 1.0);
  EXPECT_EQ(r[1].state->render_mode, 3);
  // Tf with a string where the font name belongs still takes the size 7, and the font stays F1.
  EXPECT_DOUBLE_EQ(r[2].state->size, 7);
  EXPECT_EQ(r[2].state->font->name, "F1");
}

TEST(Interpreter, BreakMarksBlocksAndLayers) {
  auto r = shown(
      "/TQSoft <</N 3>> BDC EMC BT /F1 10 Tf (A) Tj (B) Tj ET "
      "/TQSoft <</N -2>> BDC EMC BT /F1 10 Tf (C) Tj ET "
      "/P BMC /Span BMC BT /F1 10 Tf (D) Tj ET EMC EMC "
      "/OC /L1 BDC BT /F1 10 Tf (E) Tj ET EMC /OC <<>> BDC BT /F1 10 Tf (F) Tj ET EMC");
  ASSERT_EQ(r.size(), 6u);
  EXPECT_EQ(r[0].soft_breaks, 3u);
  EXPECT_TRUE(r[0].soft_break);
  // The mark is used up by the first string after it, so (B) falls back to a count of 1 with the
  // flag clear.
  EXPECT_EQ(r[1].soft_breaks, 1u);
  EXPECT_FALSE(r[1].soft_break);
  // A count of -2 is raised to 1, but the break itself still stands.
  EXPECT_EQ(r[2].soft_breaks, 1u);
  EXPECT_TRUE(r[2].soft_break);
  // The block is the index of the /P operator; the /Span nested inside it does not take its place.
  EXPECT_EQ(r[3].block, std::optional<std::size_t>(13));
  EXPECT_FALSE(r[4].block);
  EXPECT_EQ(r[4].paint.layers, std::vector<std::string>{"L1"});
  // A layer given as a direct dictionary has no resource name, so it is named after the index of
  // its BDC, 27.
  EXPECT_EQ(r[5].paint.layers, std::vector<std::string>{"@27"});
}

TEST(Interpreter, ActualTextMergesTheStringsOfItsSection) {
  const char* content = "BT /F1 10 Tf /Span <</ActualText (fi)>> BDC (f) Tj (i) Tj EMC ET";
  Dict properties;
  auto merged = shown(content, &properties);
  ASSERT_EQ(merged.size(), 1u);
  EXPECT_EQ(merged[0].text, "fi");
  EXPECT_EQ(merged[0].glyphs, 2u);
  EXPECT_TRUE(merged[0].actual_text);
  EXPECT_FALSE(merged[0].rtl);
  // The first Tj, index 3, is the string's own operator; the list holds the second Tj, then the
  // BDC and EMC around them.
  EXPECT_EQ(merged[0].merged_ops, (std::vector<std::size_t>{4, 2, 5}));
  EXPECT_EQ(shown(content).size(), 2u) << "no property list: no ActualText";

  // A replacement text of 4,000,001 bytes is ignored, and the string keeps the text of its glyph.
  std::string huge = "BT /F1 10 Tf /Span <</ActualText (" + std::string(4000001, 'x') + ")>> BDC (f) Tj EMC ET";
  auto ignored = shown(huge, &properties);
  ASSERT_EQ(ignored.size(), 1u);
  EXPECT_EQ(ignored[0].text, "f");
}

TEST(Interpreter, GraphicsStateSelections) {
  // 128 selections are kept, the earliest; one chosen again moves to the
  // end, and a name the resources lack is not kept.
  Dict many;
  std::string content = "/Missing gs ";
  for (int i = 0; i < 130; ++i) {
    many.set("G" + std::to_string(i), Object(Dict{}));
    content += "/G" + std::to_string(i) + " gs ";
  }
  content += "/G5 gs BT /F1 10 Tf (A) Tj ET";
  Dict with_many = text_fixture::resources();
  with_many.set("ExtGState", Object(many));
  auto r = shown(content, nullptr, with_many);
  ASSERT_EQ(r.size(), 1u);
  const auto& sel = r[0].state->selections;
  // G0 to G127 fill the list, and G128 and G129 find no room. Choosing G5 again moves it to the
  // end, so the count stays 128 and G127 slides from position 127 to 126.
  ASSERT_EQ(sel.size(), 128u);
  EXPECT_EQ(sel.front().name, "G0");
  EXPECT_EQ(sel[126].name, "G127");
  EXPECT_EQ(sel.back().name, "G5");
  EXPECT_FALSE(sel.back().soft_mask_ctm);

  Dict gs;
  gs.set("ca", Object(0.5));
  gs.set("BM", Object(quarn_cos::object::Array{Object::name("Compatible")}));
  gs.set("LW", Object(3));
  Dict mask;
  mask.set("S", Object::name("Luminosity"));
  gs.set("SMask", Object(mask));
  Dict ext;
  ext.set("A", Object(gs));
  Dict res = text_fixture::resources();
  res.set("ExtGState", Object(ext));
  auto g = shown("2 0 0 2 0 0 cm /A gs BT /F1 10 Tf (A) Tj ET", nullptr, res);
  ASSERT_EQ(g.size(), 1u);
  EXPECT_DOUBLE_EQ(g[0].paint.fill_alpha, 0.5);
  EXPECT_EQ(g[0].paint.gs.blend, "Normal");
  EXPECT_TRUE(g[0].paint.gs.soft_mask);
  EXPECT_EQ(g[0].state->line_width, std::optional<double>(3));
  // The selection remembers the CTM in force at its gs, because the soft mask is placed under that
  // one.
  EXPECT_EQ(g[0].state->selections[0].soft_mask_ctm, (std::optional<Matrix>(Matrix{2, 0, 0, 2, 0, 0})));
}

TEST(Interpreter, QAndEmcWithoutOpenersAreIgnored) {
  auto r = shown("Q EMC BT /F1 10 Tf (A) Tj ET");
  ASSERT_EQ(r.size(), 1u);
  EXPECT_EQ(r[0].text, "A");
}

TEST(Interpreter, TextBudgetEndsTheReading) {
  quarn_edit::text::interp::FontCache fonts;
  Ts given;
  // Tf in the content sets size 10, so finding 42 afterwards shows that the failed read left the
  // carry alone; the same holds for the q, which leaves no save behind.
  given.size = 42;
  auto carry = Carry::from(given);
  carry.budget = 3;
  auto ops = ops_of("q BT /F1 10 Tf (ABCD) Tj ET");
  auto r = interpret(text_fixture::empty_doc(), ops, text_fixture::resources(), fonts, carry, nullptr, nullptr);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().message(), "the page's text is too large to read");
  EXPECT_DOUBLE_EQ(carry.state().size, 42) << "the carry keeps its previous state";
  EXPECT_TRUE(carry.core.saved.empty());

  carry = Carry::new_();
  // Soft breaks draw on the text budget as well: three are asked for with 2 left, so the read
  // fails although no string is shown.
  carry.budget = 2;
  auto marks = interpret(text_fixture::empty_doc(), ops_of("/TQSoft <</N 3>> BMC EMC"), text_fixture::resources(),
                         fonts, carry, nullptr, nullptr);
  EXPECT_FALSE(marks);

  carry = Carry::new_();
  // This limit is separate from the text budget: three strings of one letter fail with room for 2
  // records.
  carry.records = 2;
  auto many = interpret(text_fixture::empty_doc(), ops_of("BT /F1 10 Tf (A) Tj (B) Tj (C) Tj ET"),
                        text_fixture::resources(), fonts, carry, nullptr, nullptr);
  ASSERT_FALSE(many);
  EXPECT_EQ(many.error().message(), "the page's text is too large to read");
}

TEST(Interpreter, CarryContinuesAcrossCalls) {
  quarn_edit::text::interp::FontCache fonts;
  auto carry = Carry::new_();
  const auto& doc = text_fixture::empty_doc();
  auto res = text_fixture::resources();
  ASSERT_TRUE(interpret(doc, ops_of("q 1 0 0 1 5 5 cm /P BMC"), res, fonts, carry, nullptr, nullptr));
  EXPECT_EQ(carry.core.saved.size(), 1u);
  auto r = interpret(doc, ops_of("BT /F1 10 Tf (A) Tj ET EMC Q"), res, fonts, carry, nullptr, nullptr);
  ASSERT_TRUE(r);
  ASSERT_EQ(r->size(), 1u);
  // Index 2 is the BMC in the first call, after q and cm.
  EXPECT_EQ((*r)[0].block, std::optional<std::size_t>(2)) << "the block opened in the earlier call";
  EXPECT_DOUBLE_EQ((*r)[0].start.x, 5);
  EXPECT_TRUE(carry.core.saved.empty());
  EXPECT_DOUBLE_EQ(carry.state().ctm.e, 0);
}

TEST(Interpreter, GlyphRunsGetTheirTracking) {
  // Four single-glyph shows 0.6 points apart.
  auto r = shown(
      "BT /F1 10 Tf 1 0 0 1 0 0 Tm (a) Tj 1 0 0 1 6.16 0 Tm (b) Tj 1 0 0 1 12.32 0 Tm (c) Tj "
      "1 0 0 1 18.48 0 Tm (d) Tj ET");
  ASSERT_EQ(r.size(), 4u);
  // The first string has no gap before it. Helvetica's a is 5.56 points wide at size 10, so b at
  // 6.16 starts 0.6 after its end.
  EXPECT_DOUBLE_EQ(r[0].tracking, 0);
  for (int i = 1; i < 4; ++i) EXPECT_NEAR(r[i].tracking, 0.6, 1e-9) << i;
}

TEST(Helpers, TypicalTrackingAndDashPattern) {
  std::vector<double> two{1, 1};
  // Two gaps are too few to be typical, while three can be enough. Gaps of 6 exceed the size of 5
  // and give 0, and the negative gap does not lower the result of 3.
  EXPECT_EQ(typical_tracking(two, 5), 0);
  std::vector<double> gaps{2.5, 2.5, 2.5, 2.5};
  EXPECT_EQ(typical_tracking(gaps, 5), 2.5);
  std::vector<double> big{6, 6, 6};
  EXPECT_EQ(typical_tracking(big, 5), 0);
  std::vector<double> negative{-1, 3, 3};
  EXPECT_EQ(typical_tracking(negative, 5), 3);

  const auto& doc = text_fixture::empty_doc();
  Object arr(quarn_cos::object::Array{Object(3), Object(2.0)});
  Object phase(1);
  auto d = dash_pattern(doc, &arr, &phase);
  ASSERT_TRUE(d);
  EXPECT_EQ(d->first, (std::vector<double>{3, 2}));
  // Both the array and the phase must be present, and an array entry that is not a number rejects
  // the whole pattern.
  EXPECT_FALSE(dash_pattern(doc, &arr, nullptr));
  Object bad(quarn_cos::object::Array{Object::name("x")});
  EXPECT_FALSE(dash_pattern(doc, &bad, &phase));
  EXPECT_FALSE(dash_pattern(doc, nullptr, &phase));
}

// 4096 saves are kept, so 904 of the 5000 are merely counted. The first 904 Q operators close
// those, and the next one undoes the shift.
TEST(Interpreter, DeepSaveNestingStaysBalanced) {
  std::string content;
  for (int i = 0; i < 5000; ++i) content += "q ";
  content += "1 0 0 1 7 0 cm ";
  for (int i = 0; i < 5000; ++i) content += "Q ";
  content += "BT /F1 10 Tf (A) Tj ET";
  auto r = shown(content);
  ASSERT_EQ(r.size(), 1u);
  EXPECT_DOUBLE_EQ(r[0].start.x, 0) << "the outermost Q restores the state";
}

}  // namespace QUARN_TEST_FILE
