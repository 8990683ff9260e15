#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "harness.hpp"

namespace weft_ui::tk {
namespace {

using weft_ui::testing::Harness;

TEST(Wheel, EventsKeepUnitPhaseAndSourceAndTheDeltaCountsInPoints) {
  Harness h;
  h.ctx.input().line_scroll = 50;
  const event::Wheel notch{{0, -2}, Modifiers::SHIFT(), WheelUnit::Line, WheelPhase::Start, wheel_source_mouse};
  const event::Wheel page{{0, 1}, {}, WheelUnit::Page, WheelPhase::Move, wheel_source_mouse};
  const event::Wheel pan{{3.5f, 0}, {}, WheelUnit::Point, WheelPhase::End, wheel_source_trackpad};
  h.pending = {notch, page, pan};
  Vec2 delta;
  std::vector<event::Wheel> seen;
  h.frame([&](Ui& ui) {
    delta = ui.ctx().input().wheel_delta;
    for (const Event& e : ui.ctx().input().events)
      if (const auto* w = std::get_if<event::Wheel>(&e)) seen.push_back(*w);
  });
  EXPECT_EQ(delta, (Vec2{3.5f, -100 + 600}));
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0], notch);
  EXPECT_EQ(seen[2].source, wheel_source_trackpad);
  // The option stays for later frames.
  h.frame([](Ui&) {});
  EXPECT_EQ(h.ctx.input().line_scroll, 50);
  // An event written the short way is a mouse wheel moving by points.
  const event::Wheel plain{{0, 4}, {}};
  EXPECT_EQ(plain.unit, WheelUnit::Point);
  EXPECT_EQ(plain.phase, WheelPhase::Move);
  EXPECT_EQ(plain.source, wheel_source_mouse);
}

struct Recorder : Plugin {
  std::string label;
  std::vector<std::string>* log = nullptr;
  explicit Recorder(std::string l, std::vector<std::string>* out) : label(std::move(l)), log(out) {}
  std::string_view name() const override { return label; }
  void on_input(Context& ctx, RawInput& raw) override {
    log->push_back(label + " input " + std::to_string(ctx.pass()) + " " + std::to_string(raw.events.size()));
    raw.events.insert(raw.events.begin(), event::Text{"x"});
  }
  void on_begin_pass(Context& ctx) override {
    auto& events = ctx.input().events;
    log->push_back(label + " begin " + std::to_string(events.size()));
    if (!events.empty() && std::holds_alternative<event::Text>(events.front())) events.erase(events.begin());
  }
};

TEST(Plugins, SeeTheRawInputOfEachPassAndThePassOnceBegun) {
  Harness h;
  std::vector<std::string> log;
  EXPECT_TRUE(h.ctx.add_plugin(std::make_shared<Recorder>("a", &log)));
  EXPECT_FALSE(h.ctx.add_plugin(std::make_shared<Recorder>("a", &log)));
  EXPECT_TRUE(h.ctx.has_plugin("a"));
  EXPECT_FALSE(h.ctx.has_plugin("b"));
  h.move({5, 5});
  std::size_t seen = 99;
  h.frame([&](Ui& ui) { seen = ui.ctx().input().events.size(); });
  EXPECT_EQ(seen, 1u);  // the inserted event was removed before the frame
  EXPECT_EQ(log, (std::vector<std::string>{"a input 1 1", "a begin 2"}));
}

}  // namespace
}  // namespace weft_ui::tk
