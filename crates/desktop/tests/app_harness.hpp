#pragma once

#include <chrono>
#include <thread>
// Headless frames of the application object: a toolkit context without a
// window, synthetic input, an injected clock and private folders.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <fstream>
#include <string>
#include <vector>

#include "open_support.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_testkit/temp_dir.hpp"
#include "quarn_engine/testing.hpp"

using quarn_engine::document::TestHook;

namespace app_test {

namespace tk = weft_ui::tk;
using quarn_desktop::QuarnApp;
using quarn_desktop::app::WindowRequests;

using quarn_testkit::TempDir;

// A steady clock the test moves by hand.
struct FakeClock {
  std::shared_ptr<std::chrono::steady_clock::time_point> now =
      std::make_shared<std::chrono::steady_clock::time_point>(std::chrono::steady_clock::time_point{} +
                                                              std::chrono::hours(1));
  quarn_desktop::app::Clock fn() const {
    return [now = now] { return *now; };
  }
  void advance(std::chrono::seconds s) { *now += s; }
};

struct Frames {
  tk::Context ctx;
  double time = 0;
  std::vector<tk::Event> pending;
  std::optional<bool> focused;
  tk::FrameOutput last;
  tk::Vec2 screen{1440, 920};
  // Run in each frame before the application draws: what other code of the
  // frame would do first.
  std::function<void(tk::Context&)> before_app;

  WindowRequests run(QuarnApp& app) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, screen);
    raw.time = (time += 1.0 / 60.0);
    raw.focused = focused;
    raw.events = std::move(pending);
    pending.clear();
    ctx.begin_frame(std::move(raw));
    if (before_app) before_app(ctx);
    tk::Ui ui = ctx.root_ui();
    WindowRequests out;
    app.frame(ui, out);
    last = ctx.end_frame();
    return out;
  }
  // Frames until the shown pages have come back from the render pool: the
  // window then stops polling every 30 ms.
  WindowRequests settle(QuarnApp& app) {
    WindowRequests out = run(app);
    for (int i = 0; i < 400 && last.repaint_after && *last.repaint_after < 0.05; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
      out = run(app);
    }
    return out;
  }
  // A primary press and release at `at`, with a frame after to act on it.
  void click(QuarnApp& app, tk::Vec2 at) {
    pending.push_back(tk::event::PointerMoved{at});
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, true, {}});
    run(app);
    pending.push_back(tk::event::PointerButton{at, tk::PointerButton::Primary, false, {}});
    run(app);
    run(app);
  }
  void key(tk::Key k, tk::Modifiers m) {
    pending.push_back(tk::event::Key{k, true, false, m});
    pending.push_back(tk::event::Key{k, false, false, m});
  }
  std::vector<const tk::AccessNode*> nodes(tk::Role role) const {
    std::vector<const tk::AccessNode*> out;
    for (const auto& n : ctx.access().nodes())
      if (n.role == role) out.push_back(&n);
    return out;
  }
};

// An application as start-up makes it, over private folders and no files.
inline std::unique_ptr<QuarnApp> started(const TempDir& dir, quarn_desktop::app::Clock clock = {},
                                         std::vector<std::string> files = {}) {
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = std::move(files);
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  options.clock = std::move(clock);
  return quarn_desktop::app::start(std::move(options));
}

// Runs frames until `done` holds (the open worker answers on its own
// thread); gives up after a generous bound.
inline bool frames_until(Frames& frames, QuarnApp& app, const std::function<bool()>& done) {
  return open_support::eventually([&] {
    frames.run(app);
    return done();
  });
}

// Marks a document as changed since it was saved (and since its last
// snapshot), as an edit would.
inline void touch_document(QuarnApp& app, quarn_desktop::DocId id) {
  auto* doc = app.docs.session.get_mut(id);
  ASSERT_NE(doc, nullptr);
  TestHook::modified(*doc) = true;
  TestHook::changes(*doc) += 1;
}

}  // namespace app_test
