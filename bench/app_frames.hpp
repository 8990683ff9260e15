// The application driven headless, a frame at a time, over one document
// opened from bytes: the benches that time whole frames of the program
// (dialogs, work screens, the editing and comment tools) share it.
#pragma once

#include <stdlib.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/open/open.hpp"

namespace quarn_bench {

class BenchDir {
 public:
  BenchDir() {
    std::string tmpl = (std::filesystem::temp_directory_path() / "quarn-frames-bench-XXXXXX").string();
    if (::mkdtemp(tmpl.data())) path_ = tmpl;
  }
  ~BenchDir() {
    std::error_code ec;
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  BenchDir(const BenchDir&) = delete;
  BenchDir& operator=(const BenchDir&) = delete;
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct AppFrames {
  BenchDir dir;
  std::unique_ptr<quarn_desktop::QuarnApp> app;
  weft_ui::tk::Context ctx;
  weft_ui::tk::Vec2 size{1440, 920};
  double time = 0;
  std::string error;  // empty when the document opened

  AppFrames(const std::string& name, std::shared_ptr<const quarn_cos::Contents> bytes) {
    if (dir.path().empty()) {
      error = "no temporary folder";
      return;
    }
    quarn_desktop::app::StartOptions options;
    options.settings_folder = dir.path() / "settings";
    options.recovery_folder = dir.path() / "recovery";
    app = quarn_desktop::app::start(std::move(options));
    app->synchronous_jobs = true;
    auto opened = quarn_desktop::open::try_open(app->docs, name, std::nullopt, std::move(bytes), true);
    if (!opened) error = opened.error();
    settle(60);
  }
  ~AppFrames() {
    if (app) app->shutdown();
  }
  AppFrames(const AppFrames&) = delete;
  AppFrames& operator=(const AppFrames&) = delete;

  void frame(std::vector<weft_ui::tk::Event> events = {}) {
    namespace tk = weft_ui::tk;
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, size);
    raw.time = (time += 1.0 / 60.0);
    raw.dt = 1.0f / 60.0f;
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    quarn_desktop::app::WindowRequests out;
    app->frame(ui, out);
    ctx.end_frame();
  }
  // Frames with a pause between them, for background work to land.
  void settle(int frames) {
    for (int i = 0; i < frames; ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Frames until `done` holds, at most `frames` of them.
  template <class F>
  bool settle_until(F done, int frames = 600) {
    for (int i = 0; i < frames; ++i) {
      if (done()) return true;
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return done();
  }
  // Escape is the dialogs' cautious answer; whatever stays open is dropped.
  void close_dialog() {
    namespace tk = weft_ui::tk;
    for (int i = 0; i < 5 && app->dialog_state.dialog; ++i)
      frame({tk::event::Key{tk::Key::Escape, true, false, {}}, tk::event::Key{tk::Key::Escape, false, false, {}}});
    app->dialog_state.dialog.reset();
    settle(5);
  }
};

}  // namespace quarn_bench
