// From points to comments: which drawings make a shape, the deletion of a
// selection as one step, and the drawings remembered until their page is
// rendered again.

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "../../../weft-libs/crates/ui/tests/harness.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/tools/comments/context_menu.hpp"
#include "quarn_desktop/tools/comments/geometry.hpp"
#include "quarn_desktop/tools/comments/input.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/testing.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"

namespace QUARN_TEST_FILE {
namespace {

namespace cm = quarn_desktop::tools::comments;
namespace edit = quarn_engine::edit;
using cm::CommentTool;
using P = cm::state::UserPoint;
namespace shapes = quarn_annot::types::shapes;

// Boxes need both sides and lines a length that reach the minimum: the rows accept exactly 2 and
// refuse 1.9. The diagonal line is 1.3435 times the square root of 2, about 1.9 long, so its true
// length counts and not its extent in x or y. Polygon and Cloud need three points, PolyLine two,
// and Ink is content with one.
TEST(CommentShapes, SmallDrawingsMakeNothing) {
  const struct {
    CommentTool tool;
    std::vector<P> points;
    bool shape;
  } cases[] = {
      {CommentTool::Rectangle, {{10, 10}, {11.5, 20}}, false},
      {CommentTool::Rectangle, {{10, 10}, {12, 12}}, true},
      {CommentTool::Oval, {{10, 10}, {30, 11}}, false},
      {CommentTool::Line, {{0, 0}, {1.9, 0}}, false},
      {CommentTool::Line, {{0, 0}, {1.3435, 1.3435}}, false},
      {CommentTool::Arrow, {{0, 0}, {0, 2}}, true},
      {CommentTool::Polygon, {{0, 0}, {10, 0}}, false},
      {CommentTool::Cloud, {{0, 0}, {10, 0}, {10, 10}}, true},
      {CommentTool::PolyLine, {{0, 0}, {10, 0}}, true},
      {CommentTool::PolyLine, {{0, 0}}, false},
      {CommentTool::Ink, {{5, 5}}, true},
      {CommentTool::Note, {{5, 5}}, false},
      {CommentTool::Rectangle, {}, false},
  };
  for (const auto& c : cases)
    EXPECT_EQ(cm::paint::drawn_shape(c.tool, c.points).has_value(), c.shape)
        << cm::debug_name(c.tool) << " with " << c.points.size() << " points";

  // The rectangle is spanned by the first and last points, whatever their order.
  const auto sq = cm::paint::drawn_shape(CommentTool::Rectangle, std::vector<P>{{40, 10}, {30, 50}, {10, 30}});
  ASSERT_TRUE(sq);
  const auto* square = std::get_if<shapes::Square>(&sq->value);
  ASSERT_NE(square, nullptr);
  // The first point (40, 10) and the last (10, 30) are sorted into left, bottom, right and top.
  // The middle point does not count: its y of 50 would otherwise have raised the top above 30.
  EXPECT_EQ(square->rect, (quarn_geom::Rect{10, 10, 40, 30}));
  const auto arrow = cm::paint::drawn_shape(CommentTool::Arrow, std::vector<P>{{0, 0}, {5, 5}});
  EXPECT_EQ(std::get<shapes::Line>(arrow->value).end, quarn_annot::types::LineEnding::OpenArrow);
  const auto cloud = cm::paint::drawn_shape(CommentTool::Cloud, std::vector<P>{{0, 0}, {9, 0}, {9, 9}});
  EXPECT_TRUE(std::get<shapes::Polygon>(cloud->value).cloud);
  const auto dot = cm::paint::drawn_shape(CommentTool::Ink, std::vector<P>{{5, 5}});
  // A single press without movement is kept as one stroke of one point, so a dot can be drawn.
  ASSERT_EQ(std::get<shapes::Pencil>(dot->value).strokes.size(), 1u);
  EXPECT_EQ(std::get<shapes::Pencil>(dot->value).strokes[0].size(), 1u);
}

TEST(CommentShapes, NewCommentsTakeTheToolsStyleOrTheYellowDefault) {
  const auto shape = *cm::paint::drawn_shape(CommentTool::Ink, std::vector<P>{{1, 1}, {5, 5}});
  // With no preferences to read, the style falls back to yellow at full opacity and a width of 1,
  // whichever style the tool would have had.
  const edit::Edit bare = cm::paint::new_comment(3, nullptr, CommentTool::Ink, shape);
  const auto& a = std::get<edit::AddComment>(bare.value).annotation;
  EXPECT_EQ(a.page, 3u);
  EXPECT_EQ(a.style.color, (quarn_annot::types::Colour{1.0, 0.82, 0.0}));
  EXPECT_EQ(a.style.opacity, 1);
  EXPECT_EQ(a.style.width, 1);
  EXPECT_EQ(bare.label().text, "Add drawing");

  // A new comment carries its tool's default numbers exactly as written
  // (0.89, not the nearest single-precision value).
  const auto prefs = quarn_desktop::prefs::Preferences::defaults(quarn_desktop::prefs::Unit::Millimetres);
  const struct {
    CommentTool tool;
    quarn_annot::types::Colour color;
    double opacity, width;
  } defaults[] = {
      {CommentTool::Rectangle, {0.89, 0.13, 0.13}, 1.0, 2.0},
      {CommentTool::Ink, {0.0, 0.4, 0.87}, 1.0, 2.0},
      {CommentTool::FreehandHighlight, {1.0, 0.94, 0.0}, 0.35, 14.0},
      {CommentTool::Squiggly, {0.18, 0.62, 0.36}, 1.0, 1.0},
  };
  for (const auto& d : defaults) {
    // The same Ink shape serves all the rows, because the style is looked up by the tool passed in
    // and not by the shape. FreehandHighlight thus gets opacity 0.35 and width 14 on a pencil
    // shape.
    const edit::Edit e = cm::paint::new_comment(0, &prefs, d.tool, shape);
    const auto& style = std::get<edit::AddComment>(e.value).annotation.style;
    EXPECT_EQ(style.color, d.color) << cm::debug_name(d.tool);
    EXPECT_EQ(style.opacity, d.opacity) << cm::debug_name(d.tool);
    EXPECT_EQ(style.width, d.width) << cm::debug_name(d.tool);
  }
}

// Until the page shows a queued move, the selection is drawn where the move
// puts it, also when the comment moves with others in one batch.
TEST(CommentSelection, AQueuedMoveIsFoundAloneOrInABatch) {
  // The key is page 2, index 5. In the batch the first step moves index 1 of that page, so the
  // search has to go on to the second step to find the offset (7, 7).
  const cm::state::CommentKey key{2, 5};
  const edit::Edit alone(edit::MoveComment{{2, 5}, {3, 4}});
  const edit::Edit batch(edit::Batch{"Move comments", {edit::Edit(edit::MoveComment{{2, 1}, {7, 7}}),
                                                       edit::Edit(edit::MoveComment{{2, 5}, {7, 7}})}});
  // The index matches but the page does not, which must not be enough; the last check below turns
  // it round with the right page and index 4.
  const edit::Edit other(edit::Batch{"Move comments", {edit::Edit(edit::MoveComment{{1, 5}, {7, 7}})}});
  const auto a = cm::paint::queued_move(alone, key);
  ASSERT_TRUE(a);
  EXPECT_EQ(a->x, 3);
  EXPECT_EQ(a->y, 4);
  const auto b = cm::paint::queued_move(batch, key);
  ASSERT_TRUE(b);
  EXPECT_EQ(b->x, 7);
  EXPECT_FALSE(cm::paint::queued_move(other, key));
  EXPECT_FALSE(cm::paint::queued_move(edit::Edit(edit::MoveComment{{2, 4}, {1, 1}}), key));
}

TEST(CommentSelection, DeletingTheSelectionDeletesEachOnceFromTheLastPlaceByIdentity) {
  // Records as the summary has them: (0, 2) and (1, 0) have objects, (0, 5)
  // was written straight into the page's list.
  std::vector<cm::state::Annotation> records(4);
  records[0] = {.page = 0, .index = 2};
  records[0].object = quarn_cos::object::ObjRef{12, 0};
  records[1] = {.page = 0, .index = 5};
  // Without an object number the fingerprint is what identifies the comment, so the deletion has
  // to carry it along.
  records[1].fingerprint = 99;
  records[2] = {.page = 1, .index = 0};
  records[2].object = quarn_cos::object::ObjRef{30, 0};
  // Not part of the first selection; it is used at the end for the deletion of a single comment.
  records[3] = {.page = 0, .index = 3};
  records[3].object = quarn_cos::object::ObjRef{13, 0};

  cm::state::CommentView view;
  for (const cm::state::CommentKey& k : {cm::state::CommentKey{0, 2}, {0, 5}, {1, 0}, {0, 5}}) view.also_selected.push_back(k);
  // Copied before the erase below, which removes the element that front() refers to. (0, 5) stays
  // in the list twice on purpose, and selection() returns it twice.
  view.selected = view.also_selected.front();
  view.also_selected.erase(view.also_selected.begin());
  EXPECT_EQ(view.selection(), (std::vector<cm::state::CommentKey>{{0, 2}, {0, 5}, {1, 0}, {0, 5}}));
  const auto e = cm::input::delete_selected(view, records);
  ASSERT_TRUE(e);
  EXPECT_EQ(e->label().text, "Delete comments");
  const auto& batch = std::get<edit::Batch>(e->value);
  std::vector<cm::state::CommentKey> order;
  for (const auto& step : batch.edits) {
    const auto& t = std::get<edit::DeleteComment>(step.value).target;
    SCOPED_TRACE(std::to_string(t.page) + "," + std::to_string(t.index));
    order.emplace_back(t.page, t.index);
    // The place alone could name another comment by the time the edit is applied, so each target
    // also says which comment was meant, taken from the matching record.
    ASSERT_TRUE(t.identity);
    if (t.page == 0 && t.index == 5) {
      EXPECT_EQ(t.identity->object, std::nullopt);
      EXPECT_EQ(t.identity->fingerprint, 99u);
    } else {
      EXPECT_EQ(t.identity->object, (quarn_cos::object::ObjRef{t.page == 1 ? 30u : 12u, 0}));
    }
  }
  // Going from the highest place down keeps the remaining targets valid: deleting (0, 2) first
  // would move the comment at (0, 5) to another place before its turn. The repeated (0, 5) has
  // become one step, since a second one would hit whatever took its place.
  EXPECT_EQ(order, (std::vector<cm::state::CommentKey>{{1, 0}, {0, 5}, {0, 2}})) << "each once, last first";
  // delete_selected empties the selection while it builds the edit, not when the edit is applied,
  // so a repeated key press cannot ask for the same deletion twice.
  EXPECT_FALSE(view.selected);
  EXPECT_TRUE(view.also_selected.empty());
  EXPECT_FALSE(cm::input::delete_selected(view, records)) << "nothing selected, nothing to delete";

  // A selection with no record still names its place; the engine refuses
  // it if nothing is there.
  view.selected = cm::state::CommentKey{2, 7};
  const auto orphan = cm::input::delete_selected(view, records);
  ASSERT_TRUE(orphan);
  // One selected comment gives a plain DeleteComment instead of a Batch of one; std::get would
  // throw if it were wrapped.
  const auto& lost = std::get<edit::DeleteComment>(orphan->value).target;
  EXPECT_EQ(std::pair(lost.page, lost.index), (std::pair<std::size_t, std::size_t>{2, 7}));
  EXPECT_FALSE(lost.identity);
  view.selected = cm::state::CommentKey{0, 3};
  const auto one = cm::input::delete_selected(view, records);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->label().text, "Delete comment");
  EXPECT_EQ(std::get<edit::DeleteComment>(one->value).target.identity->object, (quarn_cos::object::ObjRef{13, 0}));
}

TEST(CommentRecent, DrawingsStayUntilTheirPageIsRenderedAgain) {
  cm::state::CommentView view;
  const std::vector<P> pts{{0, 0}, {10, 10}};
  // The arguments are the time in seconds, the page, the tool and the points. A tool that is not
  // remembered leaves the list untouched.
  view.settle(0, 0, CommentTool::Polygon, pts);
  EXPECT_TRUE(view.recent.empty()) << "only freehand and two-point drawings are remembered";
  // The times run from 1.0 to 2.6 in steps of 0.1. With room for 16 entries, the one at 1.0 has to
  // go and 1.1 becomes the oldest.
  for (int i = 0; i < 17; ++i) view.settle(1 + i * 0.1, 0, CommentTool::Ink, pts);
  ASSERT_EQ(view.recent.size(), 16u);
  EXPECT_DOUBLE_EQ(view.recent.front().time, 1.1) << "the 17th pushed out the oldest";
  // At time 25 the newest of the earlier drawings, from 2.6, is 22.4 seconds old, so adding this
  // one clears out all the others.
  view.settle(25, 1, CommentTool::Rectangle, pts);
  ASSERT_EQ(view.recent.size(), 1u) << "older than 20 seconds: dropped";
  view.settle(26, 2, CommentTool::Line, pts);
  // Entry 0 is the rectangle on page 1; the line on page 2 stays uncommitted. Rendering page 2
  // therefore removes nothing: one entry has the right page but is not committed, the other is
  // committed but on another page.
  view.recent[0].committed = true;
  view.page_rendered(2);
  EXPECT_EQ(view.recent.size(), 2u) << "page 2's drawing is not committed yet";
  view.page_rendered(1);
  ASSERT_EQ(view.recent.size(), 1u);
  EXPECT_EQ(view.recent[0].page, 2u);
}

TEST(CommentGeometry, DraggedBoxesFollowThePageAsShown) {
  namespace g = cm::geometry;
  // The page is shown at one screen unit per page unit, moved by (100, 50). Screen y 300 is page y
  // 542 and screen y 350 is page y 492, so the box is 50 high and its corner lies at screen y 350.
  const weft_ui::tk::Rect screen = weft_ui::tk::Rect::from_min_size({100, 50}, {612, 792});
  const auto there = g::drawn_box(screen, 612, 792, 0, {200, 300}, {300, 350});
  // The same drag from the other end has to give the same box, since the corner is chosen by page
  // coordinates and not by where the drag began.
  const auto back = g::drawn_box(screen, 612, 792, 0, {300, 350}, {200, 300});
  EXPECT_EQ(there.corner, back.corner);
  EXPECT_DOUBLE_EQ(there.width, 100);
  EXPECT_DOUBLE_EQ(there.height, 50);
  EXPECT_NEAR(there.corner.x, 200, 1e-3);
  EXPECT_NEAR(there.corner.y, 350, 1e-3) << "the corner with the smaller page y lies lower on screen";
  // On a page turned by 90 a drag across the screen changes the page's y.
  const weft_ui::tk::Rect turned = weft_ui::tk::Rect::from_min_size({100, 50}, {792, 612});
  // The screen size is swapped to 792 by 612 to match the turn. A drag of 100 to the right changes
  // only the page's y, so the box has height 100 and no width.
  const auto across = g::drawn_box(turned, 612, 792, 90, {200, 300}, {300, 300});
  EXPECT_NEAR(across.width, 0, 1e-3);
  EXPECT_NEAR(across.height, 100, 1e-2);

  // A drawn text box grows to its wrapped text when the page has room.
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  // The box is asked for at 200 by 10, too low for two lines of size 12. The expected height is 6
  // for the margins, 28.8 for the lines at 1.2 spacing and 2 more, 36.8 in all. The top stays at
  // 700 and the box grows downwards to 663.2.
  const auto r = g::drawn_text_box_rect(page, {100, 700}, 200, 10, "two\nlines", 12, 1);
  EXPECT_NEAR(r.x0, 100, 1e-3);
  EXPECT_NEAR(r.x1, 300, 1e-3);
  EXPECT_NEAR(r.y1, 700, 1e-3);
  EXPECT_NEAR(r.y1 - r.y0, (1 + 2) * 2 + 12 * 2 * 1.2 + 2, 1e-3);
}

TEST(CommentGestures, ResizeHandlesKeepTheirDirections) {
  for (int h = -1; h <= 1; ++h)
    for (int v = -1; v <= 1; ++v) {
      // The pair (0, 0), which pulls in no direction, is among the nine and must survive the round
      // trip as well.
      const cm::state::HandleDirs d{h, v};
      EXPECT_EQ(cm::state::handle_dirs(cm::state::resize_handle(d)), d) << h << "," << v;
    }
  // A number that belongs to no handle gives the default directions instead of failing.
  EXPECT_EQ(cm::state::handle_dirs(9), (cm::state::HandleDirs{}));
}

// Only a move, resize or reshape of one of the page's own comments holds
// the page's pointer for them.
TEST(CommentGestures, ShapingACommentBelongsToItsPage) {
  namespace gs = cm::state::gesture;
  const struct {
    std::optional<cm::state::Gesture> g;
    bool on_page_2;
  } rows[] = {
      {std::nullopt, false},
      {gs::Move{2, 0, {}}, true},
      {gs::Move{1, 0, {}}, false},
      {gs::Resize{false, 1.0f, 2, 0, {}, 0}, true},
      {gs::Resize{false, 1.0f, 3, 0, {}, 0}, false},
      {gs::Reshape{{}, 2, 0, 0}, true},
      {gs::Reshape{{}, 0, 0, 0}, false},
      {gs::Draw{{}, 2}, false},
      {gs::Paste{}, false},
  };
  // Page 2 is asked about in each row. The Draw row is on that page and still answers false,
  // because a drawing in progress is not yet a comment of the page.
  for (std::size_t i = 0; i < std::size(rows); ++i)
    EXPECT_EQ(cm::state::shapes_comment_on(rows[i].g, 2), rows[i].on_page_2) << i;
}

TEST(CommentGeometry, ResizingFollowsTheHandleAndKeepsTheAspectOnceShiftIsSeen) {
  namespace g = cm::geometry;
  using weft_ui::tk::Rect;
  using weft_ui::tk::Vec2;
  const Rect base = Rect::from_min_max({100, 100}, {200, 150});  // 2:1
  const struct {
    const char* what;
    // One value for x and one for y: -1 moves the left or top edge, 1 the right or bottom edge,
    // and 0 leaves that axis alone. That is why the right edge row ignores the 99 in its delta.
    g::Dirs dirs;
    Vec2 delta;
    bool shift;
    Rect want;
    bool keep;
  } cases[] = {
      {"right edge", {1, 0}, {30, 99}, false, Rect::from_min_max({100, 100}, {230, 150}), false},
      {"top edge", {0, -1}, {99, -20}, false, Rect::from_min_max({100, 80}, {200, 150}), false},
      {"lower right corner, free", {1, 1}, {10, 40}, false, Rect::from_min_max({100, 100}, {210, 190}), false},
      {"past the left edge mirrors", {1, 0}, {-150, 0}, false, Rect::from_min_max({50, 100}, {100, 150}), false},
      // The wider of the two asks wins and the height follows at 2:1.
      {"corner with shift", {1, 1}, {10, 40}, true, Rect::from_min_max({100, 100}, {280, 190}), true},
      {"upper left corner with shift", {-1, -1}, {-20, 0}, true, Rect::from_min_max({80, 90}, {200, 150}), true},
      // Never smaller than 4 units either way.
      {"shrunk to nothing", {1, 1}, {-500, -500}, true, Rect::from_min_max({100, 100}, {108, 104}), true},
  };
  for (const auto& c : cases) {
    // With shift, the drag by (10, 40) asks for 110 by 90. The height of 90 calls for a width of
    // 180 at 2:1, which beats 110, so the right edge ends at 280. For the upper left corner the
    // width of 120 wins, the height becomes 60 and the top moves to 90, while the lower right
    // corner stays put. Shrunk to nothing, the height stops at 4 and the width at 8.
    const g::Resized r = g::resized(base, c.dirs, c.delta, c.shift, false, 1);
    EXPECT_EQ(r.keep_aspect, c.keep) << c.what;
    EXPECT_NEAR(r.rect.min.x, c.want.min.x, 1e-3) << c.what;
    EXPECT_NEAR(r.rect.min.y, c.want.min.y, 1e-3) << c.what;
    EXPECT_NEAR(r.rect.max.x, c.want.max.x, 1e-3) << c.what;
    EXPECT_NEAR(r.rect.max.y, c.want.max.y, 1e-3) << c.what;
  }
  // A lock taken earlier holds after shift is let go.
  const g::Resized held = g::resized(base, {1, 1}, {10, 40}, false, true, 2);
  // Shift is false in this call and the lock argument true. The free corner in the table gave 110
  // by 90 for the same drag, so a ratio of 2 can only come from the lock.
  EXPECT_TRUE(held.keep_aspect);
  EXPECT_NEAR(held.rect.width() / held.rect.height(), 2.0, 1e-3);

  // Handles sit on the corners and edge middles; corners win where they meet.
  EXPECT_EQ(g::handle_at(base, {203, 152}), (g::Dirs{1, 1}));
  // The middle of the top edge is at (150, 100), 4 units away. The centre of the box, checked
  // next, is 25 units from the nearest handle and so belongs to none.
  EXPECT_EQ(g::handle_at(base, {150, 96}), (g::Dirs{0, -1}));
  EXPECT_EQ(g::handle_at(base, {150, 125}), std::nullopt);
  // The point lies exactly on the middle of the top edge, but the top left corner is only 2 units
  // away and comes first in the order.
  EXPECT_EQ(g::handle_at(Rect::from_min_max({0, 0}, {4, 4}), {2, 0}), (g::Dirs{-1, -1}));
  // Each reaches 7 units around; where they overlap, the first in the order
  // top-left, top, top-right, right, bottom-right, bottom, bottom-left, left.
  EXPECT_EQ(g::handle_at(base, {207, 150}), (g::Dirs{1, 1})) << "exactly 7 away";
  // The reach is a circle and not a square: 4.9 both ways is about 6.93 away and hits, while 5
  // both ways is about 7.07 and misses.
  EXPECT_EQ(g::handle_at(base, {204.9f, 154.9f}), (g::Dirs{1, 1})) << "a diagonal under 7";
  EXPECT_EQ(g::handle_at(base, {205, 155}), std::nullopt) << "a diagonal over 7";
  const Rect small = Rect::from_min_max({0, 0}, {10, 10});
  // At x 7 the top left corner is just within reach and wins. At x 8 it is out of reach, so the
  // top edge's middle at x 5 takes over, although the top right corner is nearer.
  EXPECT_EQ(g::handle_at(small, {7, 0}), (g::Dirs{-1, -1}));
  EXPECT_EQ(g::handle_at(small, {8, 0}), (g::Dirs{0, -1}));
  // The right edge's middle is 3 units away and the bottom right corner only 2, yet the earlier
  // one in the order wins. The same holds below for the bottom edge against the bottom left
  // corner.
  EXPECT_EQ(g::handle_at(small, {10, 8}), (g::Dirs{1, 0}));
  EXPECT_EQ(g::handle_at(small, {2, 10}), (g::Dirs{0, 1}));
}

TEST(CommentGeometry, PointsMoveAloneAndStraightenAgainstTheirNeighbour) {
  namespace g = cm::geometry;
  const std::vector<P> line{{0, 0}, {10, 10}, {20, 0}};
  // Without straightening, the point goes exactly where it is put and its neighbours do not move.
  EXPECT_EQ(g::reshaped(line, 1, {3, 30}, false), (std::vector<P>{{0, 0}, {3, 30}, {20, 0}}));
  // Nearer plumb takes the neighbour's x, else its y; the first point leans on the second.
  EXPECT_EQ(g::reshaped(line, 2, {2, 40}, true), (std::vector<P>{{0, 0}, {10, 10}, {10, 40}}));
  // The neighbour is (10, 10). The new point is 1 away from it in x and 20 in y, so it is nearer
  // plumb and takes the neighbour's x of 10.
  EXPECT_EQ(g::reshaped(line, 0, {9, 30}, true), (std::vector<P>{{10, 30}, {10, 10}, {20, 0}}));
  // Both distances are 7 here, and a tie counts as level: the point keeps its own x and takes the
  // neighbour's y.
  EXPECT_EQ(g::reshaped(line, 0, {3, 3}, true).front(), (P{3, 10}));
  // A lone point has no neighbour to lean on, so the request to straighten has no effect.
  EXPECT_EQ(g::reshaped(std::vector<P>{{1, 1}}, 0, {5, 7}, true), (std::vector<P>{{5, 7}}));
  // An index past the end returns the points unchanged instead of reading beyond them.
  EXPECT_EQ(g::reshaped(line, 3, {9, 9}, false), line);

  const std::vector<weft_ui::tk::Vec2> screen{{0, 0}, {50, 0}};
  // The second point is at x 50, so 57 is exactly 7 away and still counts, while 57.5 does not.
  EXPECT_EQ(g::point_handle(screen, {57, 0}), std::optional<std::size_t>(1));
  EXPECT_EQ(g::point_handle(screen, {57.5f, 0}), std::nullopt);

  quarn_render::inspect::model::Annotation a;
  // The points are shared by all the rows, so only the subtype, the intent and the lock can make
  // the difference.
  a.points = {{0, 0}, {1, 1}};
  const struct {
    const char* subtype;
    std::optional<std::string> intent;
    bool locked;
    bool resizable;
    bool reshapable;
  } kinds[] = {
      {"Ink", std::nullopt, false, true, false},         {"Stamp", std::nullopt, false, true, false},
      {"FreeText", std::nullopt, false, true, false},    {"FreeText", "FreeTextCallout", false, false, false},
      {"Highlight", std::nullopt, false, false, false},  {"Line", std::nullopt, false, false, true},
      {"Line", "LineDimension", false, false, false},    {"PolyLine", std::nullopt, true, false, false},
      {"Polygon", "PolygonCloud", false, false, true},
  };
  // No kind may be both resized as a box and reshaped by its points, as the two would compete for
  // the same drag. An intent can rule out both, as for callouts and dimension lines, but a cloud
  // polygon can still be reshaped. A lock also rules out both.
  for (const auto& k : kinds) {
    a.subtype = k.subtype;
    a.intent = k.intent;
    a.locked = k.locked;
    EXPECT_EQ(g::resizable(a), k.resizable) << k.subtype;
    EXPECT_EQ(g::reshapable(a), k.reshapable) << k.subtype << " " << k.intent.value_or("");
  }
}

// Two 200 by 100 pages at zoom 1, the second drawn below the first: user
// (x, y) of page p is screen (x, 100 - y + 110 p).
struct TwoPages {
  quarn_render::inspect::DocInfo info;
  std::vector<quarn_desktop::canvas::xform::PageXform> xf;
  weft_ui::tk::Context ctx;
  quarn_desktop::canvas::DocView view;
  TwoPages() {
    quarn_render::inspect::model::PageInfo p;
    p.bbox = {0, 0, 200, 100};
    p.size = {200, 100};
    info.pages = {p, p};
    // The second page starts at 110, which leaves a gap of 10 below the first page's height of
    // 100.
    for (float top : {0.0f, 110.0f})
      xf.push_back(quarn_desktop::canvas::xform::PageXform::of(
          weft_ui::tk::Rect::from_min_size({0, top}, {200, 100}), p, 0));
    view = quarn_desktop::canvas::DocView::create({1}, info.pages, {});
  }
  // Adds a record to page 0 of the summary only, with no document behind it. The index is chosen
  // by the test and need not match the position in the list.
  void ink(std::size_t index, std::array<float, 4> rect, bool locked = false) {
    quarn_render::inspect::model::Annotation a;
    a.page = 0;
    a.index = index;
    a.subtype = "Ink";
    a.rect = rect;
    a.locked = locked;
    info.annotations.push_back(a);
  }
};

TEST(CommentGestures, CompleteFinishesTheFigureOnItsPageWhicheverPageIsReadFirst) {
  TwoPages t;
  // The figure lives on page 1 while page 0 is handled first below, which is the order in which a
  // request could get lost.
  t.view.comments.gesture = cm::state::gesture::Draw{{{10, 10}, {60, 40}}, 1, CommentTool::PolyLine};
  t.view.comments.finish_request = true;  // the context menu's "Complete"
  const cm::state::PageCx first{0, t.xf[0], t.info}, second{1, t.xf[1], t.info};
  // There is no pointer response in either context, so finish_request is the only thing that can
  // end the figure.
  const cm::input::Gestures on_first{t.xf[0].screen, t.ctx, nullptr, first};
  const cm::input::Gestures on_second{t.xf[1].screen, t.ctx, nullptr, second};

  EXPECT_TRUE(on_first.click_points(t.view, CommentTool::PolyLine, true));
  EXPECT_TRUE(t.view.comments.finish_request) << "the page above has no figure of its own to finish";
  EXPECT_TRUE(t.view.comments.gesture);
  // The page that owns the figure turns it into an edit and clears both the gesture and the
  // request, so the figure cannot be added a second time.
  EXPECT_TRUE(on_second.click_points(t.view, CommentTool::PolyLine, true));
  EXPECT_FALSE(t.view.comments.gesture);
  EXPECT_FALSE(t.view.comments.finish_request);
  ASSERT_TRUE(t.view.requests.pending_edit);
  EXPECT_EQ(t.view.requests.pending_edit->label().text, "Add connected lines");
  EXPECT_EQ(std::get<edit::AddComment>(t.view.requests.pending_edit->value).annotation.page, 1u);

  // Without a figure anywhere the request is dropped.
  t.view.comments.finish_request = true;
  // With no gesture left, even a page that has nothing to finish clears the request; otherwise it
  // would end the next figure as soon as that was begun.
  on_first.click_points(t.view, CommentTool::PolyLine, true);
  EXPECT_FALSE(t.view.comments.finish_request);
}

TEST(CommentGestures, AnEraserStrokeErasesTheUnlockedDrawingsItCrossesLastFirst) {
  TwoPages t;
  t.ink(2, {10, 10, 40, 40});
  t.ink(5, {30, 30, 80, 80});
  t.ink(7, {20, 20, 50, 50}, true);  // locked
  t.ink(9, {150, 10, 190, 30});      // away from the stroke
  // The stroke runs diagonally from (20, 20) to (60, 60) in page coordinates. It passes through
  // the rectangles of drawings 2, 5 and 7, while drawing 9 begins 90 units further right.
  t.view.comments.gesture = cm::state::gesture::Draw{{{20, 20}, {60, 60}}, 0, CommentTool::Eraser};
  const cm::state::PageCx cx{0, t.xf[0], t.info};
  weft_ui::tk::Response stopped;
  // The end of the drag is what turns the collected stroke into an edit.
  stopped.drag_stopped = true;
  const cm::input::Gestures g{t.xf[0].screen, t.ctx, &stopped, cx};
  EXPECT_TRUE(g.draw_shape(t.view, CommentTool::Eraser, true));
  ASSERT_TRUE(t.view.requests.pending_edit);
  EXPECT_EQ(t.view.requests.pending_edit->label().text, "Erase");
  const auto& batch = std::get<edit::Batch>(t.view.requests.pending_edit->value);
  ASSERT_EQ(batch.edits.size(), 2u);
  std::vector<std::size_t> order;
  for (const edit::Edit& e : batch.edits) {
    const auto& erase = std::get<edit::EraseInk>(e.value);
    order.push_back(erase.target.index);
    EXPECT_DOUBLE_EQ(erase.width, 3) << "3 times the default eraser width of 1, at zoom 1";
    // Each step carries the whole stroke, not just the part that crosses its own drawing.
    EXPECT_EQ(erase.path.size(), 2u);
  }
  // The last drawing goes first, so that one which vanishes completely does not shift the index of
  // those still to be erased. The locked drawing 7 is crossed too, but is left out.
  EXPECT_EQ(order, (std::vector<std::size_t>{5, 2}));
}

TEST(CommentHover, TheDescriptionNamesTheAuthorOrTheKindAndShowsTheText) {
  using Annotation = quarn_render::inspect::model::Annotation;
  auto record = [](std::string subtype, std::optional<std::string> author, std::optional<std::string> contents) {
    Annotation a;
    a.page = 0;
    a.index = 4;
    a.subtype = std::move(subtype);
    a.author = std::move(author);
    a.contents = std::move(contents);
    a.rect = {10, 10, 50, 50};
    return a;
  };
  struct Case {
    Annotation a;
    bool hide_empty;
    std::optional<std::string> text;
  };
  Annotation reply = record("Text", "Ann", "Agreed");
  // A reply has no description of its own, even with an author and a text; the same goes for the
  // mark below, which has fill_sign set.
  reply.in_reply_to = quarn_render::inspect::model::AnnotKey{0, 1};
  Annotation mark = record("FreeText", "Ann", "x");
  mark.fill_sign = true;
  const Case cases[] = {
      {record("Text", std::nullopt, "Word"), false, "Text\nWord"},
      {record("Text", "Ann", ""), false, "Ann"},
      {record("Square", "Ann", "Check this"), false, "Ann\nCheck this"},
      {record("Highlight", "Ann", std::nullopt), false, "Ann"},
      {record("Highlight", "Ann", std::nullopt), true, std::nullopt},
      {record("Highlight", "Ann", ""), true, std::nullopt},
      {record("Highlight", "Ann", "Why?"), true, "Ann\nWhy?"},
      {record("Underline", "Ann", std::nullopt), true, "Ann"},
      {reply, false, std::nullopt},
      {mark, false, std::nullopt},
  };
  for (const Case& c : cases) {
    // The heading is the author, or the subtype if there is none, and the text follows on a new
    // line only when it is not empty. The flag hides a highlight whose text is missing or empty,
    // but not an underline without text.
    const auto d = cm::input::describe::text(c.hide_empty, c.a);
    // Stops the test on a mismatch, because the expected text is dereferenced below whenever a
    // description was found.
    ASSERT_EQ(d.has_value(), c.text.has_value()) << c.a.subtype;
    if (d) {
      EXPECT_EQ(d->first, 4u);
      EXPECT_EQ(d->second, *c.text);
    }
  }
}

TEST(CommentHover, OnlyTheCommentItselfIsHitNeverTheGapsOfAHighlight) {
  TwoPages t;
  quarn_render::inspect::model::Annotation h;
  h.page = 0;
  h.index = 0;
  h.subtype = "Highlight";
  h.rect = {10, 10, 90, 60};
  // Each quad gives the upper two corners of a line and then the lower two. The lines cover y 50
  // to 60 and y 10 to 20, while the rectangle above spans both and the gap between them.
  h.quads = {{10, 60, 90, 60, 10, 50, 90, 50}, {10, 20, 90, 20, 10, 10, 90, 10}};
  const cm::state::PageCx cx{0, t.xf[0], t.info};
  // Page 0 is 200 x 100 on screen from the top: user y 55 is screen y 45.
  EXPECT_TRUE(cm::input::describe::hits(cx, {50, 45}, h));
  // Screen y 65 is user y 35, inside the rectangle but in neither line. Screen y 38 in the next
  // check is user y 62, only 2 above the upper line, and misses as well.
  EXPECT_FALSE(cm::input::describe::hits(cx, {50, 65}, h)) << "between the two lines";
  EXPECT_FALSE(cm::input::describe::hits(cx, {50, 38}, h)) << "no slack around the comment";
  h.subtype = "Popup";
  EXPECT_FALSE(cm::input::describe::hits(cx, {50, 45}, h));
  // Each change is undone before the next, so that every miss has a single cause.
  h.subtype = "Highlight";
  h.page = 1;
  EXPECT_FALSE(cm::input::describe::hits(cx, {50, 45}, h)) << "a comment of another page";
  h.page = 0;
  // The last argument alone differs from the context above, and it is enough to make the same
  // point miss.
  const cm::state::PageCx hidden{0, t.xf[0], t.info, true};
  EXPECT_FALSE(cm::input::describe::hits(hidden, {50, 45}, h));
}

TEST(CommentMenu, TheCheckmarkFollowsTheLastReplyThatSpeaksOfIt) {
  using Annotation = quarn_render::inspect::model::Annotation;
  auto reply = [](std::size_t to, std::optional<std::string> state) {
    Annotation a;
    a.in_reply_to = {0, to};
    a.state = std::move(state);
    return a;
  };
  const struct {
    std::vector<Annotation> records;
    std::string_view want;
  } cases[] = {
      {{}, "Mark with checkmark"},
      {{reply(3, "Marked"), reply(3, "Unmarked")}, "Mark with checkmark"},
      {{reply(3, "Marked"), reply(3, "Accepted")}, "Remove checkmark"},
      {{reply(3, "Marked"), reply(4, "Unmarked"), reply(3, std::nullopt)}, "Remove checkmark"},
  };
  // Asked about the comment at page 0, index 3. "Accepted" says nothing about the checkmark, so
  // the earlier "Marked" still stands. In the last row the "Unmarked" is a reply to comment 4 and
  // the final reply has no state, so neither counts.
  for (const auto& c : cases) EXPECT_EQ(cm::menu::checkmark_item(c.records, 0, 3), c.want);

  cm::state::CommentView view;
  EXPECT_FALSE(cm::menu::comment_menu_applies(view));
  view.gesture = cm::state::gesture::Draw{{{1, 1}}, 0, CommentTool::Ink};
  EXPECT_FALSE(cm::menu::comment_menu_applies(view));
  // A figure built point by point can be completed from the menu, so the menu applies even with
  // nothing selected. An Ink drawing in progress gives it nothing to act on.
  view.gesture = cm::state::gesture::Draw{{{1, 1}}, 0, CommentTool::PolyLine};
  EXPECT_TRUE(cm::menu::comment_menu_applies(view));
  view.gesture.reset();
  view.selected = cm::state::CommentKey{0, 1};
  EXPECT_TRUE(cm::menu::comment_menu_applies(view));
  // The status items as the menu lists them; their numbers are the states'.
  EXPECT_EQ(static_cast<int>(cm::menu::kStatusItems[4]), 2);
}

// Where the menu's paste and sticky note go: a paste from a menu opened
// over empty page space lands at the clicked point, one from a menu with no
// point at the comment's first corner; a sticky note for a selection the
// summary lists no comment for opens its composer at the point, drops the
// composer open before and leaves the selection as it was.
TEST(CommentMenu, PastesAndStickyNotesGoWhereTheMenuWasOpened) {
  namespace tk = weft_ui::tk;
  using Annotation = quarn_render::inspect::model::Annotation;
  using quarn_desktop::canvas::PagePoint;
  using Key = cm::state::CommentKey;
  // The document is never loaded from a file: it gets an inline render pool, and the test hook
  // below puts the two comments straight into its summary.
  quarn_engine::document::Document doc(quarn_render::raster::pool::RenderPool::new_inline(nullptr, {}));
  Annotation note;
  note.page = 0;
  note.index = 2;
  note.subtype = "Text";
  note.rect = {300, 700, 350, 750};
  // Copied from the note, so the reply has the same rectangle and differs only in its index and in
  // pointing back to (0, 2).
  Annotation reply = note;
  reply.index = 3;
  reply.in_reply_to = {0, 2};
  quarn_engine::document::TestHook::info(doc).annotations = {note, reply};
  using Paste = std::optional<std::pair<std::size_t, P>>;
  const struct {
    const char* what;
    Key selected;
    std::optional<PagePoint> point;
    const char* item;
    Paste paste;
    bool sticky;  // a sticky-note composer at the point
  } cases[] = {
      {"paste at the clicked point",
       {0, 2},
       PagePoint{0, 100, 80},
       "Paste comments",
       Paste{{0, P{100, 80}}},
       false},
      {"paste without a point", {0, 2}, std::nullopt, "Paste comments", Paste{{0, P{300, 700}}}, false},
      {"sticky note for a reply",
       {0, 3},
       PagePoint{0, 100, 80},
       "Add a sticky note here",
       std::nullopt,
       true},
  };
  for (const auto& c : cases) {
    weft_ui::testing::Harness h;
    const tk::Id popup = tk::Id::from("comment-menu-test");
    // The popup has to be open before the first frame, since the menu is drawn for this identifier
    // and the test later checks that the click closed it.
    h.ctx.open_popup(popup);
    cm::state::CommentView view;
    view.selected = c.selected;
    // An unfinished text box with known text shows afterwards whether the menu item left the
    // composer alone or replaced it.
    view.composer = cm::state::Composer{cm::state::composer::TextBox{}, "typed before", 0, {5, 5}, false};
    quarn_desktop::canvas::ViewRequests requests;
    const cm::menu::MenuFlags flags{true, true, true};
    // The same drawing function serves the first frames and the click, so the click meets the menu
    // exactly as it was laid out.
    const auto draw = [&](tk::Ui& ui) {
      cm::menu::context_menu(ui, popup, view, requests, doc.info(), doc, "Ann", flags, c.point);
    };
    h.frames(2, draw);
    std::optional<tk::Rect> line;
    // The line is found by its role and label among the accessibility nodes, so the test does not
    // depend on the order or height of the menu's items.
    for (const auto& n : h.ctx.access().nodes())
      if (n.role == tk::Role::MenuItem && n.label == c.item) line = n.bounds;
    // Without a matching line there is no place to click, and line->center() below would read an
    // empty optional.
    ASSERT_TRUE(line) << c.what;
    h.click(line->center(), draw);
    EXPECT_EQ(view.paste_request, c.paste) << c.what;
    EXPECT_EQ(view.selected, c.selected) << c.what << ": the selection stays";
    EXPECT_FALSE(h.ctx.is_popup_open(popup)) << c.what;
    ASSERT_TRUE(view.composer) << c.what;
    // A sticky note starts with empty text at the clicked point, so the text typed before must be
    // gone; a paste leaves the open composer as it was.
    if (c.sticky) {
      EXPECT_TRUE(std::holds_alternative<cm::state::composer::StickyNote>(view.composer->kind)) << c.what;
      EXPECT_EQ(view.composer->text, "");
      EXPECT_EQ(view.composer->anchor, (P{100, 80}));
    } else {
      EXPECT_EQ(view.composer->text, "typed before") << c.what;
    }
  }
}

}  // namespace
}  // namespace QUARN_TEST_FILE
