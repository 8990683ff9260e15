/*
 * Drives the canvas scroll code with synthetic input and checks the movement it reports for wheel
 * notches, trackpad gestures, glides, page turns, edge scrolling and middle drags. Most cases go
 * through a driver that runs whole toolkit frames: events enter with the frame, the motion step
 * turns them into offsets, and state such as pending distance or glide speed stays in the driver's
 * Motion for the next frame. Time moves by an explicit amount per step, so bursts, pauses and
 * decay come out the same on each run. The pager, the fling sampler and the edge scroll function
 * are also called directly, where exact times or positions matter. A negative vertical wheel value
 * moves forward through the document, and the reported offset keeps that sign.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "quarn_desktop/canvas/motion.hpp"
#include "quarn_desktop/canvas/wheel_reset.hpp"
#include "quarn_platform/process.hpp"

namespace quarn_desktop::canvas {
namespace {

using tk::WheelPhase;
using tk::WheelUnit;

// The defaults describe one plain mouse notch: a line unit, no phase beyond Move, no modifiers.
// The unit and the source are what set a notch apart from a trackpad movement in these tests.
tk::Event wheel(float x, float y, WheelUnit unit = WheelUnit::Line, WheelPhase phase = WheelPhase::Move,
                tk::Modifiers mods = {}, std::uint8_t source = tk::wheel_source_mouse) {
  return tk::event::Wheel{{x, y}, mods, unit, phase, source};
}
// Point units are taken as distances already, so the amount comes back unscaled in precise_scroll
// and isn't multiplied by the line speed.
tk::Event pan(float dy, WheelPhase phase) {
  return wheel(0, dy, WheelUnit::Point, phase, {}, tk::wheel_source_trackpad);
}

// One view's area covering the whole screen, driven frame by frame.
struct Driver {
  tk::Context ctx;
  Motion motion;
  MotionFrame frame;
  double time = 10.0;
  // Kept apart from the `advance` of a step: smoothing goes by this frame length, while bursts and
  // pauses go by the clock. A step 0.05 s later therefore still releases a 1/60 s share of the
  // pending distance.
  float dt = 1.0f / 60.0f;
  tk::Vec2 pointer{400, 300};
  float line_speed = 100;
  tk::CursorIcon cursor = tk::CursorIcon::Default;
  bool repaint = false;  // the last frame asked for another

  Driver() { frame.rect = tk::Rect::from_min_size({0, 0}, {800, 600}); }

  // Runs one complete frame at the new time and returns what the motion step reported. ctx and
  // motion live on between calls, so consecutive steps act as consecutive frames of one view.
  MotionOutput step(std::vector<tk::Event> events = {}, double advance = 1.0 / 60.0) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.time = (time += advance);
    raw.dt = dt;
    // The pointer goes in before the caller's events, so a press or a notch in the same frame
    // already finds it in place.
    raw.events.push_back(tk::event::PointerMoved{pointer});
    for (auto& e : events) raw.events.push_back(std::move(e));
    ctx.input().line_scroll = line_speed;
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    // begin_motion has to come first because its drag result is an input of apply_motion. Painting
    // follows once the movement is settled, and the cursor and the repaint request can be read
    // only from the output of end_frame.
    const DragOutput drag = begin_motion(motion, ui, frame);
    MotionOutput out = apply_motion(motion, ui, frame, drag);
    paint_motion(motion, ui, frame);
    const tk::FrameOutput done = ctx.end_frame();
    cursor = done.cursor;
    repaint = done.repaint;
    return out;
  }
};

// A trackpad gesture at 3000 points per second, released at once.
void fling_at_3000(Driver& d) {
  // Five moves of 30 points at 0.01 s apart give 30 / 0.01 = 3000 points per second. The end
  // follows after 0.005 s, short enough that the fingers don't count as having rested.
  d.step({pan(0, WheelPhase::Start)}, 0.01);
  for (int i = 0; i < 5; ++i) d.step({pan(30, WheelPhase::Move)}, 0.01);
  d.step({pan(0, WheelPhase::End)}, 0.005);
}

TEST(CanvasMotion, ANotchMovesOneLineAtEachSpeedSmoothedOverFrames) {
  for (float speed : {50.0f, 100.0f, 200.0f}) {
    SCOPED_TRACE(speed);
    Driver d;
    d.line_speed = speed;
    const MotionOutput first = d.step({wheel(0, -1)});
    // 0.31870794 is 1 - 10^(-1/6): a frame of 1/60 s leaves 10^(-1/6) of the distance pending,
    // which amounts to nine tenths covered in 0.1 s. At speed 100 the first frame moves about
    // 31.87 points.
    EXPECT_NEAR(first.wheel_scroll.y, -0.31870794f * speed, 0.01f);
    EXPECT_EQ(first.precise_scroll.y, 0);
    float total = first.wheel_scroll.y;
    for (int i = 0; i < 120; ++i) total += d.step().wheel_scroll.y;
    EXPECT_NEAR(total, -speed, 1e-3f);
    // The remainder must end at exactly zero, not at an ever smaller fraction, so that the
    // smoothing comes to an end.
    EXPECT_EQ(d.motion.smooth_pending[1], 0);
  }
}

TEST(CanvasMotion, FastNotchesAccelerateUpToSixTimesAndAReversalDropsBack) {
  Driver d;
  d.frame.reduced_motion = true;  // the whole target in the frame
  std::vector<float> moved;
  // Notches 0.05 s apart form one run, and each adds 0.4 to the factor: the second gives 100 × 1.4
  // = 140 and the sixth 100 × 3 = 300. The fourteenth would reach 6.2 and is held at 6, hence 600.
  for (int i = 0; i < 18; ++i) moved.push_back(d.step({wheel(0, -1)}, 0.05).wheel_scroll.y);
  EXPECT_FLOAT_EQ(moved[0], -100);
  EXPECT_FLOAT_EQ(moved[1], -140);
  EXPECT_FLOAT_EQ(moved[5], -300);
  EXPECT_FLOAT_EQ(moved[13], -600);
  EXPECT_FLOAT_EQ(moved[17], -600);
  EXPECT_FLOAT_EQ(d.step({wheel(0, 1)}, 0.05).wheel_scroll.y, 100);
  // A slower notch after the run only slows down by one step.
  Driver e;
  e.frame.reduced_motion = true;
  for (int i = 0; i < 17; ++i) e.step({wheel(0, -1)}, 0.05);
  EXPECT_FLOAT_EQ(e.step({wheel(0, -1)}, 0.2).wheel_scroll.y, -600);
  // A gap of 0.4 s ends the run, so this notch counts as a first one with factor 1, whereas the
  // gap of 0.2 s above still belonged to the run.
  EXPECT_FLOAT_EQ(e.step({wheel(0, -1)}, 0.4).wheel_scroll.y, -100);
}

TEST(CanvasMotion, ANotchTheOtherWayDiscardsThePendingRemainder) {
  Driver d;
  d.step({wheel(0, -1)});
  // About 31.87 of the 100 points were applied in the first frame, so some 68 are still pending
  // when the direction changes.
  ASSERT_LT(d.motion.smooth_pending[1], -50);
  const MotionOutput back = d.step({wheel(0, 1)}, 0.05);
  // A full first share of the new notch shows that the old remainder is gone. Added together, 100
  // - 68.13 would have given only about 10 points here.
  EXPECT_NEAR(back.wheel_scroll.y, 0.31870794f * 100, 0.01f);
  EXPECT_GT(d.motion.smooth_pending[1], 0);
}

TEST(CanvasMotion, TrackpadMovementIsAppliedAtOnceAndEndsTheNotchRun) {
  Driver d;
  d.step({wheel(0, -1)});
  ASSERT_NE(d.motion.notch_y.sign, 0);
  // The trackpad amount arrives whole in one frame. The notch's remainder and its run are cleared
  // with it, so the two kinds of movement don't add up and a later notch starts without
  // acceleration.
  const MotionOutput out = d.step({pan(-12.5f, WheelPhase::Move)});
  EXPECT_FLOAT_EQ(out.precise_scroll.y, -12.5f);
  EXPECT_EQ(out.wheel_scroll.y, 0);
  EXPECT_EQ(d.motion.smooth_pending[1], 0);
  EXPECT_EQ(d.motion.notch_y.run, 0u);
  EXPECT_EQ(d.motion.notch_y.sign, 0);
}

TEST(CanvasMotion, ShiftScrollsSidewaysAndCtrlBelongsToZoom) {
  Driver d;
  d.frame.reduced_motion = true;
  // Shift turns the vertical notch into a horizontal one of the same size and sign, and nothing is
  // left on the vertical axis.
  const MotionOutput side = d.step({wheel(0, -1, WheelUnit::Line, WheelPhase::Move, tk::Modifiers::SHIFT())});
  EXPECT_FLOAT_EQ(side.wheel_scroll.x, -100);
  EXPECT_EQ(side.wheel_scroll.y, 0);
  const MotionOutput zoom = d.step({wheel(0, -1, WheelUnit::Line, WheelPhase::Move, tk::Modifiers::CTRL())}, 1);
  EXPECT_EQ(zoom.total(), tk::Vec2{});
  EXPECT_FALSE(zoom.find_reset);
}

TEST(CanvasMotion, ThePointerAwayOrAViewShownAgainStartsWithoutPendingMovement) {
  Driver d;
  d.step({wheel(0, -1)});
  d.pointer = {900, 300};  // off the area
  // The notch sent while the pointer is outside isn't taken, and the remainder from the first one
  // is dropped as well, so nothing resumes when the pointer returns.
  const MotionOutput away = d.step({wheel(0, -1)});
  EXPECT_EQ(away.wheel_scroll.y, 0);
  EXPECT_EQ(d.motion.smooth_pending[1], 0);

  Driver e;
  e.step({wheel(0, -1)});
  e.ctx.begin_frame({});  // a frame with the view hidden: the step does not run

  e.ctx.end_frame();
  // The hidden frame can't clear anything because the motion step didn't run. The stale remainder
  // is still stored and is discarded by the next step, which has to notice the skipped frame
  // itself.
  EXPECT_NE(e.motion.smooth_pending[1], 0);
  const MotionOutput shown = e.step();
  EXPECT_EQ(shown.wheel_scroll.y, 0);

  Driver g;
  fling_at_3000(g);
  ASSERT_GT(g.step().glide_step.y, 0);
  // The same skipped frame applied to a glide: its speed must be zeroed on return, or the pages
  // would move on by themselves in a view just shown.
  g.ctx.begin_frame({});
  g.ctx.end_frame();
  EXPECT_EQ(g.step().glide_step.y, 0);
  EXPECT_EQ(g.motion.glide_velocity[1], 0);
}

TEST(CanvasMotion, AZoomOrAVerticalKeyScrollDropsPendingWheelMovement) {
  struct Case {
    float zoom;
    tk::Vec2 correction;  // (vertical, horizontal)
    bool dropped;
  };
  // The correction is ordered vertical first, so {40, 0} is a vertical key scroll and cancels the
  // vertical remainder, while {0, 40} is horizontal and leaves it to run on.
  for (const Case c : {Case{1.1f, {}, true}, Case{1, {40, 0}, true}, Case{1, {0, 40}, false}}) {
    Driver d;
    d.step({wheel(0, -1)});
    ASSERT_NE(d.motion.smooth_pending[1], 0);
    d.frame.zoom_factor = c.zoom;
    d.frame.scroll_correction = c.correction;
    EXPECT_EQ(d.step().wheel_scroll.y == 0, c.dropped);
  }
}

TEST(CanvasMotion, TheOverTakenWheelDoesNotScrollEnclosingRegions) {
  Driver d;
  d.step({wheel(0, -1)});
  // The motion step has already used the movement, so it zeroes the toolkit's delta. Left in
  // place, an enclosing scroll region would apply the same notch again.
  EXPECT_EQ(d.ctx.input().wheel_delta, tk::Vec2{});
}

TEST(CanvasMotion, FlingReleaseMeasuresTheRecentSpeed) {
  struct Case {
    std::vector<fling::Sample> samples;
    double release_at;
    float speed;
  };
  // In the first case four samples span 0.03 s, and 3000 is 90 / 0.03: the distance of one sample
  // doesn't count, as it has no interval of its own. 500 points in 0.01 s would be 50000 and is
  // capped at 8000, while 100 points per second is too slow to start a glide.
  const std::vector<Case> cases = {
      {{{1.00, 0, 30}, {1.01, 0, 30}, {1.02, 0, 30}, {1.03, 0, 30}}, 1.03, 3000},
      {{{1.00, 0, 30}, {1.01, 0, 30}, {1.02, 0, 30}}, 1.09, 0},    // fingers rested 70 ms
      {{{1.00, 0, 1}, {1.01, 0, 1}, {1.02, 0, 1}}, 1.02, 0},       // 100 points per second
      {{{1.00, 0, 500}, {1.01, 0, 500}}, 1.01, 8000},              // capped
      {{{1.00, 0, 30}}, 1.00, 0},                                  // one sample
  };
  for (const Case& c : cases) {
    fling::Fling f;
    for (const auto& s : c.samples) f.push(s.time, s.dx, s.dy);
    const tk::Vec2 v = f.release(c.release_at);
    EXPECT_NEAR(std::hypot(v.x, v.y), c.speed, 1.0f);
    // Releasing empties the samples even when the result is zero, so the next gesture can't
    // inherit speed from this one.
    EXPECT_TRUE(f.samples.empty());
  }
  fling::Fling f;
  f.push(1.0, 0, 5);
  f.push(1.0, 0, 5);
  f.push(1.0, NAN, 5);
  f.push(1.2, 0, 1);
  ASSERT_EQ(f.samples.size(), 1u);  // the old one dropped
  // Samples 0.05 s apart are kept together, whereas the push at 1.2 removed those from 0.2 s
  // earlier.
  f.push(1.25, 0, 1);
  EXPECT_EQ(f.samples.size(), 2u);
}

TEST(CanvasMotion, AReleasedGestureGlidesAndDecaysToAStop) {
  Driver d;
  fling_at_3000(d);
  ASSERT_NEAR(d.motion.glide_velocity[1], 3000, 1);
  float covered = 0;
  int frames = 0;
  // The frame limit keeps a glide that never reaches zero from hanging the test; the check below
  // then fails on it.
  while (d.motion.glide_velocity[1] != 0 && frames < 1000) {
    covered += d.step().glide_step.y;
    ++frames;
  }
  // 1050 is 3000 × 0.35, the distance covered by a speed that decays exponentially with a time
  // constant of 0.35 s.
  EXPECT_NEAR(covered, 1050, 5);
  EXPECT_GT(frames, 60);
  EXPECT_LT(frames, 1000);
}

TEST(CanvasMotion, AGlideStopsAtAPressAKeyAWheelEventAZoomAKeyScrollOrAPause) {
  struct Stopper {
    std::vector<tk::Event> events;
    float zoom = 1;
    tk::Vec2 correction;  // (vertical, horizontal)
  };
  // A horizontal key scroll is among the stoppers although the glide is vertical. This differs
  // from pending notch movement, which a horizontal correction leaves alone.
  const std::vector<Stopper> stoppers = {
      {{tk::event::PointerButton{{400, 300}, tk::PointerButton::Primary, true, {}}}},
      {{tk::event::Key{tk::Key::A, true, false, {}}}},
      {{wheel(0, -1)}},
      {{}, 1.1f},
      {{}, 1, {40, 0}},
      {{}, 1, {0, 40}},
  };
  for (const auto& s : stoppers) {
    Driver d;
    fling_at_3000(d);
    ASSERT_GT(d.step().glide_step.y, 0);
    d.frame.zoom_factor = s.zoom;
    d.frame.scroll_correction = s.correction;
    const MotionOutput stopped = d.step(s.events);
    EXPECT_EQ(stopped.glide_step.y, 0);
    EXPECT_EQ(d.motion.glide_velocity[1], 0);
  }
  Driver d;
  fling_at_3000(d);
  // The pause shows in the clock alone, as the frame length is still 1/60 s. A glide isn't
  // continued across a 0.2 s gap, so the pages don't jump after a stall.
  EXPECT_EQ(d.step({}, 0.2).glide_step.y, 0);
  EXPECT_EQ(d.motion.glide_velocity[1], 0);
  Driver r;
  // With reduced motion the release itself starts no glide, so there is no speed to stop later.
  r.frame.reduced_motion = true;
  fling_at_3000(r);
  EXPECT_EQ(r.motion.glide_velocity[1], 0);
}

// Single-page layout with a page that fits: steps counted by direction.
struct Pages {
  int current = 5;
  int last = 9;
  std::vector<bool> steps;
  // The callback holds a pointer to this object, which must outlive the frame that stores it and
  // stay at its address. It records the request even at the first or last page, and returns false
  // there because the page didn't change.
  std::function<bool(bool)> stepper() {
    return [this](bool forward) {
      steps.push_back(forward);
      const int before = current;
      current = std::clamp(current + (forward ? 1 : -1), 0, last);
      return current != before;
    };
  }
};

TEST(CanvasMotion, SinglePageWheelTurnsOncePerDirectionAndBurst) {
  Pages pages;
  Driver d;
  d.frame.continuous = false;
  d.frame.rows_fit = true;
  d.frame.step_page = pages.stepper();
  const MotionOutput first = d.step({wheel(0, -1)}, 1.0);
  // Paging claims the vertical movement, so the same notch must not scroll as well.
  EXPECT_TRUE(first.paging_took_vertical);
  EXPECT_EQ(first.wheel_scroll.y, 0);
  EXPECT_EQ(pages.current, 6);
  // These notches come 0.05 s apart and belong to the first one's burst, which has already turned
  // a page forward: page 6 stays. A notch the other way may turn once within the same burst.
  for (int i = 0; i < 10; ++i) d.step({wheel(0, -1)}, 0.05);
  EXPECT_EQ(pages.current, 6);
  d.step({wheel(0, 1)}, 0.05);  // the other way, same burst
  EXPECT_EQ(pages.current, 5);
  d.step({wheel(0, 1)}, 0.05);
  EXPECT_EQ(pages.current, 5);
  d.step({wheel(0, 1)}, 0.5);  // after a pause
  EXPECT_EQ(pages.current, 4);
}

TEST(CanvasMotion, ATrackpadGestureTurnsAfterFortyPointsIncludingItsFollowOn) {
  wheel_pager::WheelPager p;
  double t = 5;
  EXPECT_EQ(p.feed_inner(0, 0, 0, t, true, false), wheel_pager::kNone);
  EXPECT_EQ(p.feed_inner(0, -25, 1, t += 0.01, true, false), wheel_pager::kNone);
  // The two moves add up to 50 points, past the 40 needed, while the first 25 alone were not
  // enough. The third argument is 0 where a gesture begins, 1 where it moves and 2 where it ends.
  EXPECT_EQ(p.feed_inner(0, -25, 1, t += 0.01, true, false), wheel_pager::kForward);
  EXPECT_EQ(p.feed_inner(0, -45, 1, t += 0.01, true, false), wheel_pager::kNone);
  p.feed_inner(0, 0, 2, t += 0.01, true, false);
  // Follow-on within 0.1 s keeps the burst's direction.
  p.feed_inner(0, 0, 0, t += 0.05, true, false);
  EXPECT_EQ(p.gesture, wheel_pager::kFollowOn);
  // 45 points would be enough by themselves, but this gesture began 0.05 s after the last one
  // ended and carries on its burst, which has already turned forward.
  EXPECT_EQ(p.feed_inner(0, -45, 1, t += 0.01, true, false), wheel_pager::kNone);
  p.feed_inner(0, 0, 2, t += 0.01, true, false);
  // A later gesture is fresh.
  p.feed_inner(0, 0, 0, t += 0.5, true, false);
  EXPECT_EQ(p.gesture, wheel_pager::kFreshGesture);
  EXPECT_EQ(p.feed_inner(0, -45, 1, t += 0.01, true, false), wheel_pager::kForward);
}

TEST(CanvasMotion, ATallPageTurnsOnlyForABurstStartedAtItsEdge) {
  Pages pages;
  MotionFrame f;
  f.continuous = false;
  f.rows_fit = false;
  f.step_page = pages.stepper();
  wheel_pager::WheelPager p;
  const tk::Event down = wheel(0, -1);
  double t = 1;
  f.at_bottom = false;
  // The burst begins away from the bottom edge, and that decides for its whole length. Arriving at
  // the edge later doesn't turn the page, so scrolling through a tall page stops at its end.
  single_page_paging(p, std::span(&down, 1), t, true, f);
  f.at_bottom = true;  // the burst reaches the bottom
  for (int i = 0; i < 5; ++i) single_page_paging(p, std::span(&down, 1), t += 0.05, true, f);
  EXPECT_TRUE(pages.steps.empty());
  // A new burst at the bottom turns to the next page.
  PagingResult r = single_page_paging(p, std::span(&down, 1), t += 0.5, true, f);
  EXPECT_EQ(pages.current, 6);
  EXPECT_TRUE(r.page_stepped);
  EXPECT_FALSE(r.open_at_bottom);
  // Back from the top opens the previous page at its bottom.
  const tk::Event up = wheel(0, 1);
  f.at_top = true;
  r = single_page_paging(p, std::span(&up, 1), t += 0.5, true, f);
  EXPECT_EQ(pages.current, 5);
  // Going back should continue from where the previous page ends, so the result asks for its
  // bottom; a forward turn leaves this false.
  EXPECT_TRUE(r.open_at_bottom);
  // A pending page request keeps the edge test closed.
  f.page_request_pending = true;
  r = single_page_paging(p, std::span(&up, 1), t += 0.5, true, f);
  EXPECT_EQ(pages.current, 5);
  // At the first page the step leaves the burst without a direction.
  pages.current = 0;
  f.page_request_pending = false;
  single_page_paging(p, std::span(&up, 1), t += 0.5, true, f);
  EXPECT_EQ(pages.current, 0);
  // The stepper returned false at page 0, so no direction is recorded as already turned for this
  // burst.
  EXPECT_EQ(p.last_step, wheel_pager::kNone);
}

TEST(CanvasMotion, TheContinuousLayoutDoesNotPage) {
  Pages pages;
  MotionFrame f;
  f.continuous = true;
  f.rows_fit = true;
  f.step_page = pages.stepper();
  wheel_pager::WheelPager p;
  const tk::Event down = wheel(0, -1);
  single_page_paging(p, std::span(&down, 1), 1, true, f);
  EXPECT_TRUE(pages.steps.empty());
}

TEST(CanvasMotion, ShownRowsFitWithTheirMargin) {
  const std::vector<tk::Rect> rows = {tk::Rect::from_min_size({0, 100}, {400, 500})};
  // The 500-point row needs 55 points more than its own height, and an exact fit counts. No rows
  // at all never count as fitting, whatever the height.
  EXPECT_TRUE(shown_rows_fit(rows, 555));
  EXPECT_FALSE(shown_rows_fit(rows, 554.5f));
  EXPECT_FALSE(shown_rows_fit({}, 1000));
}

TEST(CanvasMotion, EdgeScrollGrowsWithTheSquareOfTheDepth) {
  const tk::Rect r = tk::Rect::from_min_size({100, 100}, {400, 300});
  const float dt = 1.0f / 60.0f;
  struct Case {
    float x;
    float speed;  // points per second, positive scrolls left
  };
  // The speed is 700 × (depth / 32)², with the depth measured from 32 points inside the edge: x =
  // 116 is 16 deep and gives 175, x = 100 gives 700. It stops growing at 48 deep, so x = 84 and x
  // = 70 both give 1575.
  for (const Case c : {Case{84, 1575}, Case{70, 1575}, Case{100, 700}, Case{116, 175}, Case{132, 0},
                       Case{300, 0}, Case{500, -700}, Case{516, -1575}}) {
    SCOPED_TRACE(c.x);
    EXPECT_NEAR(autoscroll::edge_scroll(r, tk::Vec2{c.x, 250}, dt).x, c.speed * dt, 1e-3f);
  }
  EXPECT_NEAR(autoscroll::edge_scroll(r, tk::Vec2{84, 250}, dt).x, 26.25f, 1e-3f);
  EXPECT_EQ(autoscroll::edge_scroll(r, tk::Vec2{50, 250}, dt), tk::Vec2{});  // beyond the grown rectangle
  // The frame length is limited to 0.05 s, so a one-second stall moves 78.75 points instead of
  // 1575.
  EXPECT_NEAR(autoscroll::edge_scroll(r, tk::Vec2{84, 250}, 1.0f).x, 1575 * 0.05f, 1e-3f);
  EXPECT_EQ(autoscroll::edge_scroll(r, tk::Vec2{84, 250}, NAN), tk::Vec2{});
  // Only while a comment is drawn, and on with the pointer held still.
  Driver d;
  d.pointer = {400, 590};
  EXPECT_EQ(d.step().edge_scroll, tk::Vec2{});
  d.frame.point_gesture = true;
  EXPECT_LT(d.step().edge_scroll.y, 0);
  // A still pointer sends no further input, so the step has to request the next frame itself for
  // the scrolling to go on.
  EXPECT_TRUE(d.repaint);
  // At 60 points wide, the 32-point bands of the left and right edges would overlap. Horizontal
  // scrolling is off for such a rectangle, while the 300-point height still scrolls.
  const tk::Rect narrow = tk::Rect::from_min_size({100, 100}, {60, 300});
  const tk::Vec2 v = autoscroll::edge_scroll(narrow, tk::Vec2{100, 110}, dt);
  EXPECT_EQ(v.x, 0);
  EXPECT_GT(v.y, 0);
}

TEST(CanvasMotion, MiddleDragMovesThePagesWithThePointer) {
  Driver d;
  auto middle = [](tk::Vec2 p, bool pressed) {
    return tk::Event(tk::event::PointerButton{p, tk::PointerButton::Middle, pressed, {}});
  };
  d.step({middle({400, 300}, true)});
  d.pointer = {410, 280};
  MotionOutput out = d.step();
  EXPECT_EQ(out.drag_pan, (tk::Vec2{10, -20}));
  EXPECT_TRUE(out.find_reset);
  EXPECT_EQ(d.cursor, tk::CursorIcon::Grabbing);
  d.pointer = {415, 280};
  // The release frame still pans by its last 5 points, then lets go of the grab and restores the
  // cursor. Movement after that pans nothing.
  out = d.step({middle({415, 280}, false)});
  EXPECT_EQ(out.drag_pan, (tk::Vec2{5, 0}));
  EXPECT_FALSE(d.motion.auto_scroll.grab);
  EXPECT_EQ(d.cursor, tk::CursorIcon::Default);
  d.pointer = {420, 280};
  EXPECT_EQ(d.step().drag_pan, tk::Vec2{});

  Driver inv;
  inv.frame.invert_middle_drag = true;
  inv.step({middle({400, 300}, true)});
  inv.pointer = {410, 300};
  EXPECT_EQ(inv.step().drag_pan, (tk::Vec2{-10, 0}));

  Driver outside;
  outside.frame.rect = tk::Rect::from_min_size({0, 0}, {200, 200});
  // The press lands outside the 200-point area, so no drag begins and the later movement is
  // ignored.
  outside.step({middle({400, 300}, true)});
  outside.pointer = {410, 300};
  EXPECT_EQ(outside.step().drag_pan, tk::Vec2{});
}

TEST(CanvasMotion, TheWheelResetCancelsTheToolkitsWheelInTheNextPassUnseen) {
  Driver d;
  d.step({wheel(0, -1)});
  ASSERT_TRUE(d.ctx.has_plugin(wheel_reset::kName));
  const tk::Id v = d.ctx.viewport_id();
  // Taking the wheel leaves a mark in the toolkit's memory, which the plugin acts on when the next
  // frame begins.
  EXPECT_EQ(d.ctx.memory().read<std::uint64_t>(wheel_reset::pending_id(v)), d.ctx.pass());
  tk::RawInput raw;
  raw.events.push_back(wheel(0, -1));
  d.ctx.begin_frame(std::move(raw));
  // The user's own notch must be the sole event left: whatever the plugin adds to cancel the
  // toolkit's wheel state has to be gone before the view reads its input.
  ASSERT_EQ(d.ctx.input().events.size(), 1u);
  EXPECT_EQ(std::get<tk::event::Wheel>(d.ctx.input().events[0]).phase, WheelPhase::Move);
  EXPECT_EQ(d.ctx.memory().read<std::uint64_t>(wheel_reset::applied_id(v)), d.ctx.pass());
  EXPECT_FALSE(d.ctx.memory().contains(wheel_reset::pending_id(v)));
  EXPECT_FALSE(d.ctx.memory().contains(wheel_reset::injected_id(v)));
  d.ctx.end_frame();
  d.ctx.begin_frame({});
  // The applied mark lasts for one frame. Nothing was pending when this one began, so it is
  // cleared and not renewed.
  EXPECT_FALSE(d.ctx.memory().contains(wheel_reset::applied_id(v)));
  d.ctx.end_frame();
}

// Stands in for running gsettings: it returns the set answer with exit code 0, or an error as if
// the tool couldn't be started when no answer is set. It also keeps the call count and the last
// arguments for the checks.
struct FakeRunner : quarn_platform::process::Runner {
  std::optional<std::string> answer;
  int runs = 0;
  std::vector<std::string> argv;
  std::expected<quarn_platform::process::ToolOutput, std::string> run(
      const quarn_platform::process::ToolRun& r) override {
    ++runs;
    argv = r.argv;
    if (!answer) return std::unexpected(std::string("couldn't start gsettings: not found"));
    return quarn_platform::process::ToolOutput{0, {answer->begin(), answer->end()}, false};
  }
};

// Each ask reads the desktop's setting again, so a change during the run is
// followed; an answer gsettings can't give is no answer.
TEST(CanvasMotion, TheDesktopsAnimationSettingIsReadOnEachAsk) {
  struct Case {
    std::optional<std::string> answer;
    std::optional<bool> reduced;
  };
  auto runner = std::make_shared<FakeRunner>();
  // The probe shares the runner with the test, so the answer can be changed between asks.
  auto probe = system_reduced_motion_probe(runner);
  int runs = 0;
  // The setting says whether animations are on, so the result is its inverse: "false" means
  // reduced motion. A missing tool or an unknown word gives no value instead of a guess, and the
  // last case shows that a failed ask doesn't stick.
  for (const Case& c : {Case{"false\n", true}, Case{"true\n", false}, Case{std::nullopt, std::nullopt},
                        Case{"'maybe'\n", std::nullopt}, Case{"false\n", true}}) {
    runner->answer = c.answer;
    EXPECT_EQ(probe(), c.reduced) << c.answer.value_or("(no gsettings)");
    EXPECT_EQ(runner->runs, ++runs);
    EXPECT_EQ(runner->argv,
              (std::vector<std::string>{"gsettings", "get", "org.gnome.desktop.interface", "enable-animations"}));
  }
}

}  // namespace
}  // namespace quarn_desktop::canvas
