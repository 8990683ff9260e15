/*
 * Checks the geometry and drawing operators around a widget: backgrounds, borders, circles,
 * colours, rotation and form boxes. Most tests build a document with a single widget through
 * OneWidget and pass both to frame, border_width or mk_rotation, while the pure helpers are called
 * with plain numbers. Frame content is compared as exact text, so operator order and number
 * formatting are part of what is checked. The inset is the space the border takes from each side,
 * which the tests compare with border_width.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_cos/holding.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/document.hpp"
#include "quarn_testkit/form.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_forms::appearance;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using Form = quarn_testkit::FormBuilder;

// A document holding one widget with `entries`, and that widget's dictionary.
quarn_cos::document::Document widget_document(const std::string& entries) {
  Form form;
  form.raw("/T (w) /FT /Tx " + entries);
  return form.open();
}

struct OneWidget {
  explicit OneWidget(const std::string& entries) : document(widget_document(entries)) {
    // The builder numbers the widget 1.
    auto held = quarn_cos::held::dict_of(document.get({1, 0}));
    // Copies the dictionary, so widget remains usable after the held object goes out of scope.
    widget = *held;
  }
  quarn_cos::document::Document document;
  Dict widget;
};

// An empty list gives an empty string, which matches a frame that draws nothing.
std::string lines(const std::vector<std::string>& parts) {
  std::string out;
  for (const auto& p : parts) out += p + "\n";
  return out;
}

TEST(AppearanceFrame, WorkedExamples) {
  OneWidget beveled("/MK << /BG [1] /BC [0] >> /BS << /W 1 /S /B >>");
  const Frame b = frame(beveled.document, beveled.widget, 100, 20);
  // A stroke is centred on its path, so a border of width 1 runs 0.5 inside the edge: 0.5 0.5 99
  // 19. The two bevel polygons fill the next unit, between 1 and 2 from the edge, and that is why
  // the inset is 2 rather than 1.
  EXPECT_EQ(b.content, lines({"1 g", "0 0 100 20 re f", "0 G", "1 w", "0.5 0.5 99 19 re S", "[] 0 d", "1 g",
                              "1 1 m 1 19 l 99 19 l 98 18 l 2 18 l 2 2 l f", "0.5 g",
                              "99 19 m 99 1 l 1 1 l 2 2 l 98 2 l 98 18 l f"}));
  EXPECT_EQ(b.inset, 2);

  OneWidget dashed("/MK << /BG [1] /BC [0] >> /BS << /W 1 /S /D >>");
  const Frame d = frame(dashed.document, dashed.widget, 100, 20);
  // The dash pattern is set before the stroke and cleared after it, so it cannot carry over into
  // later drawing.
  EXPECT_EQ(d.content,
            lines({"1 g", "0 0 100 20 re f", "0 G", "1 w", "[3] 0 d", "0.5 0.5 99 19 re S", "[] 0 d"}));
  EXPECT_EQ(d.inset, 1);
}

TEST(AppearanceFrame, BorderStylesAndWidths) {
  struct Case {
    std::string entries;
    std::string content;
    double inset;
    double border;
  };
  // No border is drawn without a usable /BC or with a width of 0 or less; without /BS the width is
  // 1. Entries that are not numbers are skipped before the colour is chosen by count, so [1 (x) 0
  // 0] is RGB while [0 0] is nothing. /Beveled is not the name /B and draws a plain border. An
  // underline of width 2 lies at y = 1, half its width, and /I doubles the width as /B does.
  const std::vector<Case> cases = {
      {"", "", 0, 0},
      {"/MK << /BC [0] >> /BS << /W 0 >>", "", 0, 0},
      {"/MK << /BC [0] >> /BS << /W -2 >>", "", 0, 0},
      {"/MK << /BC [0] >>", lines({"0 G", "1 w", "0.5 0.5 99 19 re S", "[] 0 d"}), 1, 1},
      {"/MK << /BC [0 0] >>", "", 0, 0},
      {"/MK << /BC [] /BG [] >>", "", 0, 0},
      {"/MK << /BC [1 (x) 0 0] >>", lines({"1 0 0 RG", "1 w", "0.5 0.5 99 19 re S", "[] 0 d"}), 1, 1},
      {"/MK << /BC [0 0 0 1] >> /BS << /W 2 /S /Beveled >>",
       lines({"0 0 0 1 K", "2 w", "1 1 98 18 re S", "[] 0 d"}), 2, 2},
      {"/MK << /BC [0.5] >> /BS << /W 2 /S /U >>", lines({"0.5 G", "2 w", "0 1 m 100 1 l S"}), 2, 2},
      {"/MK << /BC [0] >> /BS << /W 1 /S /I >>",
       lines({"0 G", "1 w", "0.5 0.5 99 19 re S", "[] 0 d", "0.5 g",
              "1 1 m 1 19 l 99 19 l 98 18 l 2 18 l 2 2 l f", "0.75 g",
              "99 19 m 99 1 l 1 1 l 2 2 l 98 2 l 98 18 l f"}),
       2, 2},
  };
  for (const auto& c : cases) {
    OneWidget w(c.entries);
    const Frame f = frame(w.document, w.widget, 100, 20);
    EXPECT_EQ(f.content, c.content) << c.entries;
    EXPECT_EQ(f.inset, c.inset) << c.entries;
    EXPECT_EQ(border_width(w.document, w.widget), c.border) << c.entries;
  }
}

TEST(AppearanceFrame, CircularFrames) {
  const std::string disc = circle_path(10, 10, 10);
  OneWidget filled("/TQXfaRound true /MK << /BG [1] /BC [0] >> /BS << /W 20 >>");
  const Frame full = frame(filled.document, filled.widget, 20, 20);
  // A border of 20 on a disc of diameter 20 would leave a stroke radius of (20 - 20) / 2 = 0, so
  // the border is filled as a whole disc, with 0 g in place of 0 G.
  EXPECT_EQ(full.content, lines({"1 g", disc + "f", "0 g", disc + "f"}));
  EXPECT_EQ(full.inset, 20) << "the diameter";

  OneWidget ring("/TQXfaRound true /MK << /BC [0 0 1] >> /BS << /W 2 /S /B >>");
  const Frame stroked = frame(ring.document, ring.widget, 20, 20);
  // The ring's radius is (20 - 2) / 2 = 9, which keeps the stroke inside the box. Style /B draws
  // no bevel on a circle, so the inset stays 2.
  EXPECT_EQ(stroked.content, lines({"0 0 1 RG", "2 w", circle_path(10, 10, 9) + "S", "[] 0 d"}));
  EXPECT_EQ(stroked.inset, 2);
  EXPECT_EQ(border_width(ring.document, ring.widget), 4) << "the doubled width is still reported";
}

TEST(AppearanceFrame, CirclePath) {
  // Four curves run counter-clockwise from the rightmost point, with control points at 0.5523 of
  // the radius. The trailing space lets callers append f or S directly.
  EXPECT_EQ(circle_path(0, 0, 10),
            "10 0 m 10 5.523 5.523 10 0 10 c -5.523 10 -10 5.523 -10 0 c -10 -5.523 -5.523 -10 0 -10 c "
            "5.523 -10 10 -5.523 10 0 c ");
}

TEST(AppearanceFrame, StrokeOperators) {
  // A fill operator becomes its upper-case stroke form. Without operands, or with an operator such
  // as sc, the result falls back to black.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"0.5 0 1 rg", "0.5 0 1 RG"},
      {"0.2 g", "0.2 G"},
      {"0 0 0 1 k", "0 0 0 1 K"},
      {"g", "0 G"},
      {"1 sc", "0 G"},
      {"", "0 G"},
  };
  for (const auto& [fill, stroke] : cases) EXPECT_EQ(stroke_op(fill), stroke) << fill;
}

TEST(AppearanceFrame, Rotation) {
  // The angle is rounded, brought into 0 to 359 and accepted if it is a multiple of 90. So 89.6
  // gives 90, -90 + 360 gives 270 and 630 - 360 gives 270, while 45 counts as no rotation.
  const std::vector<std::pair<std::string, int>> cases = {
      {"", 0},
      {"/MK << /R 90 >>", 90},
      {"/MK << /R -90 >>", 270},
      {"/MK << /R 630 >>", 270},
      {"/MK << /R 45 >>", 0},
      {"/MK << /R 89.6 >>", 90},
      {"/MK << /R 1000000.5 >>", 0},
      {"/MK << /R 180.0 >>", 180},
      {"/MK << /R /A >>", 0},
  };
  for (const auto& [entries, turn] : cases) {
    OneWidget w(entries);
    EXPECT_EQ(mk_rotation(w.document, w.widget), turn) << entries;
  }
}

TEST(AppearanceFrame, FormBoxes) {
  const std::array<double, 4> rect{10, 10, 50, 30};
  EXPECT_EQ(form_box(rect, 0), (FormBox{false, {1, 0, 0, 1, 0, 0}, 40, 20}));
  // Quarter turns swap the sides, and the matrix moves the turned box back onto the widget. Here
  // (x, y) goes to (40 - y, x), so the corner (20, 40) lands on (0, 20), within 40 x 20.
  EXPECT_EQ(form_box(rect, 90), (FormBox{true, {0, 1, -1, 0, 40, 0}, 20, 40}));
  EXPECT_EQ(form_box(rect, 180), (FormBox{true, {-1, 0, 0, -1, 40, 20}, 40, 20}));
  EXPECT_EQ(form_box(rect, 270), (FormBox{true, {0, -1, 1, 0, 0, 20}, 20, 40}));
  EXPECT_EQ(form_box({0, 5, 10, 5}, 0).height, 1) << "a widget of zero height";

  Dict form;
  // The existing /BBox must be replaced, not kept.
  form.set("BBox", Object(1));
  set_form_box(form, form_box(rect, 90));
  Dict expected;
  expected.set("BBox",
               Object(quarn_cos::object::Array{Object(0.0), Object(0.0), Object(20.0), Object(40.0)}));
  expected.set("Matrix", Object(quarn_cos::object::Array{Object(0.0), Object(1.0), Object(-1.0), Object(0.0),
                                                         Object(40.0), Object(0.0)}));
  EXPECT_EQ(form, expected);
}

TEST(AppearanceFrame, RectanglesThatAreNotFiniteAreUnusable) {
  const double inf = std::numeric_limits<double>::infinity();
  // One unusable side makes both fall back to 1; the good height of 20 is not kept.
  EXPECT_EQ(widget_size({0, 0, inf, 20}), (std::pair{1.0, 1.0}));
  EXPECT_EQ(widget_size({0, std::nan(""), 100, 20}), (std::pair{1.0, 1.0}));
  // Both corners are finite, but their difference of 3.4e308 overflows to infinity, so the check
  // has to cover the computed width too.
  EXPECT_EQ(widget_size({-1.7e308, 0, 1.7e308, 20}), (std::pair{1.0, 1.0}))
      << "a width past the double range";
  EXPECT_EQ(widget_size({0, 0, 100, 20}), (std::pair{100.0, 20.0}));

  // A number with 400 digits reads as infinity: the rectangle is unusable
  // and the widget's text box is that of a 1 x 1 box.
  Form form;
  form.raw("/T (w) /FT /Tx /Rect [0 0 1" + std::string(400, '0') + ".0 20]");
  auto doc = form.open();
  auto field = quarn_forms::read::enumerate(doc).value().fields.at(0);
  auto text = text_box(doc, field, 0);
  // An assertion, because the lines below dereference the result.
  ASSERT_TRUE(text);
  EXPECT_EQ(text->width, 1);
  // The height is not clamped at zero, so callers can receive a negative one for a tiny widget.
  EXPECT_EQ(text->height, -3);
}

}  // namespace

}  // namespace QUARN_TEST_FILE
