// The frame's wheel: the raw input the application's hook prepares before
// the toolkit takes it, and the whole wheel step the drawing takes itself
// while animation is off.

#include <gtest/gtest.h>

#include <cmath>

#include "app_harness.hpp"
#include "quarn_desktop/input/wheel.hpp"
#include "weft_ui/shell.hpp"

namespace QUARN_TEST_FILE {

using namespace app_test;
using quarn_desktop::prefs::AnimationEffects;
using quarn_desktop::prefs::ScrollSpeed;

namespace {

tk::event::Wheel notch(float y, tk::Modifiers mods = {}) {
  return tk::event::Wheel{{0, y}, mods, tk::WheelUnit::Line, tk::WheelPhase::Move, tk::wheel_source_mouse};
}

// An application past its first frame, which draws nothing.
struct Ready {
  std::unique_ptr<QuarnApp> app = QuarnApp::create();
  Frames frames;
  Ready(AnimationEffects animation, ScrollSpeed speed) {
    app->prefs.animation_effects = animation;
    app->prefs.scroll_speed = speed;
    frames.run(*app);
    frames.run(*app);
  }
  // The wheel events of one frame as the frame saw them.
  std::vector<tk::event::Wheel> frame(std::vector<tk::event::Wheel> wheels) {
    for (const auto& w : wheels) frames.pending.push_back(w);
    frames.run(*app);
    std::vector<tk::event::Wheel> seen;
    for (const tk::Event& e : frames.ctx.input().events)
      if (const auto* w = std::get_if<tk::event::Wheel>(&e)) seen.push_back(*w);
    return seen;
  }
  std::optional<float> zoom_entry() const {
    auto entry = frames.ctx.memory().read<std::pair<std::uint64_t, float>>(quarn_desktop::input::wheel_zoom_id());
    if (!entry || entry->first != frames.ctx.pass()) return std::nullopt;
    return entry->second;
  }
};

}  // namespace

// The speed applies to the frame's own wheel events, and a Ctrl+wheel notch
// is worth 40 points whatever the speed.
TEST(AppWheel, TheHookAppliesTheScrollSpeedAndTheZoomStepBeforeTheToolkit) {
  struct Case {
    ScrollSpeed speed;
    float points;
  };
  for (const Case c : {Case{ScrollSpeed::Slow, 50}, Case{ScrollSpeed::Normal, 100}, Case{ScrollSpeed::Fast, 200}}) {
    Ready r(AnimationEffects::On, ScrollSpeed::Normal);
    r.app->prefs.scroll_speed = c.speed;  // changed just before the frame
    const auto seen = r.frame({notch(-1), notch(1, tk::Modifiers::CTRL())});
    ASSERT_EQ(seen.size(), 2u) << c.points;
    EXPECT_FLOAT_EQ(seen[0].delta.y, -1) << c.points;
    EXPECT_FLOAT_EQ(seen[1].delta.y * c.points, 40) << c.points;
    EXPECT_FLOAT_EQ(r.frames.ctx.input().wheel_delta.y, 40 - c.points) << "taken at the new speed";
  }
}

TEST(AppWheel, WithAnimationOffTheFrameTakesTheWholeStepAtOnce) {
  const tk::Modifiers shift = tk::Modifiers::SHIFT();
  struct Case {
    const char* what;
    AnimationEffects animation;
    std::vector<tk::event::Wheel> wheels;
    tk::Vec2 delta;
    std::optional<float> zoom;  // the entry the zoom reader finds for this pass
  };
  const Case cases[] = {
      {"two notches", AnimationEffects::Off, {notch(-1), notch(-1)}, {0, -200}, 1.0f},
      {"shift turns the wheel sideways", AnimationEffects::Off, {notch(-1, shift)}, {-100, 0}, 1.0f},
      {"ctrl zooms by 10 % a notch and does not scroll",
       AnimationEffects::Off,
       {notch(1, tk::Modifiers::CTRL())},
       {0, 0},
       1.1f},
      {"two ctrl notches",
       AnimationEffects::Off,
       {notch(-1, tk::Modifiers::CTRL()), notch(-1, tk::Modifiers::CTRL())},
       {0, 0},
       1.0f / (1.1f * 1.1f)},
      {"animation on: the toolkit's own", AnimationEffects::On, {notch(-1, shift)}, {0, -100}, std::nullopt},
  };
  for (const Case& c : cases) {
    Ready r(c.animation, ScrollSpeed::Normal);
    r.frame(c.wheels);
    EXPECT_FLOAT_EQ(r.frames.ctx.input().wheel_delta.x, c.delta.x) << c.what;
    EXPECT_FLOAT_EQ(r.frames.ctx.input().wheel_delta.y, c.delta.y) << c.what;
    const std::optional<float> zoom = r.zoom_entry();
    ASSERT_EQ(zoom.has_value(), c.zoom.has_value()) << c.what;
    if (zoom) EXPECT_NEAR(*zoom, *c.zoom, 1e-5) << c.what;
  }
}

// After a drag that ended outside the window the window system reports no
// pointer; a wheel then acts under the system cursor, brought into points.
TEST(AppWheel, AWheelWithoutAPointerActsUnderTheSystemCursor) {
  struct Case {
    const char* what;
    tk::Vec2 cursor;  // screen units from the inner area's top-left
    float zoom;       // the interface's zoom factor
    std::optional<tk::Vec2> pointer;
  };
  const Case cases[] = {
      {"inside", {300, 200}, 1, tk::Vec2{300, 200}},
      {"inside, interface zoomed", {300, 200}, 1.25f, tk::Vec2{240, 160}},
      {"left of the window", {-5, 200}, 1, std::nullopt},
      {"below the window", {300, 2000}, 1, std::nullopt},
  };
  for (const Case& c : cases) {
    Ready r(AnimationEffects::On, ScrollSpeed::Normal);
    r.frames.screen = {1440 / c.zoom, 920 / c.zoom};
    auto& frame = r.frames.ctx.memory().get_or_insert<weft_ui::shell::FrameInput>(
        tk::Id::from("weft-shell").with("frame-input"));
    frame.position = {100, 50};
    frame.inner_size = {1440, 920};
    frame.pixels_per_point = c.zoom;
    frame.cursor = [at = c.cursor] { return std::optional(at); };
    r.frames.ctx.input().reset_pointer();
    r.frame({notch(-1)});
    const auto& events = r.frames.ctx.input().events;
    ASSERT_FALSE(events.empty()) << c.what;
    const auto* moved = std::get_if<tk::event::PointerMoved>(&events.front());
    ASSERT_EQ(moved != nullptr, c.pointer.has_value()) << c.what;
    if (moved) {
      EXPECT_FLOAT_EQ(moved->pos.x, c.pointer->x) << c.what;
      EXPECT_FLOAT_EQ(moved->pos.y, c.pointer->y) << c.what;
    }
  }
}

}  // namespace QUARN_TEST_FILE
