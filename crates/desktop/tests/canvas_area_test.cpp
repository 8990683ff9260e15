/*
 * Checks the page area at two levels: free functions for layout, scroll targets, edge flags, page
 * steps and page drawing are called directly with hand-worked numbers, and the CanvasArea tests
 * drive a whole application frame by frame. The latter queue pointer and key events in
 * frames.pending, which take effect at the next frames.run, then read the result from
 * view_state.views, the document or the accessibility labels. Texts, textures and fresh renders
 * may arrive some frames later, so tests needing them keep running frames through
 * open_support::eventually. Places on a page are worked out in PDF points and scaled into the
 * rectangle in page_frames, with y turned over because PDF measures it upward.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <optional>

#include "app_harness.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "open_support.hpp"
#include "quarn_desktop/canvas/area/bookkeeping.hpp"
#include "quarn_desktop/canvas/area/scroll_step.hpp"
#include "quarn_desktop/canvas/layout.hpp"
#include "quarn_desktop/canvas/page_cursor.hpp"
#include "quarn_desktop/canvas/page_draw.hpp"
#include "quarn_desktop/canvas/pages.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/content_ui/content_input.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/content_ui/move_background.hpp"
#include "quarn_desktop/tools/edit_text_ui/background.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/workflows/tables_ui/tables.hpp"
#include "quarn_engine/testing.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace QUARN_TEST_FILE {

using quarn_engine::document::TestHook;

namespace {

namespace tk = weft_ui::tk;
namespace layout = quarn_desktop::canvas::layout;
namespace area = quarn_desktop::canvas::area;
using quarn_desktop::canvas::ScrollState;
using quarn_desktop::canvas::StepDirection;
using quarn_render::inspect::model::PageInfo;

// Only the size is set, in PDF points, and the other fields keep their defaults. A test that needs
// a turned page passes the rotation through LayoutParams instead.
PageInfo page(float w, float h) {
  PageInfo p;
  p.size = {w, h};
  return p;
}

// 612 × 792 points is US Letter. Layout scales points by 4/3 at this zoom, so these pages come out
// 816 × 1056, the figures that return in the tests below.
std::vector<PageInfo> letters(std::size_t n) {
  return std::vector<PageInfo>(n, page(612, 792));
}

// ---- Layout ----

TEST(CanvasLayout, SinglePagesAreCentredAndStackedWithTheGap) {
  // One page needs 816 + 2 × 70 = 956, less than the 1200 on offer, so the content takes the
  // area's width and the page stands at (1200 − 816) / 2 = 192. The first page starts 28 down and
  // the second follows a gap of 14, at 1098.
  auto out = layout::layout_pages(letters(2), {}, 1200, 1);
  ASSERT_EQ(out.rects.size(), 2u);
  EXPECT_FLOAT_EQ(out.content_width, 1200);
  EXPECT_FLOAT_EQ(out.rects[0].min.y, 28);
  EXPECT_FLOAT_EQ(out.rects[0].width(), 816);
  EXPECT_FLOAT_EQ(out.rects[0].min.x, (1200 - 816) / 2.0f);
  EXPECT_FLOAT_EQ(out.rects[1].min.y, 28 + 1056 + 14);
}

TEST(CanvasLayout, AWidePageStartsAtTheMarginAndWidensTheContent) {
  // 2000 points become about 2666.7, far more than the 800 of the area. Centring would give a
  // negative left edge, so the page stops at the margin of 70 and the content grows to the page
  // plus 70 on both sides.
  auto out = layout::layout_pages(std::vector<PageInfo>{page(2000, 100)}, {}, 800, 1);
  EXPECT_FLOAT_EQ(out.rects[0].min.x, 70);
  EXPECT_FLOAT_EQ(out.content_width, 2000 * 4.0f / 3.0f + 140);
}

// Room asked for on the left (the hotbar's) moves a page that would stand
// at the margin, and widens the content only when the area lacks it; a page
// centred far enough in stays where it was.
TEST(CanvasLayout, RoomOnTheLeftMovesOnlyPagesAtTheMargin) {
  // The room is added to the left margin alone: the least left edge becomes 70 + 30 = 100, and the
  // width a page needs grows by 170 instead of 140.
  const layout::LayoutParams room{.left_room = 30};
  auto wide = layout::layout_pages(std::vector<PageInfo>{page(2000, 100)}, room, 800, 1);
  EXPECT_FLOAT_EQ(wide.rects[0].min.x, 100);
  EXPECT_FLOAT_EQ(wide.content_width, 2000 * 4.0f / 3.0f + 170);
  // The area is exactly as wide as the page, its margins and the room. Plain centring would put
  // the page at 85, under the least left edge of 100, so it is pushed right, yet the content still
  // fits without growing.
  auto fitted = layout::layout_pages(letters(1), room, 816 + 170, 1);
  EXPECT_FLOAT_EQ(fitted.rects[0].min.x, 100);
  EXPECT_FLOAT_EQ(fitted.content_width, 816 + 170) << "no sideways scrolling";
  // Centred in 1200 the page starts at 192, already past 100, so the room changes nothing.
  auto centred = layout::layout_pages(letters(1), room, 1200, 1);
  EXPECT_FLOAT_EQ(centred.rects[0].min.x, (1200 - 816) / 2.0f);
}

TEST(CanvasLayout, TwoUpRowsWithAndWithoutCover) {
  // The same params object serves both halves of the test: first pages pair from page 0, then the
  // cover flag is added and page 0 gets a row of its own, which shifts the pairing by one.
  layout::LayoutParams two{.two_up = true};
  auto plain = layout::layout_pages(letters(3), two, 2000, 1);
  EXPECT_EQ(plain.rects[0].min.y, plain.rects[1].min.y);  // rows [0, 1], [2]
  EXPECT_GT(plain.rects[2].min.y, plain.rects[1].min.y);
  EXPECT_FLOAT_EQ(plain.rects[1].min.x, plain.rects[0].max.x + 14);

  two.cover = true;
  auto cover = layout::layout_pages(letters(3), two, 2000, 1);
  EXPECT_LT(cover.rects[0].min.y, cover.rects[1].min.y);  // rows [0], [1, 2]
  EXPECT_EQ(cover.rects[1].min.y, cover.rects[2].min.y);
  // The centre line runs through the middle of the 14 point gap between two columns, so the
  // right-hand column starts 7 past it, at 1007.
  EXPECT_FLOAT_EQ(cover.rects[0].min.x, 2000 / 2.0f + 7);  // right of the centre line

  // A lone page without a cover is centred like a single page, at 592, while a lone cover keeps
  // its place in the right-hand column, at 1007. The page count alone therefore does not decide
  // the position.
  auto one = layout::layout_pages(letters(1), {.two_up = true}, 2000, 1);
  EXPECT_FLOAT_EQ(one.rects[0].min.x, (2000 - 816) / 2.0f);
  auto one_cover = layout::layout_pages(letters(1), {.two_up = true, .cover = true}, 2000, 1);
  EXPECT_FLOAT_EQ(one_cover.rects[0].min.x, 1007);
}

TEST(CanvasLayout, WithoutGapsSizesSnapToWholeDevicePixels) {
  // The size is rounded in device pixels and then divided by the 1.25 pixels per point: 1020 /
  // 1.25 = 816. Taking 0.01 off before rounding up keeps a product a hair above 1020 from becoming
  // 1021. With no gap the second page must start exactly where the first ends, or a seam would
  // show.
  auto out = layout::layout_pages(letters(2), {.page_gaps = false}, 1200, 1.25f);
  EXPECT_FLOAT_EQ(out.rects[0].width(), 816);  // ceil(612 × 4/3 × 1.25 − 0.01) = 1020 px
  EXPECT_FLOAT_EQ(out.rects[1].min.y, out.rects[0].max.y);
  // Rounding up 0 − 0.01 gives 0, so the expected size of 1 relies on a least size of one device
  // pixel. That minimum belongs to the layout without gaps; with gaps, the same empty page keeps a
  // width of 0.
  auto zero_off = layout::layout_pages(std::vector<PageInfo>{page(0, 0)}, {.page_gaps = false}, 1200, 1);
  EXPECT_FLOAT_EQ(zero_off.rects[0].width(), 1);
  EXPECT_FLOAT_EQ(zero_off.rects[0].height(), 1);
  auto zero_on = layout::layout_pages(std::vector<PageInfo>{page(0, 0)}, {}, 1200, 1);
  EXPECT_FLOAT_EQ(zero_on.rects[0].width(), 0);
}

TEST(CanvasLayout, RotationSwapsEverySideAndAnEmptyDocumentHasNoRects) {
  // A quarter turn swaps the sides before scaling: 600 × 300 becomes 300 × 600 points, then 400 ×
  // 800. The content is 400 + 140 = 540 wide because the area offers just 100.
  auto out = layout::layout_pages(std::vector<PageInfo>{page(600, 300)}, {.rotation = 90}, 100, 1);
  EXPECT_FLOAT_EQ(out.rects[0].width(), 400);
  EXPECT_FLOAT_EQ(out.rects[0].height(), 800);
  EXPECT_FLOAT_EQ(out.content_width, 540);
  EXPECT_TRUE(layout::layout_pages({}, {}, 800, 1).rects.empty());
}

TEST(CanvasLayout, PageByPageUsesTheCurrentPageWidth) {
  std::vector<PageInfo> pages{page(100, 100), page(900, 100)};
  // When pages are shown one at a time the content width follows the current page: 100 × 4/3 + 140
  // is about 273. Had the wider page counted, it would have been 1340, and the narrow page could
  // be scrolled sideways for no reason.
  auto out = layout::layout_pages(pages, {.continuous = false, .current_page = 0}, 10, 1);
  EXPECT_FLOAT_EQ(out.content_width, 100 * 4.0f / 3.0f + 140);
}

// With a cover the pairs are (1, 2), (3, 4) and so on, without one (0, 1), (2, 3), (4, 5), which
// is why page 4 shows with 3 or with 5. Page 8 of 9 has no partner, a current page of 12 in a
// document of 3 falls back to page 2, and an empty document has an empty row.
TEST(CanvasLayout, ShownRow) {
  struct Case {
    bool two_up, cover;
    std::size_t current, count;
    std::vector<std::size_t> row;
  } cases[] = {
      {true, true, 4, 9, {3, 4}}, {true, false, 4, 9, {4, 5}}, {true, false, 8, 9, {8}},
      {true, true, 0, 9, {0}},    {false, false, 12, 3, {2}},  {true, false, 0, 0, {}},
  };
  for (const auto& c : cases)
    EXPECT_EQ(layout::shown_row(c.two_up, c.cover, c.current, c.count), c.row)
        << c.current << " of " << c.count;
}

// ---- Scroll targets ----

struct Scene {
  layout::Layout laid;
  area::ContentExtent extent;
  std::vector<std::size_t> row{0};
  tk::Vec2 view{1000, 600};
  // The members' own initialisers run before this body, so row already holds page 0 when the
  // extent is worked out from it. The extent is worked out here once: a test that changes laid or
  // row must compute it again, or the two disagree.
  explicit Scene(std::size_t n, float width = 1000) {
    laid = layout::layout_pages(letters(n), {}, width, 1);
    extent = area::content_extent(laid.rects, laid.content_width, true, row);
  }
  // Anything not set here keeps the default of TargetInputs, so a test adds just the request it is
  // about.
  area::TargetInputs inputs() const {
    area::TargetInputs in;
    in.rects = laid.rects;
    in.extent = extent;
    in.view_size = view;
    in.row = row;
    return in;
  }
};

TEST(CanvasScroll, APageRequestPutsThePageTopAtTheAreaTopLessTheGap) {
  Scene scene(5);
  ScrollState s;
  auto in = scene.inputs();
  // Page 2 starts at 28 + 2 × (1056 + 14) = 2168, so the target is 2154, which leaves the gap
  // visible above the page. Sideways, 816 + 140 = 956 fits in the view's 1000 and x stays unset,
  // meaning that the present offset is kept.
  in.scroll_to = area::PageRequest{2, 0.0f};
  auto t = area::scroll_targets(s, in);
  ASSERT_TRUE(t.y);
  EXPECT_FLOAT_EQ(*t.y, scene.laid.rects[2].min.y - 14);
  EXPECT_FALSE(t.x) << "a page that fits with its margins keeps the horizontal offset";

  in.scroll_to = area::PageRequest{99, 1.0f};  // past the end: the last page, clamped
  t = area::scroll_targets(s, in);
  EXPECT_FLOAT_EQ(*t.y, scene.extent.height - scene.view.y);
}

TEST(CanvasScroll, ANarrowPagePartlyOffScreenIsCentred) {
  // In content 3000 wide the page runs from 1092 to 1908, while the view at offset 0 ends at 1000.
  // The target is the page's middle less half the view, 1500 − 500 = 1000.
  Scene scene(1, 3000);
  ScrollState s;
  s.scroll_offset = {0, 0};
  auto in = scene.inputs();
  in.scroll_to = area::PageRequest{0, 0.0f};
  auto t = area::scroll_targets(s, in);
  ASSERT_TRUE(t.x);
  EXPECT_FLOAT_EQ(*t.x, scene.laid.rects[0].center().x - 500);
  EXPECT_EQ(s.page_align, 2);
}

TEST(CanvasScroll, AZoomAnchorHoldsThePagePointUnderTheScreenPoint) {
  Scene scene(5, 3000);
  ScrollState s;
  auto in = scene.inputs();
  // The anchor names page 1, a point half across and a quarter down it, and the place in the view
  // where that point must stay. The page starts at (1092, 1098), so the point is at (1500, 1362)
  // and the offsets are 1200 and 1162.
  in.zoom_anchor = area::ZoomAnchorRequest{1, 0.5f, 0.25f, 300, 200};
  in.scroll_to = area::PageRequest{4, 0};  // the anchor wins
  auto t = area::scroll_targets(s, in);
  const tk::Rect& r = scene.laid.rects[1];
  EXPECT_FLOAT_EQ(*t.x, r.min.x + 0.5f * r.width() - 300);
  EXPECT_FLOAT_EQ(*t.y, r.min.y + 0.25f * r.height() - 200);
  // The point lands 300, 200 from the area corner.
  EXPECT_NEAR(r.min.y + 0.25f * r.height() - *t.y, 200, 1e-3);
}

TEST(CanvasScroll, FirstFrameStartsTopLeftAndAnOffsetRequestWins) {
  Scene scene(3);
  ScrollState s;
  s.scroll_offset = {40, 500};
  auto in = scene.inputs();
  // The old offset of (40, 500) must not carry over into a first frame. Both targets are set to 0
  // and not left empty, since an empty target would keep that offset.
  in.first_frame = true;
  auto t = area::scroll_targets(s, in);
  EXPECT_EQ(t.x, 0.0f);
  EXPECT_EQ(t.y, 0.0f);
  // first_frame is still set here, so this also fixes the precedence between the two. The request
  // is cleared when it is used; if it stayed, it would pull the view back on later frames.
  s.offset_request = std::array<float, 2>{5, 70};
  t = area::scroll_targets(s, in);
  EXPECT_EQ(t.y, 70.0f);
  EXPECT_FALSE(s.offset_request) << "the request is taken";
}

TEST(CanvasScroll, ADestinationReplacesOnlyTheAxesItNames) {
  Scene scene(4);
  area::Targets t{12.0f, 34.0f};
  // Page 9 of a 4-page document is taken as the last one. The destination names no x, so the 12
  // already in the targets stays, while y becomes the page's middle less 10, held to the last
  // offset at which the view is still full.
  area::apply_destination(t, {9, std::nullopt, 0.5f, {0, 10}}, scene.laid.rects, scene.extent, scene.view);
  EXPECT_EQ(t.x, 12.0f);
  const tk::Rect& last = scene.laid.rects[3];
  EXPECT_FLOAT_EQ(*t.y, std::min(last.min.y + 0.5f * last.height() - 10, scene.extent.height - 600));
}

TEST(CanvasScroll, RowOnlyExtentAndRenderKey) {
  Scene scene(3);
  std::vector<std::size_t> row{1};
  // With continuous scrolling off, the extent covers just the given row: it begins 28 above page 1
  // and is 1056 + 2 × 28 = 1112 high, so scrolling cannot reach the neighbouring pages.
  auto e = area::content_extent(scene.laid.rects, scene.laid.content_width, false, row);
  EXPECT_FLOAT_EQ(e.origin, scene.laid.rects[1].min.y - 28);
  EXPECT_FLOAT_EQ(e.height, scene.laid.rects[1].height() + 56);
  // The key is an integer made from the scale, here 1.5 × 65536 = 98304. A negative scale gives 0,
  // where a plain conversion to an unsigned type would not give a usable key.
  EXPECT_EQ(area::render_key_of(1.5f), 98304u);
  EXPECT_EQ(area::render_key_of(-2.0f), 0u);
  ScrollState s;
  // The view's first scale starts a settle period as any change does.
  EXPECT_TRUE(area::update_render_scale(s, 0.25f, 9.0));
  EXPECT_FLOAT_EQ(s.render_scale, 0.25f);
  // The deadline is the time of the change plus 0.35 seconds: 9.0 gives 9.35, and the next change
  // at 10.0 moves it to 10.35.
  EXPECT_DOUBLE_EQ(s.settle_deadline, 9.35);
  EXPECT_TRUE(area::update_render_scale(s, 0.5f, 10.0));
  EXPECT_DOUBLE_EQ(s.settle_deadline, 10.35);
  // The next float above 0.5 is rounding noise and no zoom. Counted as a change, it would push the
  // deadline on to 11.35 and keep the view from settling.
  EXPECT_FALSE(area::update_render_scale(s, std::nextafter(0.5f, 1.0f), 11.0));
  EXPECT_DOUBLE_EQ(s.settle_deadline, 10.35);
}

// ---- Bookkeeping ----

TEST(CanvasBookkeeping, TopEdgeLimitsFollowTheGaps) {
  // The cases sit on either side of each limit. With gaps the view counts as at the top up to an
  // offset of 15 and no longer at 16; without gaps it still does at 29 and no longer at 30.
  struct Case {
    float y;
    bool gaps;
    std::uint8_t top;
  } cases[] = {{15, true, 1}, {16, true, 0}, {29, false, 1}, {30, false, 0}};
  for (const auto& c : cases) {
    ScrollState s;
    area::edge_flags(
        s, {{0, c.y}, {900, 2000}, tk::Rect::from_min_size({0, 0}, {900, 600}), 0, false, c.gaps, {}});
    EXPECT_EQ(s.at_top, c.top) << c.y;
  }
  // Content of 300 in a view of 600 cannot scroll, so it is at the top and at the bottom at once.
  // Code that reads these flags must not take them for opposites.
  ScrollState short_page;
  area::edge_flags(short_page,
                   {{0, 0}, {900, 300}, tk::Rect::from_min_size({0, 0}, {900, 600}), 0, false, true, {}});
  EXPECT_EQ(short_page.at_top, 1);
  EXPECT_EQ(short_page.at_bottom, 1);
  // The flag has three values: 1 at the top, 0 away from it, and 2 when it was not worked out, as
  // in a continuous view. Testing it as a plain boolean would read 2 as being at the top.
  ScrollState continuous;
  area::edge_flags(continuous,
                   {{0, 0}, {900, 300}, tk::Rect::from_min_size({0, 0}, {900, 600}), 0, true, true, {}});
  EXPECT_EQ(continuous.at_top, 2);
}

TEST(CanvasBookkeeping, SmallMovesLeaveDirectionAndScrollingAlone) {
  ScrollState s;
  // The last content size is set first because a change of size resets the direction, and the
  // first call would otherwise look like such a change.
  s.last_content_size = {900, 2000};
  area::bookkeeping(s, {{0, 1}, {900, 2000}, 5.0});
  EXPECT_EQ(s.scroll_direction, 1) << "1 point is still a clear direction";
  EXPECT_EQ(s.scrolling_until, 0.0);
  ScrollState t;
  t.last_content_size = {900, 2000};
  auto out = area::bookkeeping(t, {{0, 3}, {900, 2000}, 5.0});
  EXPECT_EQ(t.scroll_direction, 1);
  // A move of 3 counts as scrolling and marks it until 0.25 seconds after now, 5.0 + 0.25. The
  // move of 1 above gave a direction but left this time at 0, so the two have different
  // thresholds.
  EXPECT_DOUBLE_EQ(t.scrolling_until, 5.25);
  EXPECT_TRUE(out.repaint_after_028);
  // The offset goes from 3 back to 0 while the content grows from 2000 to 2400. The offset moved,
  // yet it says nothing about the user's direction when the content itself changed, so 0 is
  // expected.
  area::bookkeeping(t, {{0, 0}, {900, 2400}, 6.0});
  EXPECT_EQ(t.scroll_direction, 0) << "a content size change resets the direction";
}

TEST(CanvasBookkeeping, AGlideThatStopsMovingEnds) {
  ScrollState s;
  // The last argument says that a glide is running. One frame without movement is let pass and
  // counted, the second in a row ends the glide, and the count returns to 0 so that a later glide
  // starts afresh.
  EXPECT_FALSE(area::bookkeeping(s, {{0, 0}, {1, 1}, 0, true}).stop_glide);
  EXPECT_EQ(s.still_frames, 1);
  EXPECT_TRUE(area::bookkeeping(s, {{0, 0}, {1, 1}, 0, true}).stop_glide);
  EXPECT_EQ(s.still_frames, 0);
}

TEST(CanvasBookkeeping, PageStepWaitsTheDoubleClickDelayAndCancels) {
  ScrollState s;
  // The request arrives at 10.0 with a double-click delay of 0.3, so the step is kept in the state
  // and a repaint is asked for 0.3 seconds on. Without that repaint an idle window might draw no
  // frame at the moment the step is due.
  area::StepTimerInputs in{StepDirection::Forward, false, false, 1, true, 10.0, 0.3};
  auto out = area::page_step_timer(s, in);
  EXPECT_FALSE(out.step);
  ASSERT_TRUE(out.repaint_after);
  EXPECT_NEAR(*out.repaint_after, 0.3, 1e-9);
  in.request.reset();
  in.click_count = 2;  // the second click of a double click schedules nothing
  in.now = 10.2;
  EXPECT_FALSE(area::page_step_timer(s, in).step);
  // The step was due at 10.3: the call at 10.2 gave nothing and this one gives it. The click count
  // is still 2, so a double click does not drop a step that is already waiting. The step is handed
  // out once and then cleared.
  in.now = 10.31;
  EXPECT_EQ(area::page_step_timer(s, in).step, StepDirection::Forward);
  EXPECT_FALSE(s.page_step);

  // Pass 0 has a selection in full screen, pass 1 has no selection but full screen has ended. The
  // later call is at 2.0, well past the due time of 1.3, so without the cancel both passes would
  // return the step.
  for (int which = 0; which < 2; ++which) {
    ScrollState t;
    area::page_step_timer(t, {StepDirection::Back, false, false, 0, true, 1.0, 0.3});
    area::StepTimerInputs later{std::nullopt, false, which == 0, 0, which == 0, 2.0, 0.3};
    EXPECT_FALSE(area::page_step_timer(t, later).step) << "a selection or leaving full screen cancels";
    EXPECT_FALSE(t.page_step);
  }
}

// ---- Pages ----

TEST(CanvasPages, EdgeAutoscrollBands) {
  namespace pages = quarn_desktop::canvas::pages;
  // The pointer is 9 from the lower edge, yet a span of 119 gives no step. In a view this short
  // the bands at the two edges would leave little room for an ordinary drag.
  EXPECT_EQ(pages::edge_scroll_step(0, 119, 110, 0.016f), 0.0f);
  // The result is rate times frame time: 20 from the lower edge the rate is −200 a second, and
  // −200 × 0.016 = −3.2. Near the upper edge the sign turns round.
  EXPECT_NEAR(pages::edge_scroll_step(0, 600, 580, 0.016f), -3.2f, 1e-4);
  // A frame of half a second would give −100 at the same rate, but the step is held to −10, so one
  // slow frame does not throw the view far down the document.
  EXPECT_NEAR(pages::edge_scroll_step(0, 600, 580, 0.5f), -10.0f, 1e-4);
  EXPECT_GT(pages::edge_scroll_step(0, 600, 10, 0.016f), 0.0f);
  EXPECT_EQ(pages::edge_scroll_step(0, 600, 300, 0.016f), 0.0f);
  // Comparisons with NaN are false, so a pointer position that is not a number could slip past
  // range checks and end up in the scroll offset. The expected step is 0.
  EXPECT_EQ(pages::edge_scroll_step(0, 600, NAN, 0.016f), 0.0f);
}

TEST(CanvasPages, CurrentPageFollowsTheMostVisibleUnlessPressed) {
  namespace pages = quarn_desktop::canvas::pages;
  // Page 4 shows 310 against 300 for the current page 3 and takes over. In the next call a lead of
  // 0.5 is not enough, which keeps the current page from flickering between two that show about
  // equally.
  EXPECT_EQ(pages::next_current_page(3, std::nullopt, 4, 310, 300, 1000), 4u);
  EXPECT_EQ(pages::next_current_page(3, std::nullopt, 4, 300.5f, 300, 1000), 3u);
  // Page 3 shows 400 of its 400, so it stays current although page 4 shows more than twice as
  // much. In the last call a pressed page, 7, overrides the comparison altogether.
  EXPECT_EQ(pages::next_current_page(3, std::nullopt, 4, 900, 400, 400), 3u) << "shown in full";
  EXPECT_EQ(pages::next_current_page(3, 7, 4, 900, 0, 400), 7u);
}

TEST(CanvasPages, TheHighestAdmittedClaimWinsAndEverySlotEmpties) {
  using namespace quarn_desktop::canvas::page_cursor;
  PageCursor c;
  c.hover_text = "hover";
  // The L3 claim is made first and still loses to L1, so the order of the calls does not decide.
  // The winning claim has no text of its own, and the hover text fills in.
  c.claim(Layer::L3, {"select only", tk::CursorIcon::Text});
  c.claim(Layer::L1, {std::nullopt, tk::CursorIcon::Crosshair});
  auto won = take_winner(c, false, true);
  EXPECT_EQ(won.cursor, tk::CursorIcon::Crosshair);
  EXPECT_EQ(won.text, "hover");
  // The losing slot is emptied as well as the winning one, and so is the hover text. A claim left
  // behind would compete again in the next frame, after its page had stopped making it.
  for (const auto& slot : c.slots) EXPECT_FALSE(slot);
  EXPECT_FALSE(c.hover_text);
}

TEST(CanvasPageDraw, CullingRegistrationAndTexts) {
  namespace pd = quarn_desktop::canvas::page_draw;
  tk::Rect visible = tk::Rect::from_min_size({0, 0}, {800, 600});
  // The view ends at 600. A page starting at 999 is still treated as near and one starting at 1001
  // is not, so pages are prepared up to about 400 beyond what can be seen.
  EXPECT_TRUE(pd::near_visible(tk::Rect::from_min_size({0, 999}, {100, 100}), visible));
  EXPECT_FALSE(pd::near_visible(tk::Rect::from_min_size({0, 1001}, {100, 100}), visible));
  // The wording changes between 5.9 and 6.1 seconds of waiting, so a render that takes long does
  // not look as if it had stopped.
  EXPECT_EQ(pd::placeholder_text(5.9), "Rendering…");
  EXPECT_EQ(pd::placeholder_text(6.1), "Still rendering — this page is unusually complex…");
  EXPECT_EQ(pd::error_text("bad stream"), "This page couldn't be displayed.\nbad stream");
  // The reason is filled into the translated text, line break and all.
  const auto ru = quarn_desktop::i18n::Lang::from_code("ru");
  ASSERT_TRUE(ru);
  // The language is set through a free function and not on an object of this test, so it is put
  // back as soon as the text has been read. Otherwise the English texts expected elsewhere would
  // come out in Russian.
  quarn_desktop::i18n::set_current(*ru);
  const std::string russian = pd::error_text("bad stream");
  quarn_desktop::i18n::set_current({});
  EXPECT_EQ(russian, "Не удалось показать эту страницу.\nbad stream");
  // The border is the given colour at four fifths opacity, stored premultiplied: alpha is 204, 218
  // × 204 / 255 is about 174 and 222 × 204 / 255 about 178.
  EXPECT_EQ(pd::border_colour(tk::Color32::rgb(218, 218, 222)),
            tk::Color32::premultiplied(174, 174, 178, 204));
  // The page's shadow, border and waiting text follow the theme: the light
  // one's black at alpha 34, its border and its secondary text.
  const pd::PageColours light = pd::page_colours(quarn_desktop::theme::Tokens::light());
  EXPECT_EQ(light.shadow, tk::Color32::premultiplied(0, 0, 0, 34));
  EXPECT_EQ(light.border, tk::Color32::premultiplied(174, 174, 178, 204));
  EXPECT_EQ(light.placeholder, tk::Color32::rgb(107, 107, 115));
  const auto dark_tokens = quarn_desktop::theme::Tokens::dark();
  const pd::PageColours dark = pd::page_colours(dark_tokens);
  EXPECT_EQ(dark.shadow, dark_tokens.shadow);
  EXPECT_EQ(dark.border, pd::border_colour(dark_tokens.border));
  EXPECT_EQ(dark.placeholder, dark_tokens.text_faint);
  // The sum of origin and page position is rounded to whole device pixels: 70 + 0.3 becomes 70 and
  // 28 + 10.6 becomes 39. The width stays 816, so the rounding moves the page without stretching
  // it.
  tk::Rect r = pd::page_rect({0.3f, 10.6f}, tk::Rect::from_min_size({70, 28}, {816, 1056}), 1.0f);
  EXPECT_FLOAT_EQ(r.min.x, 70);
  EXPECT_FLOAT_EQ(r.min.y, 39);
  EXPECT_FLOAT_EQ(r.width(), 816);
  // Both sizes are below 8192, and still 5000 is too large while 4000 is not. The last argument is
  // therefore not compared with the size as it stands.
  EXPECT_TRUE(pd::too_large(5000, 1.0f, 8192));
  EXPECT_FALSE(pd::too_large(4000, 1.0f, 8192));
  EXPECT_FLOAT_EQ(pd::reduced_scale(10000, 16384), 0.2048f);
}

// ---- The area in the application ----

std::vector<const tk::AccessNode*> labels(const app_test::Frames& f, std::string_view text) {
  // The pointers lead into the context's own node list, so read them before another frame is run,
  // as the callers here do. The label must match in full; part of it is not enough.
  std::vector<const tk::AccessNode*> out;
  for (const auto& n : f.ctx.access().nodes())
    if (n.label == text) out.push_back(&n);
  return out;
}

TEST(CanvasArea, ADocumentWithoutPagesSaysSo) {
  auto app = quarn_desktop::QuarnApp::create();
  // Opening refuses a file without pages; a document can still come to
  // list none, and its summary is what the area reads.
  auto opened = quarn_desktop::open::open_bytes_with_focus(app->docs, "empty.pdf", std::nullopt,
                                                           open_support::pdf_bytes(1), true);
  ASSERT_TRUE(opened);
  // The page list is emptied through the test hook before the first frame, so the view is never
  // built around the page that the file really has.
  TestHook::info(*app->docs.session.get_mut(app->docs.tabs[0].doc)).pages.clear();
  app_test::Frames frames;
  frames.run(*app);
  frames.run(*app);
  EXPECT_EQ(labels(frames, "This document has no pages.").size(), 1u);
}

// The current page's size shows while the pointer is over the lower-left
// quarter of the page area, in the unit the preferences name.
TEST(CanvasArea, ThePageSizeHintShowsInTheChosenUnitOverTheLowerLeftQuarter) {
  namespace prefs = quarn_desktop::prefs;
  auto app = quarn_desktop::QuarnApp::create();
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "one.pdf", std::nullopt,
                                                         open_support::pdf_bytes(1), true));
  app_test::Frames frames;
  // The viewport is read from the view state only after frames have run, since drawing the area is
  // what fills it in. The next check catches a viewport too small to have meaningful quarters.
  for (int i = 0; i < 3; ++i) frames.run(*app);
  const tk::Rect area = app->view_state.views[0].viewport;
  ASSERT_GT(area.width(), 100.0f);
  struct Case {
    prefs::Unit unit;
    tk::Vec2 pointer;
    const char* text;
    bool shown;
  };
  // Both points are a quarter in from the left and differ in height alone, so the last case shows
  // that the lower half matters. The expected texts follow from 72 points to the inch: 612 / 72 =
  // 8.50, and 8.5 × 25.4 = 215.9 mm.
  const tk::Vec2 lower_left{area.min.x + area.width() / 4, area.min.y + area.height() * 3 / 4};
  const tk::Vec2 upper_left{area.min.x + area.width() / 4, area.min.y + area.height() / 4};
  for (const Case& c : {Case{prefs::Unit::Inches, lower_left, "8.50 \u00D7 11.00 in", true},
                        Case{prefs::Unit::Millimetres, lower_left, "215.9 \u00D7 279.4 mm", true},
                        Case{prefs::Unit::Centimetres, lower_left, "21.59 \u00D7 27.94 cm", true},
                        Case{prefs::Unit::Points, lower_left, "612.0 \u00D7 792.0 pt", true},
                        Case{prefs::Unit::Points, upper_left, "612.0 \u00D7 792.0 pt", false}}) {
    app->prefs.units = c.unit;
    frames.pending.push_back(tk::event::PointerMoved{c.pointer});
    // The second frame gives the hint time to settle after the pointer and unit change. The last
    // case looks for the same text that the case before it showed, so it also proves that the hint
    // goes away again.
    frames.run(*app);
    frames.run(*app);
    EXPECT_EQ(labels(frames, c.text).size(), c.shown ? 1u : 0u) << c.text;
  }
}

TEST(CanvasArea, APageIsLaidOutAndRegisteredOnScreen) {
  auto app = quarn_desktop::QuarnApp::create();
  ASSERT_TRUE(quarn_desktop::open::open_bytes_with_focus(app->docs, "two.pdf", std::nullopt,
                                                         open_support::pdf_bytes(2), true));
  app_test::Frames frames;
  frames.run(*app);
  frames.run(*app);
  frames.run(*app);
  EXPECT_TRUE(labels(frames, "This document has no pages.").empty());
  ASSERT_EQ(app->view_state.views.size(), 1u);
  // The pages' id appears once the area has drawn them. Tests further down build the id of the
  // page menu from it, so they need frames to have run first.
  EXPECT_TRUE(app->view_state.views[0].scroll.pages_id.has_value());
  EXPECT_EQ(app->view_state.views[0].scroll.at_top, 2) << "continuous views leave the top flag uncomputed";
}

}  // namespace

namespace {

TEST(CanvasPageDraw, TheVisiblePartTurnsBackToThePagesOwnOrientation) {
  namespace pd = quarn_desktop::canvas::page_draw;
  // The top strip of the screen shows, in a page turned 90° clockwise, the
  // page's left strip.
  tk::Rect top = tk::Rect::from_min_max({0, 0}, {1, 0.25f});
  struct Case {
    std::uint16_t rotation;
    tk::Rect page;
  } cases[] = {
      {0, tk::Rect::from_min_max({0, 0}, {1, 0.25f})},
      {90, tk::Rect::from_min_max({0, 0}, {0.25f, 1})},
      {180, tk::Rect::from_min_max({0, 0.75f}, {1, 1})},
      {270, tk::Rect::from_min_max({0.75f, 0}, {1, 1})},
  };
  for (const auto& c : cases) {
    tk::Rect got = pd::unrotated_fraction(top, c.rotation);
    EXPECT_EQ(got.min, c.page.min) << c.rotation;
    EXPECT_EQ(got.max, c.page.max) << c.rotation;
  }
}

}  // namespace

namespace {

// The common starting point of the application tests: one document in one tab, opened and drawn a
// few times. The application is declared before the frames, so it is built first and destroyed
// last.
struct OpenedArea {
  std::unique_ptr<quarn_desktop::QuarnApp> app = quarn_desktop::QuarnApp::create();
  app_test::Frames frames;
  explicit OpenedArea(int pages) : OpenedArea(open_support::pdf_bytes(pages)) {}
  // Takes the bytes by value and moves them on, so a caller may pass a temporary or keep its own
  // copy. The other constructor delegates here, which keeps the opening steps in one place.
  explicit OpenedArea(std::vector<std::uint8_t> bytes) {
    // EXPECT is used because the ASSERT macros return from the function, which a constructor does
    // not allow. After a failure here the constructor goes on, and the test meets a missing view
    // at scroll().
    EXPECT_TRUE(
        quarn_desktop::open::open_bytes_with_focus(app->docs, "pages.pdf", std::nullopt, std::move(bytes), true));
    // These frames fill in the viewport, the page frames and the pages' id, which the tests read
    // straight after construction.
    for (int i = 0; i < 3; ++i) frames.run(*app);
  }
  quarn_desktop::canvas::ScrollState& scroll() { return app->view_state.views.at(0).scroll; }
  // Only queues the event. A press and a release queued without a run between them reach the
  // application in one frame, and that can mean something different from two frames, as the Escape
  // latch shows.
  void button(tk::Vec2 at, tk::PointerButton b, bool down) {
    frames.pending.push_back(tk::event::PointerButton{at, b, down, {}});
  }
};

TEST(CanvasArea, AHandDragMovesThePagesWithThePointerOnce) {
  OpenedArea area(5);
  area.app->tools.quick_tool = quarn_desktop::state::tool::Hand{};
  // Starting at 400 leaves room to scroll both ways, so the drag cannot run into the top of the
  // document and hide a wrong distance. The request is taken by the next frames and checked before
  // the drag begins.
  area.scroll().offset_request = std::array<float, 2>{0.0f, 400.0f};
  area.frames.run(*area.app);
  area.frames.run(*area.app);
  ASSERT_FLOAT_EQ(area.scroll().scroll_offset[1], 400.0f);

  tk::Vec2 at{720, 500};
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.button(at, tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  // Each step of 25 points gets a frame of its own, as a real drag would. A total worked out from
  // the press and also added per frame would show up here as too long a way.
  for (int i = 1; i <= 4; ++i) {
    area.frames.pending.push_back(tk::event::PointerMoved{{at.x, at.y - 25.0f * i}});
    area.frames.run(*area.app);
  }
  area.button({at.x, at.y - 100}, tk::PointerButton::Primary, false);
  area.frames.run(*area.app);
  area.frames.run(*area.app);
  // Dragged up by 100 points: the view moved 100 points on, not twice that.
  EXPECT_NEAR(area.scroll().scroll_offset[1], 500.0f, 1.0f);
}

TEST(CanvasArea, ASelectionDragIntoTheBottomBandScrollsOnAndMovesTheFindStart) {
  OpenedArea area(5);
  auto& view = area.app->view_state.views.at(0);
  view.find = quarn_desktop::canvas::find::Find{};
  area.frames.run(*area.app);
  area.frames.run(*area.app);
  // The find bar is given a page to start from, so that the test can see scrolling by drag forget
  // it and mark the find as navigated, as any other movement of the view would.
  view.find->anchor_page = 0;
  view.find->run_page = 0;
  const float before = area.scroll().scroll_offset[1];
  const tk::Rect vp = view.viewport;
  // Views no higher than this are near the size at which edge_scroll_step gives no step at all,
  // and the drag below could then not scroll.
  ASSERT_GT(vp.height(), 120.0f);
  // The press is 60 above the lower edge, outside the band, because the drag must enter the band
  // from the page.
  tk::Vec2 at{vp.center().x, vp.max.y - 60.0f};
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.button(at, tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  // Into the band, 10 points deep, while the text selection's drag goes on.
  for (int i = 0; i < 3; ++i) {
    // The flag is raised before each frame so that the scrolling does not depend on text being
    // under the pointer. The pointer also moves by 0.1 each time, which makes every event a real
    // movement.
    area.scroll().drag_select_armed = true;
    area.frames.pending.push_back(tk::event::PointerMoved{{at.x, vp.max.y - 20.0f + 0.1f * i}});
    area.frames.run(*area.app);
  }
  EXPECT_GT(area.scroll().scroll_offset[1], before);
  ASSERT_TRUE(view.find);
  EXPECT_TRUE(view.find->navigated);
  EXPECT_FALSE(view.find->anchor_page);
  area.button({at.x, vp.max.y - 20.0f}, tk::PointerButton::Primary, false);
  area.frames.run(*area.app);
}

TEST(CanvasArea, ASecondaryClickBesideThePagesLetsTheCommentSelectionGo) {
  quarn_testkit::PdfBuilder b;
  // The rectangle runs from 300 to 400 on both axes, so its middle is at (350, 350) in PDF points,
  // measured from the lower left corner of the page.
  b.add_page("", 612, 792, "/Annots [<< /Type /Annot /Subtype /Square /Rect [300 300 400 400] >>]");
  OpenedArea area(b.build());
  auto& view = area.app->view_state.views.at(0);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  // The selection is set again before each click, so what remains afterwards is the work of that
  // click. Popups are closed at the end because an open menu could take the next click in place of
  // the area.
  auto secondary_click = [&](tk::Vec2 at) {
    view.comments.selected = {0, 0};
    area.frames.pending.push_back(tk::event::PointerMoved{at});
    area.button(at, tk::PointerButton::Secondary, true);
    area.frames.run(*area.app);
    area.button(at, tk::PointerButton::Secondary, false);
    area.frames.run(*area.app);
    area.frames.ctx.close_all_popups();
  };
  // On the square comment, the page takes the click and the comment stays selected.
  secondary_click({page.min.x + page.width() * 350.0f / 612.0f, page.min.y + page.height() * (792.0f - 350.0f) / 792.0f});
  EXPECT_EQ(view.comments.selected, (std::pair<std::size_t, std::size_t>{0, 0})) << "a page took the click";
  ASSERT_TRUE(view.requests.context_point) << "the page says where the click landed";
  const tk::Rect vp = view.viewport;
  // The second click lands 10 inside the left edge of the viewport, so the strip beside the page
  // has to be wider than that, or the click would reach the page.
  ASSERT_GT(page.min.x - vp.min.x, 20.0f);
  // Beside the pages the earlier click's point and a selected link are
  // let go too, so the menu there is not the one of the earlier click.
  view.requests.selected_link = quarn_desktop::canvas::LinkRef{0, 0};
  secondary_click({vp.min.x + 10.0f, page.center().y});
  EXPECT_FALSE(view.comments.selected);
  EXPECT_FALSE(view.requests.context_point);
  EXPECT_FALSE(view.requests.selected_link);
}

// A right click inside a selection of three comments keeps all three, each
// once, whichever of them it lands on; the clicked one becomes the primary.
TEST(CanvasArea, ASecondaryClickOnASelectedCommentKeepsTheSelection) {
  using Key = std::pair<std::size_t, std::size_t>;
  quarn_testkit::PdfBuilder b;
  // The squares have their middles at x = 150, 300 and 450, all at y = 350, which is what lets the
  // loop find the clicked one with 150 + 150 × clicked.
  b.add_page("", 612, 792,
             "/Annots [<< /Type /Annot /Subtype /Square /Rect [100 300 200 400] >>"
             " << /Type /Annot /Subtype /Square /Rect [250 300 350 400] >>"
             " << /Type /Annot /Subtype /Square /Rect [400 300 500 400] >>]");
  OpenedArea area(b.build());
  auto& view = area.app->view_state.views.at(0);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  struct Case {
    std::size_t clicked;
    std::vector<Key> after;  // primary first
  };
  // A clicked extra leaves its place in the list and the former primary goes to the end. Clicking
  // comment 1 with 0 as primary and 1, 2 as extras therefore gives 1, 2, 0.
  const std::vector<Case> cases{
      {0, {{0, 0}, {0, 1}, {0, 2}}},  // the primary stays as it is
      {1, {{0, 1}, {0, 2}, {0, 0}}},  // an extra trades places with the primary
      {2, {{0, 2}, {0, 1}, {0, 0}}},
  };
  for (const Case& c : cases) {
    // Clicking changes both the primary and the extras, so each case sets them afresh; otherwise
    // its result would depend on the case before.
    view.comments.selected = Key{0, 0};
    view.comments.also_selected = {{0, 1}, {0, 2}};
    const float x = 150.0f + 150.0f * static_cast<float>(c.clicked);
    const tk::Vec2 at{page.min.x + page.width() * x / 612.0f, page.min.y + page.height() * (792.0f - 350.0f) / 792.0f};
    area.frames.pending.push_back(tk::event::PointerMoved{at});
    area.button(at, tk::PointerButton::Secondary, true);
    area.frames.run(*area.app);
    area.button(at, tk::PointerButton::Secondary, false);
    area.frames.run(*area.app);
    area.frames.ctx.close_all_popups();
    EXPECT_EQ(view.comments.selection(), c.after) << "clicked " << c.clicked;
    // A former primary that was added without taking the clicked comment out of the extras would
    // leave three extras, with one comment listed twice.
    EXPECT_EQ(view.comments.also_selected.size(), 2u) << "clicked " << c.clicked;
    EXPECT_FALSE(view.comments.is_selected(Key{0, 3}));
  }
}

TEST(CanvasArea, EscapeEndsATextSelectionDragUntilTheNextPress) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  b.add_page("BT /F1 12 Tf 72 700 Td (Alpha Beta Gamma Delta Omega) Tj ET\n");
  const std::vector<std::uint8_t> bytes = b.build();
  OpenedArea area(bytes);
  auto& view = area.app->view_state.views.at(0);
  // The page's text arrives some time after the page itself. The entry can be present and still
  // hold nothing, so both are checked; a drag before that would find no text to select.
  ASSERT_TRUE(open_support::eventually([&] {
    area.frames.run(*area.app);
    return view.cache.page_text.contains(0) && view.cache.page_text.at(0);
  }));
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  // Turns PDF points into a place on the screen. The page rectangle is a copy taken once, which
  // holds as long as the page is not scrolled or zoomed during the test.
  auto at = [&](float x, float y) {
    return tk::Vec2{page.min.x + page.width() * x / 612.0f, page.min.y + page.height() * (792.0f - y) / 792.0f};
  };
  auto move = [&](tk::Vec2 to) {
    area.frames.pending.push_back(tk::event::PointerMoved{to});
    area.frames.run(*area.app);
  };
  auto escape = [&] {
    area.frames.pending.push_back(tk::event::Key{tk::Key::Escape, true, false, {}});
    area.frames.pending.push_back(tk::event::Key{tk::Key::Escape, false, false, {}});
    area.frames.run(*area.app);
  };
  // The baseline is at 700 and the font is 12 points high, so 704 runs through the letters.
  const float y = 704.0f;
  move(at(74, y));
  area.button(at(74, y), tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  for (float x = 90; x <= 130; x += 20) move(at(x, y));
  const auto so_far = view.selection.text_selection;
  ASSERT_FALSE(so_far.is_none());
  escape();
  EXPECT_TRUE(view.scroll.escape_latch);
  // The selection is read again after Escape and the rest of the drag is compared with this copy,
  // so the test does not depend on whether Escape keeps or clears what was selected.
  const auto after_escape = view.selection.text_selection;
  for (float x = 150; x <= 250; x += 25) move(at(x, y));
  EXPECT_EQ(static_cast<int>(view.selection.text_selection.kind), static_cast<int>(after_escape.kind));
  EXPECT_EQ(view.selection.text_selection.focus, after_escape.focus) << "the rest of the drag selects nothing";
  area.button(at(250, y), tk::PointerButton::Primary, false);
  // The first frame carries the release and the second has no button held and no event, which is
  // when the latch ends.
  area.frames.run(*area.app);
  area.frames.run(*area.app);
  EXPECT_FALSE(view.scroll.escape_latch);

  // A new press and drag selects again.
  area.button(at(74, y), tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  for (float x = 100; x <= 250; x += 30) move(at(x, y));
  area.button(at(250, y), tk::PointerButton::Primary, false);
  area.frames.run(*area.app);
  // The first drag had got to x = 130 when Escape came and this one goes to 250, so a larger focus
  // proves that the new drag selected on its own and did not just bring back the old selection.
  EXPECT_GT(view.selection.text_selection.focus, so_far.focus);
}

// The Escape latch ends with a frame whose last primary event is a press:
// a click pressed and let go within one frame leaves it set until a frame
// passes with nothing held.
TEST(CanvasArea, TheEscapeLatchEndsOnAFrameEndingInAPress) {
  OpenedArea area(1);
  auto& view = area.app->view_state.views.at(0);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Vec2 at = view.page_frames.front().rect.center();
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.frames.run(*area.app);
  struct Case {
    const char* how;
    std::vector<bool> presses;  // the frame's primary events, in order
    bool latched_after;
  };
  const Case cases[] = {
      {"press then release", {true, false}, true},
      {"release then press", {false, true}, false},
      {"a press alone", {true}, false},
  };
  for (const Case& c : cases) {
    view.scroll.escape_latch = true;
    // The events of a case go into one frame together, since their order within the frame is what
    // is tested.
    for (bool pressed : c.presses) area.button(at, tk::PointerButton::Primary, pressed);
    area.frames.run(*area.app);
    EXPECT_EQ(view.scroll.escape_latch, c.latched_after) << c.how;
    // Two of the cases end with the button held, so it is released here before the next case. The
    // frame after the release has no events, which also ends the latch that the first case leaves
    // set.
    area.button(at, tk::PointerButton::Primary, false);
    area.frames.run(*area.app);
    area.frames.run(*area.app);
    EXPECT_FALSE(view.scroll.escape_latch) << c.how << ": nothing held and nothing happening ends it";
  }
}

// While the table export asks for a zone, a drag over the page's text
// draws the zone and selects no text; once the zone is drawn the same drag
// selects text again.
TEST(CanvasArea, ADragThatDrawsTheTableZoneSelectsNoText) {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1", "Helvetica");
  // The text starts at x = 72 with its baseline at 700. Both drags start at x = 74 and cross it,
  // so the second one shows that the first would have selected text if the zone had not taken it.
  b.add_page("BT /F1 12 Tf 72 700 Td (Alpha Beta Gamma Delta Omega) Tj ET\n");
  OpenedArea area(b.build());
  auto& view = area.app->view_state.views.at(0);
  ASSERT_TRUE(open_support::eventually([&] {
    area.frames.run(*area.app);
    return view.cache.page_text.contains(0) && view.cache.page_text.at(0);
  }));
  area.app->tools.active_tool = std::string("ocr_tables");
  area.app->tools.left_panel_open = true;
  auto& draft = area.app->parts().tables().draft;
  area.frames.run(*area.app);  // the panel takes up the document
  draft.marking = true;  // "Select page region"
  area.frames.run(*area.app);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  auto at = [&](float x, float y) {
    return tk::Vec2{page.min.x + page.width() * x / 612.0f, page.min.y + page.height() * (792.0f - y) / 792.0f};
  };
  auto drag = [&](tk::Vec2 from, tk::Vec2 to) {
    area.frames.pending.push_back(tk::event::PointerMoved{from});
    area.frames.run(*area.app);
    area.button(from, tk::PointerButton::Primary, true);
    area.frames.run(*area.app);
    for (int i = 1; i <= 4; ++i) {
      area.frames.pending.push_back(tk::event::PointerMoved{from + (to - from) * (i / 4.0f)});
      area.frames.run(*area.app);
      // Checked at every step, so a selection that appears during the drag and is dropped at the
      // end is caught too. In the second drag marking is off, and the condition then holds
      // whatever is selected.
      EXPECT_TRUE(view.selection.text_selection.is_none() || !draft.marking) << "step " << i;
    }
    area.button(to, tk::PointerButton::Primary, false);
    for (int i = 0; i < 2; ++i) area.frames.run(*area.app);
  };
  drag(at(74, 710), at(200, 690));
  EXPECT_TRUE(view.selection.text_selection.is_none()) << "the zone's drag selects nothing";
  EXPECT_TRUE(draft.zone) << "the zone is drawn";
  // Drawing the zone switches marking off by itself. This is what hands the next drag back to the
  // text selection, with no further step by the user.
  EXPECT_FALSE(draft.marking);
  drag(at(74, 704), at(200, 704));
  EXPECT_FALSE(view.selection.text_selection.is_none()) << "with the zone drawn a drag selects text again";
}

TEST(CanvasArea, APressOnAPageEndsSelectAllAndALatchedPageStillTakesTheMenuPoint) {
  OpenedArea area(2);
  auto& view = area.app->view_state.views.at(0);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Vec2 at = view.page_frames.front().rect.center();
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.frames.run(*area.app);

  view.selection.all_pages_selected = true;
  area.button(at, tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  EXPECT_FALSE(view.selection.all_pages_selected);
  area.button(at, tk::PointerButton::Primary, false);
  area.frames.run(*area.app);

  // After Escape the page tools take nothing, but a right click still says
  // where the page menu opens.
  view.requests.context_point.reset();
  view.scroll.escape_latch = true;
  area.button(at, tk::PointerButton::Secondary, true);
  area.frames.run(*area.app);
  area.button(at, tk::PointerButton::Secondary, false);
  area.frames.run(*area.app);
  ASSERT_TRUE(view.requests.context_point);
  EXPECT_EQ(view.requests.context_point->page, view.page_frames.front().page);
}

// In full-screen presentation a click asks for a page step, forward or,
// with Shift, back; a press that travels past the toolkit's drag distance
// before it comes up is a drag and asks for none, on the page or beside it.
TEST(CanvasArea, APresentationClickStepsForwardAndAShiftClickBack) {
  struct Case {
    const char* what;
    bool shift;
    bool beside;                  // pressed on the black beside the page
    // The moves are offsets from the press and not from one another. The drag that returns to (0,
    // 0) after going 30 away still counts as a drag, so the farthest distance reached decides and
    // not the distance at the release.
    std::vector<tk::Vec2> moves;  // where the held pointer goes, from the press
    std::optional<StepDirection> step;
  };
  const Case cases[] = {
      {"a click", false, false, {}, StepDirection::Forward},
      {"a Shift-click", true, false, {}, StepDirection::Back},
      {"a click beside the page", false, true, {}, StepDirection::Forward},
      {"a shaky click", false, false, {{3, 2}, {1, 3}}, StepDirection::Forward},
      {"a drag beside the page", false, true, {{40, 20}, {80, 40}, {120, 60}}, std::nullopt},
      {"a drag on the page", false, false, {{40, 20}, {80, 40}, {120, 60}}, std::nullopt},
      {"a drag back to where it began", false, true, {{30, 0}, {0, 0}}, std::nullopt},
      {"a Shift-drag", true, true, {{60, 30}, {120, 60}}, std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case gets an application of its own, because full screen and a waiting step would
    // otherwise carry over to the next case.
    OpenedArea area(5);
    area.app->set_full_screen(true);
    auto& view = area.app->view_state.views.at(0);
    for (int i = 0; i < 3; ++i) area.frames.run(*area.app);
    ASSERT_TRUE(view.saved_view);
    ASSERT_FALSE(view.page_frames.empty());
    const tk::Rect page = view.page_frames.front().rect;
    // The press beside the page is 10 in from the edge and the longest drag goes 120 to the right,
    // so 130 is needed for the whole drag to stay off the page.
    ASSERT_GT(page.min.x - view.viewport.min.x, 150.0f) << "no room beside the page";
    const tk::Vec2 at = c.beside ? tk::Vec2{view.viewport.min.x + 10, page.center().y} : page.center();
    area.frames.pending.push_back(tk::event::PointerMoved{at});
    area.frames.run(*area.app);
    area.button(at, tk::PointerButton::Primary, true);
    area.frames.run(*area.app);
    for (const tk::Vec2 d : c.moves) {
      area.frames.pending.push_back(tk::event::PointerMoved{at + d});
      area.frames.run(*area.app);
    }
    // Shift known only from the release itself, as a quick Shift-click
    // may bring it.
    tk::Modifiers mods;
    mods.shift = c.shift;
    const tk::Vec2 up = c.moves.empty() ? at : at + c.moves.back();
    area.frames.pending.push_back(tk::event::PointerButton{up, tk::PointerButton::Primary, false, mods});
    area.frames.run(*area.app);
    // The step is read in the frame of the release, while it still waits out the double-click
    // delay that page_step_timer applies. The check also guards the dereference in the next line.
    ASSERT_EQ(view.scroll.page_step.has_value(), c.step.has_value());
    if (c.step) EXPECT_EQ(view.scroll.page_step->direction, *c.step);
  }
}

// The clipboard tool offering a fixed PNG (or nothing), counting its runs.
struct ClipboardPicture : quarn_platform::process::Runner {
  // An empty picture makes run report 1 where a filled one reports 0, as a tool does that found
  // nothing to offer. The count lets a test prove when the clipboard was left alone.
  std::vector<std::uint8_t> png;
  int runs = 0;
  std::expected<quarn_platform::process::ToolOutput, std::string> run(const quarn_platform::process::ToolRun&) override {
    ++runs;
    return quarn_platform::process::ToolOutput{png.empty() ? 1 : 0, png, false};
  }
};

// Paste is offered when a paste would find a picture, from the sources the
// paste itself takes; the system clipboard is looked at only on the frame
// of the secondary press that opens the menu.
TEST(CanvasArea, ThePageMenuOffersPasteOnlyWithAPictureToPaste) {
  namespace images_ns = quarn_desktop::tools::images;
  // 2 × 2 pixels with 3 channels take 12 bytes. The copies kept by the program below have 4
  // channels and so take 16.
  const auto picture = *quarn_filters::codec::png::encode(2, 2, 3, std::vector<std::uint8_t>(12, 200));
  struct Case {
    const char* what;
    bool use_system;
    bool copied;
    std::optional<images_ns::Clip> own;
    bool offered;
    std::optional<std::string> text;
    bool enabled;
  };
  const images_ns::Clip own_picture{images_ns::Clip::Image{std::vector<std::uint8_t>(16, 255), 2, 2}};
  const images_ns::Clip own_text{images_ns::Clip::Text{"words"}};
  // The answers come in a fixed order: the program's own entry first, then text on the clipboard,
  // then the tool. With the system clipboard switched off, the picture last copied in the program
  // decides alone.
  const Case cases[] = {
      {"own copies only, nothing copied", false, false, std::nullopt, true, std::nullopt, false},
      {"own copies only, a picture copied", false, true, std::nullopt, false, std::nullopt, true},
      {"the system clipboard's picture", true, false, std::nullopt, true, std::nullopt, true},
      {"text on the system clipboard", true, true, std::nullopt, true, "words", false},
      {"nothing on the system clipboard", true, true, std::nullopt, false, std::nullopt, false},
      // Empty text is what this window copied; the tool is not asked, since
      // it would wait on this very window.
      {"an empty copy of this window's", true, true, std::nullopt, false, "", false},
      {"the program's own picture entry", true, false, own_picture, false, std::nullopt, true},
      {"the program's own text entry", true, true, own_text, true, std::nullopt, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    OpenedArea area(2);
    auto& images = area.app->parts().images();
    auto tool = std::make_shared<ClipboardPicture>();
    if (c.offered) tool->png = picture;
    images.image_clipboard = {tool, quarn_platform::os_clipboard::Backend::X11};
    // The reader is shared by the whole process and is set before the secondary press that
    // consults it. It captures a copy of the text, so it does not depend on the case it came from.
    quarn_platform::os_clipboard::set_text_reader([text = c.text] { return text; });
    images.system_clipboard_images = c.use_system;
    images.own_clip = c.own;
    if (c.copied) images.last_image = images_ns::LastImage{2, 2, std::vector<std::uint8_t>(16, 255)};
    auto& view = area.app->view_state.views.at(0);
    ASSERT_FALSE(view.page_frames.empty());
    const tk::Vec2 at = view.page_frames.front().rect.center();
    area.frames.pending.push_back(tk::event::PointerMoved{at});
    area.frames.run(*area.app);
    // The pointer has been over the page for a frame and the tool has still not run. Asking on
    // hover would start an outside program over and over while the pointer moves.
    EXPECT_EQ(tool->runs, 0) << "no menu can open without a secondary press";
    area.button(at, tk::PointerButton::Secondary, true);
    area.frames.run(*area.app);
    area.button(at, tk::PointerButton::Secondary, false);
    area.frames.run(*area.app);
    area.frames.run(*area.app);
    const auto paste = labels(area.frames, "Paste");
    ASSERT_FALSE(paste.empty());
    EXPECT_EQ(paste.front()->enabled, c.enabled);
    // Read once, on the press, and only when neither the program's own
    // entry nor text on the clipboard already answers.
    EXPECT_EQ(tool->runs, c.use_system && !c.own && !c.text ? 1 : 0);
  }
  // An empty function takes the test's reader out again, so that later tests do not get the text
  // of the last case.
  quarn_platform::os_clipboard::set_text_reader({});
}

TEST(CanvasArea, ARetypedTextBoxHasThePageWithoutItBehindIt) {
  namespace bg = quarn_desktop::tools::edit_text_ui::background;
  OpenedArea area(1);
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  // The rectangle is in PDF points, given as left, bottom, right and top: 200 wide and 30 high.
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(area.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  area.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  auto& view = area.app->view_state.views.at(0);
  view.content.draft = quarn_desktop::tools::content_ui::TextDraft::of(0, 0, box);
  // The view holds the background as a pointer to void, so it is cast to its type here. It is
  // looked up anew on each use, because a frame may replace or drop the object and a kept pointer
  // would then dangle.
  auto held = [&]() -> bg::TextBackground* { return static_cast<bg::TextBackground*>(view.added_text_background.get()); };
  ASSERT_TRUE(open_support::eventually([&] {
    area.frames.run(*area.app);
    return held() && held()->render.texture;
  }));
  ASSERT_TRUE(held()->target);
  EXPECT_EQ(held()->target->kind, 1);
  EXPECT_EQ(held()->target->page, 0u);
  EXPECT_FALSE(held()->render.failure);

  // Once the box is no longer retyped the picture goes.
  view.content.draft.reset();
  area.frames.run(*area.app);
  EXPECT_EQ(held(), nullptr);

  // The picture belongs to the tab: closing it while the box is retyped
  // lets it go.
  view.content.draft = quarn_desktop::tools::content_ui::TextDraft::of(0, 0, box);
  ASSERT_TRUE(open_support::eventually([&] {
    area.frames.run(*area.app);
    return held() && held()->render.texture;
  }));
  // A weak pointer is taken before the tab is closed. It does not keep the picture alive, and it
  // can still be asked afterwards, when the view and the reference to it can no longer be used.
  const std::weak_ptr<void> picture = view.added_text_background;
  area.app->close_tab(0);
  area.frames.run(*area.app);
  EXPECT_TRUE(picture.expired());
}

TEST(CanvasArea, ADraggedTextBoxShowsThePageWithoutItAndItselfWhereItGoes) {
  namespace cu = quarn_desktop::tools::content_ui;
  OpenedArea area(1);
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(area.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  area.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  auto& view = area.app->view_state.views.at(0);
  view.content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  for (int i = 0; i < 3; ++i) area.frames.run(*area.app);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  // The middle of the box is (200, 615) in PDF points, so the press lands inside the selected box
  // and starts moving it.
  const tk::Vec2 at{page.min.x + page.width() * 200.0f / 612.0f, page.min.y + page.height() * (792.0f - 615.0f) / 792.0f};
  auto held = [&]() -> cu::MoveBackground* { return static_cast<cu::MoveBackground*>(view.content_move.get()); };
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.frames.run(*area.app);
  area.button(at, tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  tk::Vec2 to = at;
  for (int i = 1; i <= 4; ++i) {
    to = {at.x + 10.0f * i, at.y + 5.0f * i};
    area.frames.pending.push_back(tk::event::PointerMoved{to});
    area.frames.run(*area.app);
  }
  // While the drag lasts: the page without the box and the box alone.
  ASSERT_TRUE(open_support::eventually([&] {
    // The pointer event is repeated at the same place so that frames keep coming with the drag in
    // progress while the two pictures are rendered.
    area.frames.pending.push_back(tk::event::PointerMoved{to});
    area.frames.run(*area.app);
    return held() && held()->background.texture && held()->item.texture;
  }));
  EXPECT_TRUE(held()->prepared);
  ASSERT_TRUE(held()->target);
  EXPECT_EQ(held()->target->page, 0u);
  EXPECT_EQ(held()->target->unit, 0u);
  EXPECT_FALSE(held()->background.failure || held()->item.failure);
  EXPECT_FALSE(held()->shown);

  // Let go: the box is placed where it was dragged and the previews stay
  // until the page shows it there, then go. The page's fresh render is held
  // meanwhile: a one-page render can otherwise come back within the frame
  // that let go, and the previews rightly go with it.
  std::optional<open_support::FakeRenderer> page_render;
  page_render.emplace(open_support::FakeRenderer::kNone, 0);
  area.button(to, tk::PointerButton::Primary, false);
  area.frames.run(*area.app);
  ASSERT_TRUE(held());
  EXPECT_TRUE(held()->shown);
  EXPECT_TRUE(held()->placed);
  area.frames.run(*area.app);
  EXPECT_TRUE(held() && held()->shown) << "the previews wait for the page's fresh picture";
  page_render.reset();
  ASSERT_TRUE(open_support::eventually([&] {
    area.frames.run(*area.app);
    // Either outcome counts as gone: the state object may be dropped altogether, or stay behind
    // without anything prepared.
    return !held() || !held()->prepared;
  }));
  const auto* doc = area.app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->added().items.size(), 1u);
  const auto& moved = std::get<quarn_edit::added::types::AddedText>(doc->added().items[0].content);
  EXPECT_GT(moved.rect[0], 100.0) << "the box went right";

  // The previews' state belongs to the tab and goes when it is closed.
  ASSERT_TRUE(view.content_move);
  const std::weak_ptr<void> previews = view.content_move;
  area.app->close_tab(0);
  area.frames.run(*area.app);
  EXPECT_TRUE(previews.expired());
}

// Closing a tab (here with its shortcut, in a frame as the window does) lets
// every texture of its view go: page rasters, tiles, thumbnails and previews.
TEST(CanvasArea, ClosingATabFreesItsPageTextures) {
  OpenedArea area(3);
  auto& view = area.app->view_state.views.at(0);
  std::vector<tk::TextureId> textures;
  // At least one page raster must exist before the ids are collected, or the comparison at the end
  // could pass with an empty list.
  ASSERT_TRUE(open_support::eventually([&] {
    area.frames.run(*area.app);
    return !view.cache.page_rasters.empty();
  }));
  const auto& cache = view.cache;
  // The ids are copied out of the caches, since the caches go with the view when the tab is closed
  // and could not be read afterwards.
  for (const auto& [p, t] : cache.page_rasters) textures.push_back(t.texture);
  for (const auto& [k, t] : cache.tiles) textures.push_back(t.texture);
  for (const auto& [p, t] : cache.thumbnails) textures.push_back(t.texture);
  for (const auto& [p, t] : cache.grid_thumbnails) textures.push_back(t.texture);
  // Shows that a live texture has pixels in this context, so that a null later on means that the
  // texture was let go.
  for (tk::TextureId id : textures) ASSERT_NE(area.frames.ctx.texture_pixels(id), nullptr) << id;

  area.frames.pending.push_back(tk::event::Key{tk::Key::W, true, false, tk::Modifiers::CTRL()});
  area.frames.pending.push_back(tk::event::Key{tk::Key::W, false, false, tk::Modifiers::CTRL()});
  area.frames.run(*area.app);
  area.frames.run(*area.app);
  ASSERT_TRUE(area.app->docs.tabs.empty());
  for (tk::TextureId id : textures) EXPECT_EQ(area.frames.ctx.texture_pixels(id), nullptr) << id;
}

// Under the Crop tool, with the Edit tools' panel open, a drag over the
// selected text box both moves the box and drags out a crop; the crop is taken before the box, so the release
// keeps the move and the page keeps its crop box.
TEST(CanvasArea, UnderTheCropToolADragOverTheSelectedTextBoxMovesTheBox) {
  OpenedArea area(1);
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(area.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  area.app->tools.quick_tool = quarn_desktop::state::tool::Crop{};
  // The Edit tools' panel keeps added boxes movable under any tool.
  area.app->tools.active_tool = std::string("edit");
  area.app->tools.left_panel_open = true;
  auto& view = area.app->view_state.views.at(0);
  view.content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  for (int i = 0; i < 3; ++i) area.frames.run(*area.app);
  ASSERT_FALSE(view.page_frames.empty());
  const auto* doc = area.app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  // A copy and not a reference, because the document is changed in between and the two boxes have
  // to be compared side by side.
  const auto box_before = doc->info().pages[0].bbox;
  const tk::Rect page = view.page_frames.front().rect;
  const tk::Vec2 at{page.min.x + page.width() * 200.0f / 612.0f, page.min.y + page.height() * (792.0f - 615.0f) / 792.0f};
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.frames.run(*area.app);
  area.button(at, tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  tk::Vec2 to = at;
  for (int i = 1; i <= 4; ++i) {
    to = {at.x + 10.0f * i, at.y + 10.0f * i};
    area.frames.pending.push_back(tk::event::PointerMoved{to});
    area.frames.run(*area.app);
  }
  area.button(to, tk::PointerButton::Primary, false);
  for (int i = 0; i < 4; ++i) area.frames.run(*area.app);
  // Fetched again after the edit, as the earlier pointer need not lead to the document's present
  // state.
  doc = area.app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->added().items.size(), 1u);
  const auto& moved = std::get<quarn_edit::added::types::AddedText>(doc->added().items[0].content);
  EXPECT_GT(moved.rect[0], 100.0) << "the box went right";
  const auto box_after = doc->info().pages[0].bbox;
  for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(box_after[i], box_before[i]) << "no crop, side " << i;
}

TEST(CanvasArea, EscapeDuringADragOfATextBoxLeavesItWhereItWas) {
  namespace cu = quarn_desktop::tools::content_ui;
  OpenedArea area(1);
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(area.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  area.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  auto& view = area.app->view_state.views.at(0);
  view.content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  for (int i = 0; i < 3; ++i) area.frames.run(*area.app);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  const tk::Vec2 at{page.min.x + page.width() * 200.0f / 612.0f, page.min.y + page.height() * (792.0f - 615.0f) / 792.0f};
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.frames.run(*area.app);
  area.button(at, tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  tk::Vec2 to = at;
  for (int i = 1; i <= 4; ++i) {
    to = {at.x + 10.0f * i, at.y + 5.0f * i};
    area.frames.pending.push_back(tk::event::PointerMoved{to});
    area.frames.run(*area.app);
  }
  // The button is still down at this point. The release comes after Escape, so the test covers a
  // release that would normally place the box.
  area.frames.pending.push_back(tk::event::Key{tk::Key::Escape, true, false, {}});
  area.frames.pending.push_back(tk::event::Key{tk::Key::Escape, false, false, {}});
  area.frames.run(*area.app);
  EXPECT_TRUE(view.scroll.escape_latch);
  area.button(to, tk::PointerButton::Primary, false);
  for (int i = 0; i < 4; ++i) area.frames.run(*area.app);
  // No edit may be waiting either: a move that was queued and not yet applied would leave the
  // rectangle checked below unchanged for the moment and shift the box a few frames later.
  EXPECT_FALSE(view.requests.edit_waiting());
  const auto* doc = area.app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  ASSERT_EQ(doc->added().items.size(), 1u);
  const auto& kept = std::get<quarn_edit::added::types::AddedText>(doc->added().items[0].content);
  EXPECT_DOUBLE_EQ(kept.rect[0], 100.0) << "the cancelled drag moved nothing";
  auto* held = static_cast<cu::MoveBackground*>(view.content_move.get());
  EXPECT_TRUE(!held || !held->prepared) << "and its previews went";
}

// The file reloaded from disk while an added item is dragged: the new
// version's view ends the drag, and letting the button go moves nothing.
TEST(CanvasArea, AReloadDuringADragOfATextBoxLeavesItWhereItWas) {
  OpenedArea area(1);
  quarn_edit::added::types::AddedText box;
  box.text = "Hello";
  box.rect = {100, 600, 300, 630};
  ASSERT_TRUE(area.app->apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::AddText{box, 0})));
  area.app->tools.quick_tool = quarn_desktop::state::tool::AddText{};
  auto& view = area.app->view_state.views.at(0);
  view.content.selected = std::pair<std::size_t, std::size_t>{0, 0};
  for (int i = 0; i < 3; ++i) area.frames.run(*area.app);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  const tk::Vec2 at{page.min.x + page.width() * 200.0f / 612.0f, page.min.y + page.height() * (792.0f - 615.0f) / 792.0f};
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.frames.run(*area.app);
  area.button(at, tk::PointerButton::Primary, true);
  area.frames.run(*area.app);
  tk::Vec2 to = at;
  for (int i = 1; i <= 4; ++i) {
    to = {at.x + 10.0f * i, at.y + 5.0f * i};
    area.frames.pending.push_back(tk::event::PointerMoved{to});
    area.frames.run(*area.app);
  }
  const auto* doc = area.app->docs.session.get(view.doc);
  ASSERT_TRUE(doc);
  // The view is told of a new version with the information of the same document. Page sizes and
  // the box stay as they were, so nothing but the end of the drag can explain that the release
  // moves nothing.
  quarn_desktop::canvas::cache::document_replaced(view, doc->info());
  area.frames.run(*area.app);
  area.button(to, tk::PointerButton::Primary, false);
  for (int i = 0; i < 4; ++i) area.frames.run(*area.app);
  EXPECT_FALSE(view.requests.edit_waiting());
  ASSERT_EQ(doc->added().items.size(), 1u);
  const auto& kept = std::get<quarn_edit::added::types::AddedText>(doc->added().items[0].content);
  EXPECT_DOUBLE_EQ(kept.rect[0], 100.0) << "the drag begun on the old version moved nothing";
}

TEST(CanvasArea, AnItemPreviewTakesTheItemFromWhereItWasToWhereItGoes) {
  namespace cu = quarn_desktop::tools::content_ui;
  quarn_render::inspect::model::PageInfo info;
  info.size = {100, 200};
  // The page of 100 × 200 is shown upright and turned by a quarter, where it fills 200 × 100. The
  // target corners are the same in both passes, while the place in the picture differs.
  for (const std::uint16_t rotation : {std::uint16_t{0}, std::uint16_t{90}}) {
    const auto xf = quarn_desktop::canvas::xform::PageXform::of(
        rotation == 0 ? tk::Rect::from_min_size({0, 0}, {100, 200}) : tk::Rect::from_min_size({0, 0}, {200, 100}),
        info, rotation);
    const tk::Rect from = tk::Rect::from_min_max({9, 19}, {29, 39});
    const tk::Rect to = tk::Rect::from_min_max({49, 59}, {69, 79});
    const auto quad = cu::moved_item_quad(xf, from, to);
    // Placed at the target grown by one point.
    EXPECT_EQ(quad[0].pos, (tk::Vec2{48, 58}));
    EXPECT_EQ(quad[2].pos, (tk::Vec2{70, 80}));
    // Taken from the item's own place grown by one point, in the page's
    // own orientation.
    const tk::Vec2 first = rotation == 0 ? tk::Vec2{8.0f / 100, 18.0f / 200} : tk::Vec2{18.0f / 100, 1 - 8.0f / 200};
    // Upright, the corner (8, 18) is at 0.08 and 0.09 of the page. Turned, the 18 down the screen
    // becomes 0.18 across the page, and the 8 across is measured from the page's lower edge, 1 −
    // 0.04 = 0.96.
    EXPECT_NEAR(quad[0].uv.x, first.x, 1e-6) << rotation;
    EXPECT_NEAR(quad[0].uv.y, first.y, 1e-6) << rotation;
  }
}

TEST(CanvasArea, WhilePreparingTheFieldMenuComesBeforeTheLinkMenu) {
  quarn_testkit::PdfBuilder b;
  // The object numbers are reserved before the page is added, because the page's annotation list
  // has to name both objects before their contents are set.
  const auto field = b.reserve(), link = b.reserve();
  auto ref = [](std::uint32_t n) { return std::to_string(n) + " 0 R"; };
  b.add_page("", 612, 792, "/Annots [" + ref(field) + " " + ref(link) + "]");
  b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 272 720] /F 4 >>");
  b.set(link, "<< /Type /Annot /Subtype /Link /Rect [300 680 400 760] /A << /S /URI /URI (https://example.com/) >> >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + ref(field) + "] >>");
  OpenedArea area(b.build());
  for (const bool preparing : {false, true}) {
    area.app->tools.quick_tool = quarn_desktop::state::tool::Link{};
    // The form tool is active in both passes and only the open panel differs, so it takes both
    // together for the application to be preparing.
    area.app->tools.left_panel_open = preparing;
    area.app->tools.active_tool = std::string("form");
    auto& view = area.app->view_state.views.at(0);
    for (int i = 0; i < 2; ++i) area.frames.run(*area.app);
    ASSERT_EQ(area.app->is_preparing(), preparing);
    ASSERT_FALSE(view.page_frames.empty());
    const tk::Rect page = view.page_frames.front().rect;
    // The point (350, 720) is inside the link, which spans 300 to 400, and to the right of the
    // field, which ends at 272. The menu therefore opens from a click on the link in both passes.
    const tk::Vec2 at{page.min.x + page.width() * 350.0f / 612.0f, page.min.y + page.height() * (792.0f - 720.0f) / 792.0f};
    area.frames.pending.push_back(tk::event::PointerMoved{at});
    area.button(at, tk::PointerButton::Secondary, true);
    area.frames.run(*area.app);
    area.button(at, tk::PointerButton::Secondary, false);
    area.frames.run(*area.app);
    // A primary field and a selected link both stand while the menu is open.
    view.prepare.primary = std::pair<std::string, std::size_t>{"name", 0};
    view.requests.selected_link = quarn_desktop::canvas::LinkRef{0, 0};
    area.frames.run(*area.app);
    ASSERT_TRUE(area.frames.ctx.is_popup_open(area.scroll().pages_id->with("context-menu"))) << "preparing " << preparing;
    EXPECT_EQ(labels(area.frames, "Remove all links").empty(), preparing) << "preparing " << preparing;
    EXPECT_EQ(labels(area.frames, "Duplicate…").empty(), !preparing) << "preparing " << preparing;
    // The second pass must begin without an open menu and without either selection, or it would be
    // testing what the first one left behind.
    area.frames.ctx.close_all_popups();
    view.prepare.primary.reset();
    view.requests.selected_link.reset();
    area.frames.run(*area.app);
  }
}

TEST(CanvasArea, ThePreparedFieldIsLetGoWhenPreparationEnds) {
  quarn_testkit::PdfBuilder b;
  const auto field = b.reserve();
  b.add_page("", 612, 792, "/Annots [" + std::to_string(field) + " 0 R]");
  b.set(field, "<< /Type /Annot /Subtype /Widget /FT /Tx /T (name) /Rect [72 700 272 720] /F 4 >>");
  b.add_catalog_entry("/AcroForm << /Fields [" + std::to_string(field) + " 0 R] >>");
  OpenedArea area(b.build());
  auto& view = area.app->view_state.views.at(0);
  using W = std::pair<std::string, std::size_t>;
  area.app->tools.left_panel_open = true;
  area.app->tools.active_tool = std::string("form");
  ASSERT_TRUE(area.app->is_preparing());
  view.prepare.primary = W{"name", 0};
  area.frames.run(*area.app);
  EXPECT_EQ(view.prepare.primary, (W{"name", 0})) << "kept while preparing";
  area.app->tools.left_panel_open = false;
  ASSERT_FALSE(area.app->is_preparing());
  // Closing the panel does not clear the field by itself; the next frame notices that preparation
  // has ended and lets it go.
  area.frames.run(*area.app);
  EXPECT_FALSE(view.prepare.primary);
}

TEST(CanvasArea, ARightClickOnThePictureBeingCroppedLeavesNoMenuOpen) {
  quarn_testkit::PdfBuilder b;
  const std::uint32_t image = b.add_stream(
      "/Type /XObject /Subtype /Image /Width 2 /Height 2 /ColorSpace /DeviceRGB /BitsPerComponent 8",
      std::string(12, '\x80'));
  b.add_resources_entry("/XObject << /Im1 " + std::to_string(image) + " 0 R >>");
  // The matrix scales the unit square to 200 × 150 and moves it to (100, 550), so the picture
  // covers x from 100 to 300 and y from 550 to 700. The click at (200, 620) is inside.
  b.add_page("q 200 0 0 150 100 550 cm /Im1 Do Q\n");
  OpenedArea area(b.build());
  area.app->tools.quick_tool = quarn_desktop::state::tool::EditText{};
  auto& view = area.app->view_state.views.at(0);
  for (int i = 0; i < 2; ++i) area.frames.run(*area.app);
  ASSERT_FALSE(view.page_frames.empty());
  const tk::Rect page = view.page_frames.front().rect;
  const tk::Vec2 at{page.min.x + page.width() * 200.0f / 612.0f, page.min.y + page.height() * (792.0f - 620.0f) / 792.0f};
  const tk::Id menu = area.scroll().pages_id->with("context-menu");
  // The pass without cropping is the control: it shows that the same click does open the menu, so
  // the closed menu of the second pass comes from the crop.
  for (const bool cropping : {false, true}) {
    view.requests.image_selection = quarn_desktop::canvas::ImageSelection{0, 0, cropping};
    // The crop is the picture's whole rectangle, so the click falls inside the crop as well as on
    // the picture.
    view.image_tool.crop = {100, 550, 300, 700};
    area.frames.run(*area.app);
    area.frames.pending.push_back(tk::event::PointerMoved{at});
    area.button(at, tk::PointerButton::Secondary, true);
    area.frames.run(*area.app);
    area.button(at, tk::PointerButton::Secondary, false);
    area.frames.run(*area.app);
    area.frames.run(*area.app);
    EXPECT_EQ(area.frames.ctx.is_popup_open(menu), !cropping) << "cropping " << cropping;
    area.frames.ctx.close_all_popups();
    area.frames.run(*area.app);
  }
}

TEST(CanvasArea, ASecondaryClickOnThePagesOpensTheirMenu) {
  OpenedArea area(2);
  ASSERT_TRUE(area.scroll().pages_id);
  tk::Vec2 at{720, 400};
  area.frames.pending.push_back(tk::event::PointerMoved{at});
  area.button(at, tk::PointerButton::Secondary, true);
  area.frames.run(*area.app);
  area.button(at, tk::PointerButton::Secondary, false);
  area.frames.run(*area.app);
  // The menu's id is derived from the pages' id, so the name has to match the one the area uses
  // when it opens the popup.
  EXPECT_TRUE(area.frames.ctx.is_popup_open(area.scroll().pages_id->with("context-menu")));
}

}  // namespace

}  // namespace QUARN_TEST_FILE
