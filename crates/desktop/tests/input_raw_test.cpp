/*
 * Checks the hook that edits a frame's raw events in place, and the conversion of those events
 * into toolkit events. Each test sets up a recording host, runs the code over a RawInput and then
 * looks at that same object and at the host's counters. The speed test calls prepare_raw_input
 * before to_toolkit, because the first rescales Ctrl+wheel lines by a factor that the second
 * cancels out again.
 */
#include <gtest/gtest.h>

#include "quarn_desktop/input/raw.hpp"

namespace quarn_desktop::input {
namespace {

using prefs::ScrollSpeed;

// Answers the hook's questions from plain fields and records the calls that ask for an effect, so
// a test sets the fields first and reads the counters afterwards.
struct Host : HookHost {
  std::optional<tk::Vec2> pointer;
  bool toolkit_pointer = false;
  bool control = false;
  int repaints = 0;
  int grab_repairs = 0;
  std::vector<std::uint64_t> epochs;
  std::vector<float> speeds;

  void release_after_desktop_grab(RawInput&) override { ++grab_repairs; }
  std::optional<tk::Vec2> pointer_in_window() override { return pointer; }
  bool toolkit_has_pointer() const override { return toolkit_pointer; }
  void request_repaint() override { ++repaints; }
  bool has_control_channel() const override { return control; }
  std::uint64_t input_epoch() const override { return 41; }
  void set_control_epoch(std::uint64_t e) override { epochs.push_back(e); }
  void set_line_speed(float s) override { speeds.push_back(s); }
};

Event line(float y, tk::Modifiers m = {}) {
  return Wheel{WheelUnit::Line, {0, y}, m, WheelPhase::Move};
}
Event moved(float x, float y) {
  return tk::Event(tk::event::PointerMoved{{x, y}});
}

// Looks through two layers of variant: the event must hold a toolkit event, and that one a pointer
// move. Anything else gives nullopt, which compares unequal to a real position instead of
// throwing.
std::optional<tk::Vec2> moved_at(const Event& e) {
  const auto* t = std::get_if<tk::Event>(&e);
  if (!t) return std::nullopt;
  const auto* m = std::get_if<tk::event::PointerMoved>(t);
  return m ? std::optional(m->pos) : std::nullopt;
}

TEST(InputRaw, AWheelWithoutAPointerGetsOneUnderThePointerFirst) {
  struct Case {
    const char* what;
    std::vector<Event> events;
    std::optional<tk::Vec2> pointer;
    bool toolkit_pointer;
    std::optional<tk::Rect> inner;
    bool inserted;
  };
  // The pointer is measured from the window's own corner: {10, 20} counts as inside although the
  // rectangle starts at {100, 50}. The far edge belongs to the window, so {800, 600} is accepted
  // and a y of 600.5 is not.
  const auto window = tk::Rect::from_min_size({100, 50}, {800, 600});
  const Case cases[] = {
      {"after a drag that ended outside", {line(1)}, tk::Vec2{10, 20}, false, window, true},
      {"toolkit wheel event",
       {tk::Event(tk::event::Wheel{{0, 40}, {}})},
       tk::Vec2{800, 600},
       false,
       window,
       true},
      {"a real move in the same frame", {moved(5, 5), line(1)}, tk::Vec2{10, 20}, false, window, false},
      {"the pointer left",
       {tk::Event(tk::event::PointerGone{}), line(1)},
       tk::Vec2{10, 20},
       false,
       window,
       false},
      {"the toolkit knows the pointer", {line(1)}, tk::Vec2{10, 20}, true, window, false},
      {"no position", {line(1)}, std::nullopt, false, window, false},
      {"left of the window", {line(1)}, tk::Vec2{-1, 20}, false, window, false},
      {"below the window", {line(1)}, tk::Vec2{10, 600.5f}, false, window, false},
      {"no inner rectangle", {line(1)}, tk::Vec2{1, 1}, false, std::nullopt, false},
      {"no wheel", {tk::Event(tk::event::Text{"a"})}, tk::Vec2{10, 20}, false, window, false},
  };
  for (const Case& c : cases) {
    Host host;
    host.pointer = c.pointer;
    host.toolkit_pointer = c.toolkit_pointer;
    RawInput raw{c.events, {}, {}, c.inner};
    raw_input_hook(raw, host, ScrollSpeed::Normal);
    ASSERT_EQ(raw.events.size(), c.events.size() + (c.inserted ? 1 : 0)) << c.what;
    if (c.inserted) {
      // The move has to come before the wheel, so that the toolkit knows what lies under the
      // pointer when it handles the scroll.
      EXPECT_EQ(moved_at(raw.events.front()), c.pointer) << c.what;
    }
    // The grab repair runs once a frame, whether or not a move is inserted.
    EXPECT_EQ(host.grab_repairs, 1) << c.what;
    EXPECT_EQ(host.repaints, 0) << c.what;
  }
}

TEST(InputRaw, FilesDraggedOverTheWindowMoveThePointerAndRepaint) {
  Host host;
  host.pointer = tk::Vec2{-30, 900};  // no bounds test for a file drag
  RawInput raw;
  raw.events = {tk::Event(tk::event::Text{"x"})};
  raw.hovered_files = {"/tmp/a.pdf"};
  raw_input_hook(raw, host, ScrollSpeed::Normal);
  ASSERT_EQ(raw.events.size(), 2u);
  // For a file drag the move is appended behind the existing events, not put in front as for a
  // wheel.
  EXPECT_EQ(moved_at(raw.events.back()), host.pointer);
  EXPECT_EQ(host.repaints, 1);

  // Without a pointer position no move can be added, but dropped files still ask for a repaint.
  Host blind;
  RawInput dropped;
  dropped.dropped_files = {"/tmp/b.pdf"};
  raw_input_hook(dropped, blind, ScrollSpeed::Normal);
  EXPECT_TRUE(dropped.events.empty());
  EXPECT_EQ(blind.repaints, 1);
}

TEST(InputRaw, ScrollSpeedAndTheZoomStep) {
  const tk::Modifiers ctrl = tk::Modifiers::CTRL();
  struct Case {
    ScrollSpeed speed;
    float points;
    float ctrl_line;  // a Ctrl+wheel line of 1.0 becomes this
  };
  // The factor is 40 divided by the points a line scrolls: 40 / 50 = 0.8, 40 / 100 = 0.4 and 40 /
  // 200 = 0.2.
  for (const Case& c : {Case{ScrollSpeed::Slow, 50, 0.8f}, Case{ScrollSpeed::Normal, 100, 0.4f},
                        Case{ScrollSpeed::Fast, 200, 0.2f}}) {
    Host host;
    RawInput raw;
    raw.events = {line(1, ctrl), line(1), Wheel{WheelUnit::Point, {0, 1}, ctrl, WheelPhase::Move},
                  Wheel{WheelUnit::Page, {0, 1}, ctrl, WheelPhase::Move}};
    prepare_raw_input(raw, host, c.speed);
    EXPECT_EQ(host.speeds, std::vector<float>{c.points});
    EXPECT_FLOAT_EQ(as_wheel(raw.events[0])->delta.y, c.ctrl_line);
    // Only line events with Ctrl are rescaled; a plain line keeps its 1, and so do points and
    // pages even with Ctrl.
    EXPECT_FLOAT_EQ(as_wheel(raw.events[1])->delta.y, 1);
    EXPECT_FLOAT_EQ(as_wheel(raw.events[2])->delta.y, 1);
    EXPECT_FLOAT_EQ(as_wheel(raw.events[3])->delta.y, 1);
    // So the toolkit sees 40 points for the notch whatever the speed.
    const auto out = to_toolkit(raw, c.points, 500);
    EXPECT_FLOAT_EQ(std::get<tk::event::Wheel>(out[0]).delta.y, 40);
    EXPECT_FLOAT_EQ(std::get<tk::event::Wheel>(out[1]).delta.y, c.points);
    // One page becomes the page size passed to to_toolkit, here 500 points.
    EXPECT_FLOAT_EQ(std::get<tk::event::Wheel>(out[3]).delta.y, 500);
  }
}

TEST(InputRaw, TheControlChannelLearnsTheInputEpoch) {
  Host none;
  RawInput raw;
  prepare_raw_input(raw, none, ScrollSpeed::Normal);
  // Without a control channel the epoch isn't handed over at all.
  EXPECT_TRUE(none.epochs.empty());
  Host with;
  with.control = true;
  prepare_raw_input(raw, with, ScrollSpeed::Normal);
  EXPECT_EQ(with.epochs, std::vector<std::uint64_t>{41});
}

TEST(InputRaw, TheToolkitGetsMovesInPointsOnly) {
  RawInput raw;
  raw.events = {Wheel{WheelUnit::Line, {0, 1}, {}, WheelPhase::Start}, line(2), Zoom{1.5f},
                Wheel{WheelUnit::Line, {0, 1}, {}, WheelPhase::End}, moved(1, 2)};
  const auto out = to_toolkit(raw, 100, 500);
  // Start, End and Zoom are left out. The line of 2 becomes 2 * 100 = 200 points and the pointer
  // move passes through.
  ASSERT_EQ(out.size(), 2u);
  EXPECT_FLOAT_EQ(std::get<tk::event::Wheel>(out[0]).delta.y, 200);
  EXPECT_TRUE(std::holds_alternative<tk::event::PointerMoved>(out[1]));
}

}  // namespace
}  // namespace quarn_desktop::input
