// Which comment the comment tools find under a point on a drawn page, and
// how it ranks against the page's other hits.

#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tools/comments/state.hpp"

namespace QUARN_TEST_FILE {
namespace {

namespace cs = quarn_desktop::tools::comments::state;
namespace tk = weft_ui::tk;
using Annotation = cs::Annotation;
namespace edit = quarn_engine::edit;

// One 200 by 100 page drawn at zoom 1 at the screen's origin: user (x, y)
// is screen (x, 100 - y).
struct Page {
  quarn_render::inspect::DocInfo info;
  quarn_desktop::canvas::xform::PageXform xf;
  // The target rectangle has the same size as the page, which gives zoom 1. Since user y grows
  // upward and screen y downward, user y 10..20 lands on screen y 80..90.
  Page() {
    quarn_render::inspect::model::PageInfo p;
    p.bbox = {0, 0, 200, 100};
    p.size = {200, 100};
    info.pages.push_back(p);
    xf = quarn_desktop::canvas::xform::PageXform::of(tk::Rect::from_min_size({0, 0}, {200, 100}), p, 0);
  }
  // Returns a reference into `info.annotations` so that a caller can set further fields on the new
  // record. The next call may reallocate the vector, so use the reference before adding again.
  Annotation& add(std::size_t index, const char* subtype, std::array<float, 4> rect) {
    Annotation a;
    a.page = 0;
    a.index = index;
    a.subtype = subtype;
    a.rect = rect;
    info.annotations.push_back(a);
    return info.annotations.back();
  }
  // Asks for the comment at a screen point and hands back its index by value, or nothing on a
  // miss, so that the cases can compare plain numbers.
  std::optional<std::size_t> at(float x, float y, bool hidden = false) const {
    const cs::PageCx cx{0, xf, info, hidden};
    const Annotation* a = cx.comment_at({x, y});
    return a ? std::optional<std::size_t>(a->index) : std::nullopt;
  }
};

TEST(CommentAt, HitsWithinThreeScreenUnitsOfTheShownRectangle) {
  Page p;
  p.add(0, "Square", {10, 10, 20, 20});  // screen x 10..20, y 80..90
  const struct {
    float x, y;
    // The edge is inclusive: 23 is 20 + 3 and hits, 23.5 misses. (7, 77) lies 3 units out on both
    // axes, about 4.2 from the corner, and still hits, so the margin widens the rectangle and
    // isn't a round distance.
    bool hit;
  } cases[] = {{15, 85, true}, {23, 85, true}, {23.5f, 85, false}, {7, 77, true}, {6.5f, 85, false},
               {15, 93, true}, {15, 93.5f, false}};
  for (const auto& c : cases) EXPECT_EQ(p.at(c.x, c.y).has_value(), c.hit) << c.x << ", " << c.y;
  EXPECT_EQ(p.at(15, 85, true), std::nullopt) << "hidden comments are never found";
}

TEST(CommentAt, GreatestIndexWinsAmongCandidatesOnly) {
  Page p;
  // On the screen this covers x 0..50 and y 50..100, so (25, 75) is its middle and the records
  // sharing this rectangle compete there.
  p.add(4, "Square", {0, 0, 50, 50});
  p.add(1, "Circle", {0, 0, 50, 50});
  EXPECT_EQ(p.at(25, 75), 4u) << "the greater index, wherever it stands in the summary";
  p.add(7, "Popup", {0, 0, 50, 50});
  p.add(8, "Text", {0, 0, 50, 50}).in_reply_to = quarn_render::inspect::model::AnnotKey{0, 4};
  p.add(9, "Text", {0, 0, 50, 50}).state = "Accepted";
  // Index 10 would beat 4 if the page were not compared with the one the context was made for.
  p.add(10, "Square", {0, 0, 50, 50}).page = 1;
  EXPECT_EQ(p.at(25, 75), 4u) << "pop-ups, replies, review states and other pages' comments are passed over";
  // A second record with index 4, stored last, to settle the tie between equal indexes.
  p.add(4, "Ink", {0, 0, 50, 50});
  const cs::PageCx cx{0, p.xf, p.info, false};
  ASSERT_NE(cx.comment_at({25, 75}), nullptr);
  EXPECT_EQ(cx.comment_at({25, 75})->subtype, "Ink") << "of equal indexes the later record";
  // `get` passes over the same records as the hit test: 7 exists but is a pop-up. Index 1 is found
  // although it loses to 4 under the point.
  EXPECT_EQ(cx.get(7), nullptr);
  ASSERT_NE(cx.get(1), nullptr);
  EXPECT_EQ(cx.get(1)->subtype, "Circle");
}

TEST(CommentAt, TextMarkupIsHitOnItsQuadrilateralsOnly) {
  Page p;
  // Two lines of a highlight: user y 60..70 and 40..50, between them nothing.
  Annotation& h = p.add(0, "Highlight", {10, 40, 100, 70});
  // Eight numbers make four corners, here upper left, upper right, lower left, lower right. On the
  // screen the lines cover y 30..40 for x 10..100 and y 50..60 for x 10..60.
  h.quads = {{10, 70, 100, 70, 10, 60, 100, 60}, {10, 50, 60, 50, 10, 40, 60, 40}};
  EXPECT_EQ(p.at(50, 35), 0u);   // first line
  EXPECT_EQ(p.at(30, 55), 0u);   // second line
  // The point lies inside the annotation's own rectangle, 5 units from either line, so testing the
  // rectangle would wrongly hit.
  EXPECT_EQ(p.at(50, 45), std::nullopt) << "the gap between the lines, more than 3 units from each";
  EXPECT_EQ(p.at(80, 55), std::nullopt) << "right of the shorter second line";
  const cs::PageCx cx{0, p.xf, p.info, false};
  EXPECT_EQ(cx.screen_rects(h).size(), 2u);
}

// Where a comment is drawn while it is moved or resized: the edit still
// waiting to be applied comes before the gesture, and a resized note that
// keeps upright turns about its upper-left corner on a turned page.
TEST(CommentAdjustedRect, WaitingEditBeforeGestureAndNoRotateTurned) {
  namespace gesture = cs::gesture;
  // A 200 by 100 page turned by 90, shown 100 wide and 200 high.
  quarn_render::inspect::DocInfo info;
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 200, 100};
  page.size = {100, 200};
  // The box stays 200 by 100 while the shown size has its sides swapped.
  page.rotation = 90;
  info.pages.push_back(page);
  const auto xf = quarn_desktop::canvas::xform::PageXform::of(tk::Rect::from_min_size({0, 0}, {100, 200}), page, 0);
  Annotation note;
  note.page = 0;
  note.index = 2;
  note.subtype = "Text";
  // Keeps the note upright on the turned page: its 20 of width runs along user y and its 10 of
  // height along user x.
  note.no_rotate = true;
  note.rect = {50, 40, 70, 50};  // 20 wide, 10 high
  info.annotations.push_back(note);
  const cs::PageCx cx{0, xf, info, false};
  // Maps two opposite user corners and sorts the coordinates, because on a turned page either
  // corner may come out as the smaller one.
  const auto spanned = [&](cs::UserPoint a, cs::UserPoint b) {
    const tk::Vec2 p = cx.to_screen(a), q = cx.to_screen(b);
    return tk::Rect::from_min_max({std::min(p.x, q.x), std::min(p.y, q.y)}, {std::max(p.x, q.x), std::max(p.y, q.y)});
  };
  // Turned about (50, 50): x 50..60, y 50..70.
  const tk::Rect shown = spanned({50, 50}, {60, 70});
  // Subtracting the mapped origin leaves a pure displacement, so a user move of (10, 0) can be
  // added to a screen rectangle.
  const tk::Vec2 ten_right = cx.to_screen({10, 0}) - cx.to_screen({0, 0});
  // The drag is pointer minus grab, (7, 5) in screen units.
  const tk::Vec2 grab{40, 40}, pointer{47, 45};
  const cs::Gesture drag = gesture::Move{0, 2, grab};
  const cs::Gesture other_drag = gesture::Move{0, 5, grab};
  const edit::Edit move(edit::MoveComment{{0, 2}, {10, 0}});
  // The note's own move stands second in the batch, so looking at the first entry alone would miss
  // it.
  const edit::Edit moves(edit::Batch{"Move comments", {edit::Edit(edit::MoveComment{{0, 5}, {1, 1}}),
                                                       edit::Edit(edit::MoveComment{{0, 2}, {10, 0}})}});
  const edit::Edit other_move(edit::MoveComment{{0, 3}, {10, 0}});
  // The new /Rect 30 wide and 10 high from (10, 20): turned, x 10..20, y 30..60.
  const edit::Edit resize(edit::ResizeComment{{10, 20, 40, 30}, {0, 2}});
  const struct {
    const char* what;
    const cs::Gesture* gesture;
    std::optional<tk::Vec2> pointer;
    const edit::Edit* waiting;
    tk::Rect rect;
  } cases[] = {
      {"at rest", nullptr, pointer, nullptr, shown},
      {"dragged", &drag, pointer, nullptr, shown.translate(pointer - grab)},
      {"dragged, the pointer gone", &drag, std::nullopt, nullptr, shown},
      {"another comment dragged", &other_drag, pointer, nullptr, shown},
      {"moved, waiting, while dragged again", &drag, pointer, &move, shown.translate(ten_right)},
      {"moved with others, waiting", nullptr, pointer, &moves, shown.translate(ten_right)},
      {"another comment's move waiting", &drag, pointer, &other_move, shown.translate(pointer - grab)},
      {"resized, waiting, while dragged again", &drag, pointer, &resize, spanned({10, 30}, {20, 60})},
  };
  // The edges are compared with a small tolerance because they come out of floating-point mapping.
  for (const auto& c : cases) {
    const tk::Rect r = cx.adjusted_rect(note, c.gesture, c.pointer, false, c.waiting).rect;
    EXPECT_NEAR(r.min.x, c.rect.min.x, 1e-3) << c.what;
    EXPECT_NEAR(r.min.y, c.rect.min.y, 1e-3) << c.what;
    EXPECT_NEAR(r.max.x, c.rect.max.x, 1e-3) << c.what;
    EXPECT_NEAR(r.max.y, c.rect.max.y, 1e-3) << c.what;
  }
}

TEST(CommentLayer, MarkupRanksBelowOtherComments) {
  const struct {
    const char* subtype;
    // Set on a highlight, this lifts it from the markup layer 3 to 5, so the subtype alone doesn't
    // decide the layer.
    bool fill_sign;
    int layer;
  } cases[] = {{"Highlight", false, 3}, {"Underline", false, 3}, {"Squiggly", false, 3}, {"StrikeOut", false, 3},
               {"Highlight", true, 5},  {"Square", false, 5},    {"Text", false, 5},     {"FreeText", true, 5}};
  for (const auto& c : cases) {
    Annotation a;
    a.subtype = c.subtype;
    a.fill_sign = c.fill_sign;
    EXPECT_EQ(quarn_desktop::tools::comments::input::layer(a), c.layer) << c.subtype << ' ' << c.fill_sign;
  }
}

}  // namespace
}  // namespace QUARN_TEST_FILE
