/*
 * Pins down the name conversions and the geometry of the annotation types with fixed inputs and
 * expected results. Line endings and stamps are converted both from and to their names, so a
 * change to one direction alone fails. The geometry tests take rectangles as four doubles, x0, y0,
 * x1, y1, and compare some exactly and others within a small tolerance. The tests share no state,
 * so they can run in any order.
 */
#include "quarn_annot/types.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_annot::types;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

TEST(Types, NamesParseExactlyOrIgnoringCaseWhereStoredByUs) {
  EXPECT_EQ(parse_line_ending("None"), LineEnding::None);
  EXPECT_EQ(parse_line_ending("RClosedArrow"), LineEnding::RClosedArrow);
  for (const char* bad : {"none", "NONE", "", "Arrow"})
    EXPECT_EQ(parse_line_ending(bad), std::nullopt) << bad;
  // The round trip relies on the enumerators running from 0 without gaps and on Slash being the
  // last. One added after Slash goes untested until this bound moves.
  for (int i = 0; i <= static_cast<int>(LineEnding::Slash); ++i) {
    EXPECT_EQ(parse_line_ending(name(static_cast<LineEnding>(i))), static_cast<LineEnding>(i));
  }
  EXPECT_EQ(parse_border_shape("oVaL"), BorderShape::Oval);
  EXPECT_EQ(parse_border_shape("CIRCLE"), BorderShape::Circle);
  EXPECT_EQ(parse_border_shape("rect"), std::nullopt);
  EXPECT_EQ(note_icon_from_name("CrossHairs"), NoteIcon::CrossHairs);
  EXPECT_EQ(note_icon_from_name("crosshairs"), std::nullopt);
  EXPECT_EQ(name(NoteIcon::UpArrow), "UpArrow");
}

TEST(Types, BorderShapeOfATextBox) {
  // An empty optional leaves the shape entry out of the dictionary altogether, which is a
  // different case from storing an unknown name.
  auto with = [](std::optional<const char*> stored, bool callout) {
    Dict d;
    d.set("Subtype", Object::name("FreeText"));
    if (stored) d.set("TQBorderShape", Object::name(*stored));
    if (callout) d.set("CL", Object(quarn_cos::object::Array{Object(0), Object(0), Object(5), Object(5)}));
    return border_shape_of(d);
  };
  EXPECT_EQ(with("Oval", false), BorderShape::Oval);
  EXPECT_EQ(with("Circle", false), BorderShape::Circle);
  // The stored name must match in case, so this falls back to Rectangle although
  // parse_border_shape ignores case.
  EXPECT_EQ(with("oval", false), BorderShape::Rectangle);
  EXPECT_EQ(with(std::nullopt, false), BorderShape::Rectangle);
  // A callout line overrules the stored shape: the same Circle is honoured above without CL.
  EXPECT_EQ(with("Circle", true), BorderShape::Rectangle);
}

TEST(Types, StampKindsNameLabelAndDefaultSize) {
  struct Row {
    StampKind kind;
    const char* name;
    // Not unique: Approved and DynApproved both show APPROVED, so a kind can't be recovered from
    // its label.
    const char* label;
    const char* debug;
    double width;  // rounded to two decimals
    double height;
  };
  const Row rows[] = {
      {StampKind::Approved, "Approved", "APPROVED", "Approved", 123.58, 30},
      {StampKind::Completed, "TQCompleted", "COMPLETED", "Completed", 135.52, 30},
      {StampKind::Confidential, "Confidential", "CONFIDENTIAL", "Confidential", 155.43, 30},
      {StampKind::Draft, "Draft", "DRAFT", "Draft", 83.73, 30},
      {StampKind::Final, "Final", "FINAL", "Final", 80, 30},
      {StampKind::ForComment, "ForComment", "FOR COMMENT", "ForComment", 159.39, 30},
      {StampKind::ForPublicRelease, "ForPublicRelease", "FOR PUBLIC RELEASE", "ForPublicRelease", 219.18, 30},
      {StampKind::InformationOnly, "TQInformationOnly", "INFORMATION ONLY", "InformationOnly", 203.22, 30},
      {StampKind::NotApproved, "NotApproved", "NOT APPROVED", "NotApproved", 166.39, 30},
      {StampKind::NotForPublicRelease, "NotForPublicRelease", "NOT FOR PUBLIC RELEASE", "NotForPublicRelease",
       262.00, 30},
      {StampKind::PreliminaryResults, "TQPreliminaryResults", "PRELIMINARY RESULTS", "PreliminaryResults",
       233.11, 30},
      {StampKind::Void, "TQVoid", "VOID", "Void", 80, 30},
      {StampKind::Accepted, "TQAccepted", "ACCEPTED", "Accepted", 135.57, 30},
      {StampKind::InitialHere, "TQInitialHere", "INITIAL HERE", "InitialHere", 153.51, 30},
      {StampKind::Rejected, "TQRejected", "REJECTED", "Rejected", 132.58, 30},
      {StampKind::SignHere, "TQSignHere", "SIGN HERE", "SignHere", 136.58, 30},
      {StampKind::Witness, "TQWitness", "WITNESS", "Witness", 119.64, 30},
      {StampKind::DynApproved, "TQDynApproved", "APPROVED", "DynApproved", 123.58, 42},
      {StampKind::DynConfidential, "TQDynConfidential", "CONFIDENTIAL", "DynConfidential", 155.43, 42},
      {StampKind::DynReceived, "TQDynReceived", "RECEIVED", "DynReceived", 115.61, 42},
      {StampKind::DynReviewed, "TQDynReviewed", "REVIEWED", "DynReviewed", 119.59, 42},
      {StampKind::DynRevised, "TQDynRevised", "REVISED", "DynRevised", 102.67, 42},
  };
  // Makes a new kind fail to compile until it has a row. Only the counts are compared, so a
  // repeated kind would still pass.
  static_assert(std::size(rows) == kStampKinds);
  for (const auto& r : rows) {
    EXPECT_EQ(name(r.kind), r.name);
    EXPECT_EQ(label(r.kind), r.label);
    EXPECT_EQ(debug_name(r.kind), r.debug);
    EXPECT_EQ(stamp_kind_from_name(r.name), r.kind);
    auto [w, h] = size(r.kind);
    // The tolerance is half of the table's last decimal place; heights are whole numbers and are
    // compared exactly.
    EXPECT_NEAR(w, r.width, 0.005) << r.name;
    EXPECT_EQ(h, r.height) << r.name;
  }
  // The floor is exact, not a rounding of the label's width.
  EXPECT_EQ(size(StampKind::Final).first, 80);
  EXPECT_EQ(stamp_kind_from_name("approved"), std::nullopt);
  // The debug name is no substitute for the stored one, which is TQCompleted for this kind.
  EXPECT_EQ(stamp_kind_from_name("Completed"), std::nullopt);
}

TEST(Types, OutlineAroundAndInsideAText) {
  using R = std::array<double, 4>;
  // A rectangle is only ordered; the width plays no part.
  EXPECT_EQ(around(BorderShape::Rectangle, {10, 20, 0, 5}, 7, std::nullopt), (R{0, 5, 10, 20}));
  // The NaN corner gives way to the other x, so both sides become 10. A NaN left in the result
  // would fail, as it equals nothing.
  EXPECT_EQ(around(BorderShape::Rectangle, {NAN, 0, 10, 5}, 1, std::nullopt), (R{10, 0, 10, 5}));
  auto oval = around(BorderShape::Oval, {0, 0, 20, 10}, 1, std::nullopt);
  // Half the box's width, 10, times the square root of 2 makes the ellipse pass through the box's
  // corners; 2 more is the margin at line width 1. The left edge is thus about 10 - 16.14 = -6.14.
  double ax = 2 + 10 * std::sqrt(2.0);
  double ay = 2 + 5 * std::sqrt(2.0);
  EXPECT_NEAR(oval[0], 10 - ax, 1e-9);
  EXPECT_NEAR(oval[3], 5 + ay, 1e-9);
  // With the same width, inside undoes around and gives the text's box back.
  auto back = inside(oval, 1);
  for (int i = 0; i < 4; ++i) EXPECT_NEAR(back[i], (R{0, 0, 20, 10})[i], 1e-9);
  // A negative width counts as none.
  auto circle = around(BorderShape::Circle, {0, 0, 6, 8}, -3, std::nullopt);
  // The box's half-diagonal is 5 (from 3 and 4), and the margin at width 0 is 1, giving radius 6
  // around the centre (3, 4).
  EXPECT_EQ(circle, (R{3 - 6, 4 - 6, 3 + 6, 4 + 6}));
  // With the text's extent the circle keeps at least the box's half-sizes.
  EXPECT_EQ(around(BorderShape::Circle, {0, 0, 40, 8}, 0, std::pair{6.0, 8.0}), (R{0, -16, 40, 24}));
  // A box too small for the inset comes back unchanged instead of turned inside out.
  EXPECT_EQ(inside({0, 0, 1, 1}, 5), (R{0, 0, 1, 1}));
}

TEST(Types, FillMarks) {
  EXPECT_EQ(fill_mark_from_name("TQCheck"), FillMark::Check);
  EXPECT_EQ(fill_mark_from_name("TQLine"), FillMark::Line);
  EXPECT_EQ(fill_mark_from_name("TQcheck"), std::nullopt);
  EXPECT_EQ(fill_mark_from_name("Check"), std::nullopt);

  using Strokes = std::vector<std::vector<std::array<double, 2>>>;
  EXPECT_EQ(strokes(FillMark::Dot, {0, 0, 10, 10}), Strokes{});
  EXPECT_EQ(strokes(FillMark::Line, {2, 4, 12, 8}), (Strokes{{{2, 6}, {12, 6}}}));
  auto cross = strokes(FillMark::Cross, {0, 0, 100, 50});
  // The ends lie at 18% and 82% of each side: 9 and 41 on the height of 50.
  EXPECT_EQ(cross, (Strokes{{{18, 9}, {82, 41}}, {{18, 41}, {82, 9}}}));
  auto check = strokes(FillMark::Check, {0, 0, 100, 100});
  // These two checks must stop the test on failure, since the indexing below would run past the
  // end.
  ASSERT_EQ(check.size(), 1u);
  ASSERT_EQ(check[0].size(), 3u);
  EXPECT_NEAR(check[0][2][0], 88, 1e-9);
  EXPECT_NEAR(check[0][2][1], 85, 1e-9);

  using R = std::array<double, 4>;
  // A line's box is 36 by 4, centred on (100, 100); a quarter turn swaps the two sides.
  const R across{82, 98, 118, 102};
  const R upright{98, 82, 102, 118};
  struct Case {
    FillMark mark;
    int rotation;
    R rect;
  };
  // Angles count modulo a full turn, so -90 and 450 both stand upright. 45 is no quarter turn and
  // is treated like 0.
  const Case cases[] = {
      {FillMark::Line, 0, across},
      {FillMark::Line, 90, upright},
      {FillMark::Line, -90, upright},
      {FillMark::Line, 450, upright},
      {FillMark::Line, 180, across},
      {FillMark::Line, 45, across},
      {FillMark::Check, 90, {94, 94, 106, 106}},
      {FillMark::Dot, 0, {94, 94, 106, 106}},
  };
  for (const auto& c : cases) EXPECT_EQ(rect_at(c.mark, {100, 100}, c.rotation), c.rect) << c.rotation;
}

}  // namespace

}  // namespace QUARN_TEST_FILE
