// The control host and its plug-in over headless frames: synthetic input
// goes in one batch a frame and is answered after it applied, input queued
// before the state changed is dropped, expired input releases what it
// pressed, and requests wait out the start-up.

#include <gtest/gtest.h>

#include <functional>
#include <future>
#include <map>
#include <tuple>

#include "quarn_desktop/control/control.hpp"
#include "weft_ui/dnd.hpp"
#include "weft_ui/tk/ui.hpp"

namespace QUARN_TEST_FILE {

namespace {

namespace tk = weft_ui::tk;
namespace control = quarn_desktop::control;
using nlohmann::json;
using namespace std::chrono_literals;

struct FakeHost final : control::Host {
  std::uint64_t epoch = 1;
  bool ready = true;
  int gestures_cancelled = 0;
  std::uint64_t input_epoch() override { return epoch; }
  std::uint64_t capture_epoch() override { return 7; }
  control::Answer set(const std::string& k, const std::string& v) override { return json{{"set", k}, {"value", v}}; }
  control::Answer open(const std::string&) override { return std::unexpected(std::string("no")); }
  bool quit(tk::Context&) override { return true; }
  json state() override { return json::object(); }
  control::Answer command(const std::string& id) override { return json{{"ran", id}}; }
  json commands() override { return json::object(); }
  control::Answer side_panel(bool, const json&) override { return json::object(); }
  bool started() override { return ready; }
  void cancel_gestures() override { ++gestures_cancelled; }
  void resize(float, float) override {}
};

// Headless frames of one "OK" button, with the control host around them
// as the shell runs it, and a clock the test moves.
struct Frames {
  tk::Context ctx;
  FakeHost host;
  std::shared_ptr<control::Clock::time_point> clock = std::make_shared<control::Clock::time_point>(control::Clock::now());
  std::optional<control::Control> control;
  std::optional<control::ControlClient> client;
  int clicks = 0;
  int secondary_clicks = 0;
  std::function<void(tk::Ui&)> extra;  // more widgets under the button
  std::vector<tk::Event> seen;  // the raw events of the last frame
  double time = 0;

  Frames() {
    auto [c, cl] = control::attach(ctx, [clock = clock] { return *clock; });
    control.emplace(std::move(c));
    client.emplace(std::move(cl));
  }
  void frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {800, 600});
    raw.time = (time += 1.0 / 60.0);
    ctx.begin_frame(std::move(raw));
    seen = ctx.input().events;
    tk::Ui ui = ctx.root_ui();
    control->tick(ctx, host);
    const tk::Response ok = ui.button("OK");
    if (ok.clicked) ++clicks;
    if (ok.secondary_clicked) ++secondary_clicks;
    if (extra) extra(ui);
    control->finish_frame(ctx, host);
    (void)ctx.end_frame();
    control->set_epoch(host.input_epoch());
  }
  std::future<control::Answer> send(const std::string& method, json params) {
    return client->send(method, std::move(params));
  }
  static bool ready(std::future<control::Answer>& f) { return f.wait_for(0s) == std::future_status::ready; }
};

tk::Vec2 ok_centre(Frames& f) {
  auto widgets = f.send("ui.inspect", {{"query", "ok"}, {"role", "button"}});
  f.frame();
  const json w = widgets.get().value()["widgets"].at(0);
  const json r = w["rect"];
  return {(r[0].get<float>() + r[2].get<float>()) / 2, (r[1].get<float>() + r[3].get<float>()) / 2};
}

TEST(ControlInput, AClickIsAnsweredOnceItApplied) {
  Frames f;
  f.frame();
  const tk::Vec2 at = ok_centre(f);
  auto click = f.send("ui.click", {{"x", at.x}, {"y", at.y}});
  int frames = 0;
  while (!Frames::ready(click) && frames < 20) {
    f.frame();
    ++frames;
  }
  ASSERT_TRUE(Frames::ready(click));
  EXPECT_EQ(click.get(), control::Answer(json{{"clicked", {at.x, at.y}}}));
  EXPECT_EQ(f.clicks, 1);
  // Dispatch, the move, then the press with its release, then one more frame.
  EXPECT_EQ(frames, 4);

  // By label, through the accessibility action.
  auto by_label = f.send("ui.click", {{"label", "ok"}});
  for (int i = 0; i < 10 && !Frames::ready(by_label); ++i) f.frame();
  const json answer = by_label.get().value();
  EXPECT_EQ(answer["label"], "OK");
  EXPECT_EQ(f.clicks, 2);
  // Another button by label is pressed on the widget, not sent as the
  // always-primary accessibility click.
  auto secondary = f.send("ui.click", {{"label", "ok"}, {"button", "secondary"}});
  for (int i = 0; i < 10 && !Frames::ready(secondary); ++i) f.frame();
  EXPECT_EQ(secondary.get().value()["label"], "OK");
  EXPECT_EQ(f.clicks, 2);
  EXPECT_EQ(f.secondary_clicks, 1);
  auto none = f.send("ui.click", {{"label", "Cancel"}});
  f.frame();
  EXPECT_EQ(none.get().error(), "ui.click: no enabled clickable widget labelled \"Cancel\" (try ui.inspect with query)");
}

TEST(ControlInput, InputQueuedBeforeTheStateChangedInjectsNothing) {
  Frames f;
  f.frame();
  const tk::Vec2 at = ok_centre(f);
  auto click = f.send("ui.click", {{"x", at.x}, {"y", at.y}});
  f.frame();           // dispatched: queued under the current epoch
  f.host.epoch = 2;    // a dialog opened before its first batch
  f.control->set_epoch(2);
  for (int i = 0; i < 6 && !Frames::ready(click); ++i) f.frame();
  ASSERT_TRUE(Frames::ready(click));
  EXPECT_EQ(click.get().error(), "the document, dialog or focus changed before the input could be applied; nothing was done");
  EXPECT_EQ(f.clicks, 0);
}

TEST(ControlInput, ExpiredInputReleasesItsKeysAndIsRefused) {
  Frames f;
  f.frame();
  std::vector<std::vector<tk::Event>> batches{{tk::event::Key{tk::Key::A, true, false, {}}},
                                              {tk::event::Text{"never"}}};
  auto queued = f.control->after_input(std::move(batches), json(true), *f.clock);
  ASSERT_TRUE(queued);
  f.frame();  // the press goes in
  *f.clock += 5001ms;
  f.frame();  // expired: the release goes in instead of the text
  bool released = false, typed = false;
  for (const tk::Event& e : f.seen) {
    if (auto* k = std::get_if<tk::event::Key>(&e); k && k->key == tk::Key::A && !k->pressed) released = true;
    if (std::holds_alternative<tk::event::Text>(e)) typed = true;
  }
  EXPECT_TRUE(released);
  EXPECT_FALSE(typed);
  std::lock_guard lock(f.control->shared()->mutex);
  EXPECT_EQ(f.control->shared()->shared.batches.size(), 0u);
}

// Held modifiers travel as a modifiers event of their own, never as a
// modifier key's press: a key with Ctrl holds Ctrl for its press only, and
// input that expires with Ctrl held lets it go. Ctrl holds the command
// modifier too, as the real key does here.
TEST(ControlInput, ModifiersAreSetAndLetGoAsAWhole) {
  Frames f;
  f.frame();
  auto key = f.send("ui.key", {{"key", "A"}, {"modifiers", {"ctrl"}}});
  std::vector<std::vector<tk::Event>> seen;
  for (int i = 0; i < 8 && !Frames::ready(key); ++i) {
    f.frame();
    seen.push_back(f.seen);
  }
  ASSERT_TRUE(Frames::ready(key));
  EXPECT_EQ(key.get(), control::Answer(json{{"key", "A"}}));
  std::vector<std::string> order;
  for (const auto& events : seen)
    for (const tk::Event& e : events) {
      if (const auto* m = std::get_if<tk::event::HeldModifiers>(&e))
        order.push_back(m->modifiers == tk::Modifiers::CTRL() ? "ctrl held" : m->modifiers.any() ? "?" : "none held");
      if (const auto* k = std::get_if<tk::event::Key>(&e)) {
        EXPECT_EQ(k->key, tk::Key::A) << "no modifier key is pressed for them";
        order.push_back(k->pressed ? "A down" : "A up");
      }
    }
  EXPECT_EQ(order, (std::vector<std::string>{"ctrl held", "A down", "A up", "none held"}));
  EXPECT_FALSE(f.ctx.input().modifiers.any());

  std::vector<std::vector<tk::Event>> batches{{tk::event::HeldModifiers{{.shift = true}}}, {tk::event::Text{"never"}}};
  ASSERT_TRUE(f.control->after_input(std::move(batches), json(true), *f.clock));
  f.frame();
  EXPECT_TRUE(f.ctx.input().modifiers.shift);
  *f.clock += 5001ms;
  f.frame();
  EXPECT_FALSE(f.ctx.input().modifiers.shift) << "the expired request let Shift go";
}

// An injected clipboard key is followed by the clipboard event a real one
// makes: Ctrl+C copies and Ctrl+X cuts; Ctrl+V with no clipboard text (no
// window here) pastes nothing, and a plain C is only a key.
TEST(ControlInput, InjectedClipboardKeysMakeTheirClipboardEvents) {
  struct Case {
    const char* key;
    bool ctrl;
    const char* event;  // the clipboard event the frames saw, or ""
  };
  for (const Case& c : {Case{"C", true, "copy"}, Case{"X", true, "cut"}, Case{"V", true, ""}, Case{"C", false, ""}}) {
    SCOPED_TRACE(std::string(c.ctrl ? "Ctrl+" : "") + c.key);
    Frames f;
    f.frame();
    json params{{"key", c.key}};
    if (c.ctrl) params["modifiers"] = {"ctrl"};
    auto key = f.send("ui.key", params);
    std::vector<std::string> events;
    for (int i = 0; i < 8 && !Frames::ready(key); ++i) {
      f.frame();
      for (const tk::Event& e : f.seen) {
        if (std::holds_alternative<tk::event::Copy>(e)) events.push_back("copy");
        if (std::holds_alternative<tk::event::Cut>(e)) events.push_back("cut");
        if (std::holds_alternative<tk::event::Paste>(e)) events.push_back("paste");
      }
    }
    ASSERT_TRUE(Frames::ready(key));
    EXPECT_EQ(events, *c.event ? std::vector<std::string>{c.event} : std::vector<std::string>{});
  }
}

// The widget tree names a three-state control's state: on, off or mixed.
TEST(ControlInput, ToggledStatesAreNamed) {
  Frames f;
  f.extra = [](tk::Ui& ui) {
    for (const auto& [name, on, mixed] : {std::tuple{"On", true, false}, std::tuple{"Off", false, false},
                                          std::tuple{"Some", false, true}}) {
      const tk::Response r = ui.button(name);
      tk::AccessNode& node = ui.ctx().access().node(r.id);
      node.role = tk::Role::CheckBox;
      node.toggled = on;
      node.toggled_mixed = mixed;
    }
  };
  f.frame();
  auto widgets = f.send("ui.inspect", {{"role", "checkbox"}});
  f.frame();
  std::map<std::string, std::string> states;
  const json got = widgets.get().value();
  for (const json& w : got["widgets"]) states[w["label"]] = w["toggled"];
  EXPECT_EQ(states, (std::map<std::string, std::string>{{"On", "true"}, {"Off", "false"}, {"Some", "mixed"}}));
}

// A progress bar is listed as a progress indicator with its percentage.
TEST(ControlInput, AProgressIndicatorReportsItsPercentage) {
  Frames f;
  f.extra = [](tk::Ui& ui) {
    tk::AccessNode& node = ui.ctx().access().node(tk::Id::from("bar"));
    node.role = tk::Role::ProgressIndicator;
    node.label = "Reducing file size";
    node.numeric_value = 42.0;
    node.min_value = 0.0;
    node.max_value = 100.0;
  };
  f.frame();
  auto widgets = f.send("ui.inspect", {{"role", "progressindicator"}});
  f.frame();
  const json got = widgets.get().value();
  ASSERT_EQ(got["widgets"].size(), 1u) << got.dump();
  const json& bar = got["widgets"][0];
  EXPECT_EQ(bar["role"], "ProgressIndicator");
  EXPECT_EQ(bar["label"], "Reducing file size");
  EXPECT_EQ(bar["numeric_value"], 42.0);
  EXPECT_EQ(bar["min_value"], 0.0);
  EXPECT_EQ(bar["max_value"], 100.0);
}

TEST(ControlInput, AnExpiredDragIsCancelledNotDropped) {
  Frames f;
  int drags = 0, drops = 0;
  f.extra = [&](tk::Ui& ui) {
    tk::Response r = ui.interact(tk::Rect::from_min_size({0, 300}, {400, 200}), tk::Id::from("drag area"),
                                 tk::Sense::drags());
    if (r.drag_started) weft_ui::dnd::set_payload(ui.ctx(), 7);
    if (r.dragged) ++drags;
    if (r.drag_stopped) ++drops;
  };
  f.frame();
  const tk::Vec2 from{50, 350}, to{150, 350};
  std::vector<std::vector<tk::Event>> batches{{tk::event::PointerMoved{from}},
                                              {tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}},
                                              {tk::event::PointerMoved{to}},
                                              {tk::event::PointerButton{to, tk::PointerButton::Primary, false, {}}}};
  ASSERT_TRUE(f.control->after_input(std::move(batches), json(true), *f.clock));
  for (int i = 0; i < 3; ++i) f.frame();  // move, press, drag
  ASSERT_GT(drags, 0);
  ASSERT_TRUE(weft_ui::dnd::dragging(f.ctx));
  *f.clock += 5001ms;
  f.frame();
  f.frame();
  for (const tk::Event& e : f.seen) EXPECT_FALSE(std::holds_alternative<tk::event::PointerButton>(e));
  EXPECT_EQ(drops, 0);
  EXPECT_EQ(f.host.gestures_cancelled, 1);
  EXPECT_FALSE(f.ctx.input().any_down());
  EXPECT_EQ(f.ctx.memory().get<weft_ui::dnd::detail::Held>(weft_ui::dnd::detail::slot()), nullptr);
  std::lock_guard lock(f.control->shared()->mutex);
  EXPECT_TRUE(f.control->shared()->shared.batches.empty());
}

TEST(ControlInput, RequestsWaitOutTheStartUp) {
  Frames f;
  f.host.ready = false;
  std::vector<std::future<control::Answer>> answers;
  for (int i = 0; i < 33; ++i) answers.push_back(f.send("ui.set", {{"key", "k"}, {"value", i}}));
  f.frame();
  ASSERT_TRUE(Frames::ready(answers[32]));
  EXPECT_EQ(answers[32].get().error(), "the app is still starting; too many control requests queued");
  EXPECT_FALSE(Frames::ready(answers[0]));
  f.host.ready = true;
  f.frame();
  // In arrival order, the number taken as its text.
  EXPECT_EQ(answers[0].get(), control::Answer(json{{"set", "k"}, {"value", "0"}}));
  EXPECT_EQ(answers[31].get(), control::Answer(json{{"set", "k"}, {"value", "31"}}));

  // A request older than 5 s when it is taken is refused.
  auto late = f.send("ui.set", {{"key", "k"}, {"value", 1}});
  *f.clock += 6s;
  f.frame();
  EXPECT_EQ(late.get().error().rfind("the app finished starting after this control request's 5 s deadline", 0), 0u);
}

TEST(ControlInput, AgedRequestsAndFrameCountedAnswers) {
  // Requests are stamped by the real clock; the test's clock starts there
  // and moves by more than the 5 s so that the real time the test takes
  // does not count.
  {
    // Deferred and still starting after 5 s.
    Frames f;
    f.host.ready = false;
    auto waiting = f.send("ui.set", {{"key", "k"}, {"value", 1}});
    f.frame();
    EXPECT_FALSE(Frames::ready(waiting));
    *f.clock += 6s;
    f.frame();
    ASSERT_TRUE(Frames::ready(waiting));
    EXPECT_EQ(waiting.get().error(),
              "the app was still starting after 5 s; the control request was not applied, retry when the window is "
              "drawn");
  }
  // Deferred, aged, and met by the end of the start-up: refused, never run.
  Frames f;
  f.host.ready = false;
  auto aged = f.send("ui.command", {{"id", "never"}});
  f.frame();
  *f.clock += 6s;
  f.host.ready = true;
  f.frame();
  ASSERT_TRUE(Frames::ready(aged));
  EXPECT_EQ(aged.get().error(),
            "the app finished starting after this control request's 5 s deadline; the request was not applied, retry "
            "now that the window is drawn");

  // An answer after 2 frames comes with the tick of the second frame after
  // the one that dispatched it.
  *f.clock = control::Clock::now() + 1s;
  auto resized = f.send("ui.resize", {{"width", 800}, {"height", 600}});
  f.frame();  // dispatched
  EXPECT_FALSE(Frames::ready(resized));
  f.frame();
  EXPECT_FALSE(Frames::ready(resized));
  f.frame();
  ASSERT_TRUE(Frames::ready(resized));
  EXPECT_TRUE(resized.get().has_value());
}

TEST(ControlInput, TheQueueHoldsFiveHundredTwelveBatches) {
  Frames f;
  f.frame();
  auto batches = [](std::size_t n) {
    return std::vector<std::vector<tk::Event>>(n, std::vector<tk::Event>{tk::event::PointerMoved{{5, 5}}});
  };
  ASSERT_TRUE(f.control->after_input(batches(510), json(true), *f.clock));
  EXPECT_EQ(f.control->after_input(batches(3), json(true), *f.clock).error(),
            "too many synthetic input batches are already queued (limit 512)");
  EXPECT_TRUE(f.control->after_input(batches(2), json(true), *f.clock));
  // Requests never interleave: one batch a frame, the first request first.
  f.frame();
  std::lock_guard lock(f.control->shared()->mutex);
  EXPECT_EQ(f.control->shared()->shared.batches.size(), 2u);
  EXPECT_EQ(f.control->shared()->shared.batches.front().batches.size(), 509u);
}

TEST(ControlInput, DragStepsAreBounded) {
  Frames f;
  f.frame();
  const struct {
    json steps;
    json modifiers;
    std::uint64_t batches;
  } cases[] = {{1000, nullptr, 203}, {0, nullptr, 4}, {2.5, nullptr, 11}, {8, {"shift"}, 12}};
  for (const auto& c : cases) {
    json params{{"from", {10, 10}}, {"to", {100, 50}}, {"steps", c.steps}};
    if (!c.modifiers.is_null()) params["modifiers"] = c.modifiers;
    auto routed = f.control->handle("ui.drag", params, f.host, f.ctx, *f.clock);
    ASSERT_TRUE(std::holds_alternative<control::outcome::AfterInput>(routed)) << params.dump();
    EXPECT_EQ(std::get<control::outcome::AfterInput>(routed).batches, c.batches) << params.dump();
  }
}

TEST(ControlInput, ParameterErrorsQueueNothing) {
  Frames f;
  f.frame();
  const struct {
    const char* method;
    json params;
    const char* error;
  } cases[] = {
      {"ui.click", {{"x", 1}}, "ui.click: pass id, label, or x and y"},
      {"ui.click", {{"id", "-1"}}, "ui.click: id must be a widget id from ui.inspect"},
      {"ui.click", {{"id", "+42"}}, "ui.click: no widget with id 42 on screen (run ui.inspect again)"},
      {"ui.focus", {{"id", 1}, {"label", "x"}}, "ui.focus: pass exactly one widget id or label"},
      {"ui.move", {{"x", 1}}, "ui.move: y must be a finite coordinate in points"},
      {"ui.drag", {{"from", {1}}, {"to", {2, 2}}}, "ui.drag: from must be [x, y] in points"},
      {"ui.click", {{"x", 1}, {"y", 1}, {"button", "side"}}, "ui.click: unknown button \"side\" (primary, secondary, middle)"},
      {"ui.click", {{"label", "OK"}, {"button", "side"}}, "ui.click: unknown button \"side\" (primary, secondary, middle)"},
      {"ui.drag", {{"from", {1, 1}}, {"to", {2, 2}}, {"modifiers", {{"shift", true}}}},
       "ui.drag: modifiers must be an array of names, such as [\"shift\"] (command, shift, alt, ctrl)"},
      {"ui.key", {{"key", "A"}, {"modifiers", "shift"}},
       "ui.key: modifiers must be an array of names, such as [\"shift\"] (command, shift, alt, ctrl)"},
      {"ui.key", {{"key", "A"}, {"modifiers", {"shift", "Shift"}}},
       "ui.key: unknown modifier \"Shift\" (command, shift, alt, ctrl)"},
      {"ui.type", json::object(), "ui.type: missing string parameter text"},
      {"ui.set", {{"key", "k"}}, "ui.set: missing parameter value"},
      {"ui.resize", {{"width", 320}, {"height", 8193}}, "ui.resize: height, must be between 320 and 8192 logical points"},
  };
  for (const auto& c : cases) {
    auto answer = f.send(c.method, c.params);
    f.frame();
    ASSERT_TRUE(Frames::ready(answer)) << c.method;
    EXPECT_EQ(answer.get().error(), c.error) << c.method << " " << c.params.dump();
  }
  std::lock_guard lock(f.control->shared()->mutex);
  EXPECT_TRUE(f.control->shared()->shared.batches.empty());
}

}  // namespace

}  // namespace QUARN_TEST_FILE
