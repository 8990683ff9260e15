// The Prepare Form tool's logic: choosing the tool, radio groups, the
// selection and the marquee, deleting, aligning, distributing and sizing,
// and the rectangle of a widget being moved or resized.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"

namespace QUARN_TEST_FILE {

namespace prepare = quarn_desktop::tools::prepare;
namespace edit = quarn_engine::edit;
using prepare::Arrange;
using prepare::FieldTool;
using prepare::FieldWidget;

namespace {

// Each rectangle becomes one widget, in order, so widget index i in a FieldWidget stands for
// rects[i]. Every widget starts on page 0; a test that needs another page or an on_state sets it
// afterwards.
quarn_forms::Field field(std::string name, std::vector<std::array<double, 4>> rects,
                         quarn_forms::FieldKind kind = quarn_forms::FieldKind::Text) {
  quarn_forms::Field f;
  f.name = std::move(name);
  f.kind = kind;
  for (const auto& r : rects) {
    quarn_forms::Widget w;
    w.page = 0;
    w.rect = r;
    f.widgets.push_back(w);
  }
  return f;
}

// The widget rectangles a batch of field-properties edits sets, in order.
std::vector<std::pair<std::string, std::array<double, 4>>> rects_set(const edit::Edit& e, std::string_view label) {
  std::vector<std::pair<std::string, std::array<double, 4>>> out;
  // Failures here are recorded with EXPECT and an early return, because gtest's ASSERT macros
  // cannot be used in a function that returns a value. An edit that is not a batch therefore gives
  // an empty list, which also fails the caller's comparison.
  const auto* batch = std::get_if<edit::Batch>(&e.value);
  EXPECT_TRUE(batch);
  if (!batch) return out;
  EXPECT_EQ(batch->label, label);
  for (const edit::Edit& inner : batch->edits) {
    const auto* set = std::get_if<edit::SetFieldProps>(&inner.value);
    // A wrong kind of edit, or one without a rectangle, is reported and then skipped, so that the
    // lines below never dereference a null pointer or an empty optional.
    EXPECT_TRUE(set && set->props.rect);
    if (!set || !set->props.rect) continue;
    // Only the rectangle changes.
    quarn_forms::author::FieldProps only;
    // Comparing the whole property set with one that holds just the rectangle catches an edit that
    // also writes some other property.
    only.rect = set->props.rect;
    EXPECT_EQ(set->props, only);
    out.emplace_back(set->name, set->props.rect->corners);
  }
  return out;
}

}  // namespace

// The command and the name of each tool must lead back to the same tool, so two tools sharing a
// string would fail here.
TEST(PrepareTool, CommandsNamesAndSizes) {
  for (FieldTool tool : prepare::kFieldTools) {
    EXPECT_EQ(prepare::from_command(prepare::command_of(tool)), tool);
    EXPECT_EQ(prepare::from_name(prepare::name_of(tool)), tool);
  }
  // Matching is exact: a change of case, a trailing space, a bare prefix and the empty string each
  // give no tool.
  for (const char* near : {"Form.add.text", "form.add.text ", "form.add.Checkbox", "form.add", ""})
    EXPECT_EQ(prepare::from_command(near), std::nullopt) << near;
  EXPECT_EQ(prepare::default_size(FieldTool::Signature), (std::array<double, 2>{180, 36}));
  EXPECT_EQ(prepare::default_size(FieldTool::List), (std::array<double, 2>{144, 54}));
  // TextTable yields no new field, so callers of new_field must check the optional before they use
  // it.
  EXPECT_EQ(prepare::new_field(FieldTool::TextTable, nullptr), std::nullopt);
  EXPECT_TRUE(std::holds_alternative<quarn_forms::author::NewField::Signature>(
      prepare::new_field(FieldTool::Signature, nullptr)->kind));
}

TEST(PrepareTool, ARadioButtonJoinsTheSelectedGroupWithTheFirstFreeChoice) {
  // With Choice1 and Choice3 taken, the first gap is Choice2. Numbering by widget count would give
  // Choice3 for the third button and clash with the existing one.
  quarn_forms::Field group = field("Group1", {{0, 0, 14, 14}, {20, 0, 34, 14}}, quarn_forms::FieldKind::Radio);
  group.widgets[0].on_state = "Choice1";
  group.widgets[1].on_state = "Choice3";
  const auto joined = std::get<quarn_forms::author::NewField::Radio>(prepare::new_field(FieldTool::Radio, &group)->kind);
  EXPECT_EQ(joined.export_value, "Choice2");
  EXPECT_EQ(joined.group, "Group1");
  const quarn_forms::Field text = field("Text1", {{0, 0, 10, 10}});
  // A primary that is not a radio group and no primary at all behave alike: the button stands
  // alone, starts again at Choice1 and names no group. The cast gives both list entries one type,
  // without which the braced list could not be deduced.
  for (const quarn_forms::Field* primary : {&text, static_cast<const quarn_forms::Field*>(nullptr)}) {
    const auto alone = std::get<quarn_forms::author::NewField::Radio>(prepare::new_field(FieldTool::Radio, primary)->kind);
    EXPECT_EQ(alone.export_value, "Choice1");
    EXPECT_EQ(alone.group, std::nullopt);
  }
}

// The steps build on one another: each select works on the selection left by the line before, so
// reordering them changes the expected values.
TEST(PrepareTool, SelectionToggleNamesAndSelectAll) {
  prepare::PrepareView v;
  const FieldWidget a{"A", 0}, b{"B", 0}, c{"C", 1}, a1{"A", 1};
  prepare::select(v, a, true);  // no primary: a plain selection
  EXPECT_EQ(v.primary, a);
  prepare::select(v, b, true);
  prepare::select(v, c, true);
  // A second widget of field A is a separate entry in the selection, yet names() lists A once:
  // four widgets, three names.
  prepare::select(v, a1, true);
  EXPECT_EQ(prepare::names(v), (std::vector<std::string>{"A", "B", "C"}));
  prepare::select(v, a1, true);  // toggled off again
  EXPECT_EQ(v.others, (std::vector<FieldWidget>{b, c}));
  prepare::select(v, a, true);  // the primary toggled: the first other takes its place
  EXPECT_EQ(v.primary, b);
  EXPECT_EQ(v.others, (std::vector<FieldWidget>{c}));
  // Without toggle the clicked widget replaces the whole selection, even though A had just been
  // toggled out and B and C were selected.
  prepare::select(v, a, false);
  EXPECT_EQ(v.primary, a);
  EXPECT_TRUE(v.others.empty());
  // Toggling the primary when there are no others leaves nothing to take its place, so the
  // selection ends up empty.
  prepare::select(v, a, true);
  EXPECT_EQ(v.primary, std::nullopt);

  std::vector<quarn_forms::Field> fields{field("X", {{0, 0, 1, 1}, {2, 0, 3, 1}}), field("Y", {{5, 5, 6, 6}})};
  // X's first widget moves to page 1, which leaves X's second widget and Y's on page 0. Selecting
  // all on page 0 must therefore start at widget index 1 of X, counted within the field and not
  // within the page.
  fields[0].widgets[0].page = 1;
  prepare::select_all(v, fields, 0);
  EXPECT_EQ(v.primary, (FieldWidget{"X", 1}));
  EXPECT_EQ(v.others, (std::vector<FieldWidget>{{"Y", 0}}));
  prepare::select_all(v, fields, 4);  // a page without widgets
  EXPECT_EQ(v.primary, std::nullopt);
  EXPECT_TRUE(v.others.empty());
}

TEST(PrepareTool, CancellingAMarqueeRestoresTheSelectionAndIgnoresTheDrag) {
  prepare::PrepareView v;
  v.primary = FieldWidget{"A", 0};
  v.others = {{"B", 2}};
  // The saved selection is one flat list. On restoring, its first entry becomes the primary and
  // the rest become the others, so the order in which it is saved matters.
  v.marquee_saved = std::vector<FieldWidget>{{"A", 0}, {"B", 2}};
  v.primary.reset();
  v.others = {{"C", 0}};  // what the marquee had gathered
  v.drag = {prepare::DragKind::Marquee};
  prepare::cancel_marquee(v);
  EXPECT_EQ(v.primary, (FieldWidget{"A", 0}));
  EXPECT_EQ(v.others, (std::vector<FieldWidget>{{"B", 2}}));
  EXPECT_EQ(v.marquee_saved, std::nullopt);
  EXPECT_EQ(v.drag.kind, prepare::DragKind::None);
  // The mouse button may still be down when the marquee is cancelled, so the rest of that press
  // has to be ignored or it would begin a new drag.
  EXPECT_TRUE(v.ignore_until_release);
  // An empty saved list differs from no saved list: it means nothing was selected before the
  // marquee, so cancelling must clear the A and B restored above.
  v.marquee_saved = std::vector<FieldWidget>{};
  prepare::cancel_marquee(v);
  EXPECT_EQ(v.primary, std::nullopt);
  EXPECT_TRUE(v.others.empty());
}

TEST(PrepareTool, DeletingGoesFromTheHighestWidgetDown) {
  prepare::PrepareView v;
  // With nothing selected there is no edit, rather than an empty batch.
  EXPECT_EQ(prepare::delete_selected(v), std::nullopt);
  v.primary = FieldWidget{"F", 0};
  // The selection holds four entries but three distinct widgets, hence "Delete 3 fields" in the
  // label.
  v.others = {{"F", 2}, {"F", 1}, {"F", 0}};  // a repeat counts once
  const auto e = prepare::delete_selected(v);
  ASSERT_TRUE(e);
  const auto& batch = std::get<edit::Batch>(e->value);
  EXPECT_EQ(batch.label, "Delete 3 fields");
  std::vector<std::size_t> order;
  for (const edit::Edit& inner : batch.edits) order.push_back(std::get<edit::DeleteWidget>(inner.value).widget);
  // Working from the highest index down means that removing one widget cannot shift the index of
  // another that is still to go.
  EXPECT_EQ(order, (std::vector<std::size_t>{2, 1, 0}));
  // The selection is cleared as the edit is made, because its indexes would no longer match the
  // fields once the edit is applied.
  EXPECT_EQ(v.primary, std::nullopt);
  EXPECT_TRUE(v.others.empty());

  v.primary = FieldWidget{"G", 4};
  const auto one = prepare::delete_selected(v);
  ASSERT_TRUE(one);
  // A single widget gives a bare DeleteWidget edit with no batch around it, so code reading the
  // result must handle both shapes.
  const auto* lone = std::get_if<edit::DeleteWidget>(&one->value);
  ASSERT_TRUE(lone);
  EXPECT_EQ(lone->name, "G");
  EXPECT_EQ(lone->widget, 4u);
}

TEST(PrepareTool, AligningMovesOnlyWhatDiffers) {
  const std::vector<quarn_forms::Field> fields{field("P", {{100, 10, 150, 30}}), field("Q", {{40, 50, 60, 70}}),
                                               field("R", {{100.0000001, 80, 130, 90}})};
  const std::optional<FieldWidget> primary = FieldWidget{"P", 0};
  // Each of the others tests a different outcome. Q is 20 wide and moves from 40 to P's left edge
  // at 100, giving 100 to 120. R is off by a ten-millionth, which counts as aligned, and "gone"
  // matches no field and is passed over.
  const std::vector<FieldWidget> others{{"Q", 0}, {"R", 0}, {"gone", 0}};
  const auto left = prepare::arrange(fields, primary, others, Arrange::AlignLeft);
  ASSERT_TRUE(left);
  EXPECT_EQ(rects_set(*left, "Align fields"),
            (std::vector<std::pair<std::string, std::array<double, 4>>>{{"Q", {100, 50, 120, 70}}}));
  // When nothing would move, the result is no edit at all, which keeps an empty step out of the
  // batch.
  EXPECT_EQ(prepare::arrange(fields, primary, {{{"R", 0}}}, Arrange::AlignLeft), std::nullopt);
  struct Case {
    Arrange mode;
    std::string_view label;
    std::array<double, 4> q;
  };
  // P spans 100 to 150 by 10 to 30 and Q is 20 by 20. Aligning right puts Q at 150 - 20 = 130;
  // centring on P's middle, 125, gives 115 to 135. P and Q are equally high, so top, bottom and
  // vertical centre share one answer. Matching the width keeps Q's left edge at 40 and moves its
  // right edge to 90.
  for (const Case& c : {Case{Arrange::AlignRight, "Align fields", {130, 50, 150, 70}},
                        Case{Arrange::AlignTop, "Align fields", {40, 10, 60, 30}},
                        Case{Arrange::AlignBottom, "Align fields", {40, 10, 60, 30}},
                        Case{Arrange::CentreHorizontally, "Align fields", {115, 50, 135, 70}},
                        Case{Arrange::CentreVertically, "Align fields", {40, 10, 60, 30}},
                        Case{Arrange::SameWidth, "Match field sizes", {40, 50, 90, 70}},
                        Case{Arrange::SameHeight, "Match field sizes", {40, 50, 60, 70}},
                        Case{Arrange::SameSize, "Match field sizes", {40, 50, 90, 70}}}) {
    const auto e = prepare::arrange(fields, primary, {{{"Q", 0}}}, c.mode);
    if (c.mode == Arrange::SameHeight) {  // already 20 high
      EXPECT_EQ(e, std::nullopt);
      continue;
    }
    ASSERT_TRUE(e) << static_cast<int>(c.mode);
    EXPECT_EQ(rects_set(*e, c.label), (std::vector<std::pair<std::string, std::array<double, 4>>>{{"Q", c.q}}))
        << static_cast<int>(c.mode);
  }
  EXPECT_EQ(prepare::arrange(fields, primary, {}, Arrange::SameSize), std::nullopt);
  // P has no widget 3, so there is nothing to align to and no edit results, although the others do
  // exist.
  EXPECT_EQ(prepare::arrange(fields, FieldWidget{"P", 3}, others, Arrange::AlignLeft), std::nullopt);
}

TEST(PrepareTool, DistributingSpreadsTheGapsEvenly) {
  // Widths 10, 20 and 30 between 0 and 100; the primary is the middle one.
  const std::vector<quarn_forms::Field> fields{field("A", {{0, 0, 10, 10}}), field("B", {{12, 25, 32, 35}}),
                                               field("C", {{70, 40, 100, 50}})};
  const std::optional<FieldWidget> primary = FieldWidget{"B", 0};
  // Two widgets have no gap between neighbours to even out, so distributing them gives no edit.
  EXPECT_EQ(prepare::arrange(fields, primary, {{{"A", 0}}}, Arrange::DistributeHorizontally), std::nullopt);
  // The others are passed as C then A to show that position on the page sets the order, not the
  // order of selection or which one is primary.
  const auto across = prepare::arrange(fields, primary, {{{"C", 0}, {"A", 0}}}, Arrange::DistributeHorizontally);
  ASSERT_TRUE(across);
  // The widths add up to 60 of the 100 available, which leaves two gaps of 20. B starts at 10 + 20
  // = 30. The outer two stay where they are and so do not appear in the batch.
  EXPECT_EQ(rects_set(*across, "Distribute fields"),
            (std::vector<std::pair<std::string, std::array<double, 4>>>{{"B", {30, 25, 50, 35}}}));
  // Vertically: top edges from the highest down, heights 10 each over 0 to 50.
  const auto down = prepare::arrange(fields, FieldWidget{"A", 0}, {{{"B", 0}, {"C", 0}}}, Arrange::DistributeVertically);
  ASSERT_TRUE(down);
  // Three heights of 10 within 50 leave two gaps of 10, so B moves from 25 to 20. Its horizontal
  // position is untouched.
  EXPECT_EQ(rects_set(*down, "Distribute fields"),
            (std::vector<std::pair<std::string, std::array<double, 4>>>{{"B", {12, 20, 32, 30}}}));
}

TEST(PrepareTool, DraggedRectangles) {
  using prepare::Drag;
  using prepare::DragKind;
  const prepare::ScreenRect r{100, 100, 200, 150};
  EXPECT_EQ(prepare::dragged(r, Drag{DragKind::Marquee}, 5, 5, false), r);
  // The last argument, which keeps the aspect in a resize, has no effect on a move: both corners
  // shift by 5 and -3.
  EXPECT_EQ(prepare::dragged(r, Drag{DragKind::Move}, 5, -3, true), (prepare::ScreenRect{105, 97, 205, 147}));
  // A plain resize past the opposite edge turns over, with no minimum.
  EXPECT_EQ(prepare::dragged(r, Drag{DragKind::Resize, true, true}, 150, 10, false),
            (prepare::ScreenRect{200, 110, 250, 150}));
  // Keeping the aspect of 2: the larger ask wins, anchored at the far corner.
  EXPECT_EQ(prepare::dragged(r, Drag{DragKind::Resize, false, false}, 20, 30, true),
            (prepare::ScreenRect{100, 100, 260, 180}));
  // This drag would leave 0.1 by 0.1. With the aspect kept there is a minimum: the result is 8 by
  // 4, still 2 to 1, and the corner at 200, 150 stays put.
  const prepare::ScreenRect tiny = prepare::dragged(r, Drag{DragKind::Resize, true, true}, 99.9f, 49.9f, true);
  EXPECT_EQ(tiny, (prepare::ScreenRect{192, 146, 200, 150}));
  // A flat start rectangle resizes freely.
  EXPECT_EQ(prepare::dragged({0, 0, 10, 0}, Drag{DragKind::Resize, false, false}, 1, 2, true),
            (prepare::ScreenRect{0, 0, 11, 2}));
}

// The tags follow the page's scale on screen: its shown width (its height
// while the view is turned) against its width in points as it shows.
TEST(PrepareTool, TagSizeFollowsTheZoom) {
  namespace xform = quarn_desktop::canvas::xform;
  xform::PageInfo letter;
  letter.bbox = {0, 0, 612, 792};
  letter.size = {612, 792};
  // The box stays 612 by 792 while the size is swapped, so the zoom has to be measured against the
  // size as shown, not against the box.
  xform::PageInfo turned = letter;  // a page of its own turned by 90
  turned.rotation = 90;
  turned.size = {792, 612};
  // The page is placed at an offset of 10, 20 so that a size wrongly taken from the position,
  // rather than the extent, would show.
  auto at = [](float width, float height, const xform::PageInfo& page, std::uint16_t view) {
    return xform::PageXform::of(weft_ui::tk::Rect::from_min_size({10, 20}, {width, height}), page, view);
  };
  struct Case {
    xform::PageXform xf;
    float size;
  } cases[] = {
      {at(612, 792, letter, 0), 9.0f},          // zoom 1
      {at(918, 1188, letter, 0), 13.0f},        // zoom 1.5 caps at 13
      {at(153, 198, letter, 0), 7.0f},          // zoom 0.25: the floor
      {at(1020, 1320, letter, 0), 13.0f},
      {at(792, 612, turned, 0), 9.0f},          // its own turn: zoom 1
      {at(792, 612, letter, 90), 9.0f},         // the view's turn: zoom 1
      {at(612 * 1.2f, 792 * 1.2f, letter, 0), 9.0f * 1.2f},
  };
  // The size is 9 times the zoom, held between 7 and 13. A width of 918 over 612 is 1.5, and 13.5
  // is cut to 13; 153 over 612 is 0.25, and 2.25 is raised to 7; a zoom of 1.2 gives 10.8
  // unchanged.
  for (const Case& c : cases)
    EXPECT_FLOAT_EQ(prepare::tag_font_size(c.xf), c.size) << c.xf.screen.width() << " " << c.xf.rotation;
}

TEST(PrepareTool, TheSelectionFollowsTheFields) {
  prepare::PrepareView v;
  std::vector<quarn_forms::Field> fields{field("A", {{0, 0, 1, 1}}), field("B", {{0, 0, 1, 1}, {2, 2, 3, 3}})};
  v.primary = FieldWidget{"B", 1};
  // Of these, A's widget 0 exists. A has no widget 3 and there is no field named "gone", so both
  // of those must be dropped.
  v.others = {{"A", 0}, {"A", 3}, {"gone", 0}};
  prepare::keep_in_step(v, fields);
  EXPECT_EQ(v.others, (std::vector<FieldWidget>{{"A", 0}}));
  EXPECT_EQ(v.primary, (FieldWidget{"B", 1}));
  // A new field: its first widget becomes the primary.
  v.pending_count = 1;
  // There are two fields against a pending count of 1, so one was added at the end. That is B, and
  // its widget 0 replaces widget 1 as primary.
  prepare::keep_in_step(v, fields);
  EXPECT_EQ(v.primary, (FieldWidget{"B", 0}));
  // The count is used up by the step that acts on it; if it stayed, each later call would move the
  // selection again.
  EXPECT_EQ(v.pending_count, std::nullopt);
  // A radio button that joined the primary's group: its newest widget.
  v.pending_count = 2;
  // The number of fields still equals the pending count, so no field was added and the newest
  // widget is the last one of the primary's own field, index 1 of B.
  prepare::keep_in_step(v, fields);
  EXPECT_EQ(v.primary, (FieldWidget{"B", 1}));
  // The primary's field gone: nothing stays primary.
  fields.pop_back();
  // A is still in the list but is not promoted: a primary that has vanished leaves the selection
  // without one.
  prepare::keep_in_step(v, fields);
  EXPECT_EQ(v.primary, std::nullopt);
}

}  // namespace QUARN_TEST_FILE
