/*
 * Checks how a frame's wheel and zoom events are summed at once into a scroll offset and a zoom
 * factor. Motion and WheelLatch live longer than a frame: the first holds the last frame's number
 * and result, the second the modifiers of a running gesture. The frame number decides whether
 * events count, so tests that call frame() several times depend on the order and on the numbers
 * they pass.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "quarn_desktop/input/wheel.hpp"

namespace quarn_desktop::input {
namespace {

using platform::motion::Motion;

const tk::Modifiers kCtrl = tk::Modifiers::CTRL();

Event move(float x, float y, tk::Modifiers m = {}, WheelUnit unit = WheelUnit::Line) {
  return Wheel{unit, {x, y}, m, WheelPhase::Move};
}
// The delta of 9 would show up in a sum if a start, end or cancel were counted as a move.
Event phase(WheelPhase p, tk::Modifiers m = {}) {
  return Wheel{WheelUnit::Line, {0, 9}, m, p};
}

// Keeps motion and latch from one call to the next, as a running window would. The 700 is the
// height of a page, so one page event scrolls 700 points.
struct Wheels {
  Motion motion;
  WheelLatch latch;
  WheelOptions options;
  WheelFrame frame(std::uint64_t n, std::vector<Event> events, bool reset = false) {
    return unsmoothed_wheel(motion, latch, events, options, 700, n, reset);
  }
};

TEST(InputWheel, AFramesWheelIsSummedAtOnce) {
  const float inf = std::numeric_limits<float>::infinity();
  const float nan = std::numeric_limits<float>::quiet_NaN();
  struct Case {
    const char* what;
    std::vector<Event> events;
    tk::Vec2 scroll;
    float zoom;
  };
  // A line scrolls 100 points, and 3 points plus a page make 703. Shift or Alt adds both axes into
  // one: (1 + 2) * 100 = 300. An event with one bad component is dropped whole, so {inf, 1}
  // doesn't even add its 1. A gesture that starts and ends in the frame scrolls nothing, and a
  // zoom of 0 is ignored rather than multiplied in.
  const Case cases[] = {
      {"two notches", {move(0, 1), move(0, 1)}, {0, 200}, 1},
      {"points and pages", {move(0, 3, {}, WheelUnit::Point), move(0, 1, {}, WheelUnit::Page)}, {0, 703}, 1},
      {"shift scrolls sideways", {move(1, 2, tk::Modifiers::SHIFT())}, {300, 0}, 1},
      {"alt scrolls up and down", {move(1, 2, tk::Modifiers::ALT())}, {0, 300}, 1},
      {"not finite adds nothing", {move(inf, 1), move(0, nan), move(0, 1)}, {0, 100}, 1},
      {"a gesture that ends in the frame",
       {phase(WheelPhase::Start), move(0, 1), phase(WheelPhase::End)},
       {0, 0},
       1},
      {"zoom events multiply", {Zoom{2}, Zoom{1.5f}}, {0, 0}, 3},
      {"a zoom of 0", {Zoom{0}}, {0, 0}, 1},
      {"other events", {tk::Event(tk::event::Text{"a"})}, {0, 0}, 1},
  };
  for (const Case& c : cases) {
    Wheels run;
    const WheelFrame out = run.frame(7, c.events);
    EXPECT_FLOAT_EQ(out.scroll.x, c.scroll.x) << c.what;
    EXPECT_FLOAT_EQ(out.scroll.y, c.scroll.y) << c.what;
    EXPECT_FLOAT_EQ(out.zoom, c.zoom) << c.what;
    // The frame is marked as handled even when its events add nothing.
    EXPECT_EQ(run.motion.wheel_frame, 7u) << c.what;
  }
}

TEST(InputWheel, LaterPassesAndFramesReportNothingNew) {
  Wheels run;
  EXPECT_FLOAT_EQ(run.frame(1, {move(0, 1), move(0, 1)}).scroll.y, 200);
  // The repeated frame number makes this call report no scroll and a zoom of 1, although it brings
  // new events.
  const WheelFrame again = run.frame(1, {move(0, 1), Zoom{2}});  // a second pass of frame 1
  EXPECT_FLOAT_EQ(again.scroll.y, 0);
  EXPECT_FLOAT_EQ(again.zoom, 1);
  EXPECT_FLOAT_EQ(run.motion.wheel_scroll[1], 200);  // the frame's own result stays
  EXPECT_FLOAT_EQ(run.frame(2, {}).scroll.y, 0);
}

TEST(InputWheel, TheZoomModifierTurnsScrollIntoZoom) {
  Wheels run;
  run.options.zoom_speed = 0.004f;
  const WheelFrame out = run.frame(1, {move(0, 1, kCtrl)});
  EXPECT_FLOAT_EQ(out.scroll.y, 0);
  // The line's 100 points times the speed of 0.004 give 0.4, and exp(0.4) is a zoom of about 1.49.
  EXPECT_FLOAT_EQ(out.zoom, std::exp(100 * 0.004f));
}

TEST(InputWheel, AGesturesModifiersHoldUntilItEnds) {
  Wheels run;
  run.frame(1, {phase(WheelPhase::Start, kCtrl)});
  EXPECT_TRUE(run.latch.modifiers.has_value());
  EXPECT_GT(run.frame(2, {move(0, 1)}).zoom, 1);  // still zooming without Ctrl on the move
  run.frame(3, {phase(WheelPhase::Cancel)});
  EXPECT_FALSE(run.latch.modifiers.has_value());
  EXPECT_FLOAT_EQ(run.frame(4, {move(0, 1)}).scroll.y, 100);

  run.frame(5, {phase(WheelPhase::Start, kCtrl)});
  // The reset drops the latched Ctrl, so the move scrolls instead of zooming although the gesture
  // never ended.
  EXPECT_FLOAT_EQ(run.frame(6, {move(0, 1)}, /*reset=*/true).scroll.y, 100);  // the canvas reset the wheel
}

TEST(InputWheel, ModifierPatterns) {
  const tk::Modifiers none{};
  const tk::Modifiers shift = tk::Modifiers::SHIFT();
  const tk::Modifiers ctrl_shift{.ctrl = true, .shift = true, .command = true};
  EXPECT_TRUE(matches_pattern(kCtrl, kCtrl));
  // An extra Shift doesn't spoil a Ctrl pattern, while an extra Ctrl does spoil a Shift pattern.
  EXPECT_TRUE(matches_pattern(ctrl_shift, kCtrl));
  EXPECT_FALSE(matches_pattern(none, kCtrl));
  EXPECT_TRUE(matches_pattern(shift, shift));
  EXPECT_FALSE(matches_pattern(ctrl_shift, shift));  // Ctrl must match exactly
  EXPECT_FALSE(matches_pattern(none, shift));
}

TEST(InputWheel, APassWritesTheToolkitsWheelAndTheZoomForTheReader) {
  tk::Context ctx;
  Motion motion;
  WheelLatch latch;
  ctx.begin_frame(tk::RawInput{});
  const std::vector<Event> events = {move(0, 1), Zoom{1.25f}};
  apply_unsmoothed_wheel(ctx, motion, latch, events, {}, 1);
  EXPECT_FLOAT_EQ(ctx.input().wheel_delta.y, 100);
  // The zoom travels through the context's memory under a shared id, and zoom_delta takes the
  // stored pair together with the current pass.
  const auto entry = ctx.memory().read<std::pair<std::uint64_t, float>>(wheel_zoom_id());
  ASSERT_TRUE(entry);
  EXPECT_FLOAT_EQ(platform::motion::zoom_delta({entry, ctx.pass(), std::nullopt, 1}), 1.25f);
  ctx.end_frame();
}

}  // namespace
}  // namespace quarn_desktop::input
