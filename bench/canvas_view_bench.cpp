// The page view's speed, driven through the application object frame by
// frame:
//  - ScrollGeoTopo: GeoTopo (corpus file 009) opened at zoom 150, scrolled
//    by wheel lines every frame from the first render until the last page is
//    current. Per-frame wall time p50/p99 (goal: p99 under 16 ms) and the
//    render memory of the view at the end and at its peak.
//  - ScrollLongDocument: a 10,000-page continuous document of tiny pages,
//    headless, scrolled the same way. Per-frame time p50/p99 (goal: p99
//    under 2 ms).
//  - JumpToPage: go_to_page on GeoTopo until every page in the viewport has
//    its raster at the frame's scale, beside `mutool draw -r 144` of the same
//    pages run as a child process (goal: within 1.2 × of mutool plus two
//    frames).
// Scroll frames are paced at 60 Hz; a frame's time is its own work (in a
// window: the toolkit frame, its rendering and the swap), not the wait.
// With DISPLAY set the GeoTopo benches draw into a real window (run them
// under cmake/xvfb-run.sh); otherwise every bench runs headless.
//   cmake/xvfb-run.sh build/<dir>/bench/bench_canvas_view

#include <benchmark/benchmark.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/shell.hpp"

#include "frame_stats.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace tk = weft_ui::tk;
using Clock = std::chrono::steady_clock;
using quarn_desktop::QuarnApp;
using quarn_desktop::canvas::DocView;

using quarn_bench::ms_since;
using quarn_bench::quantile;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quarn-view-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<fs::path> geotopo() {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("009-")) return f.path;
  return std::nullopt;
}

// An application over private folders with one file and its launch options.
std::unique_ptr<QuarnApp> open_app(const TempDir& dir, const fs::path& file,
                                   std::vector<std::pair<std::string, std::string>> view_options) {
  quarn_desktop::app::StartOptions options;
  options.arguments.launch.files = {file.string()};
  options.arguments.launch.options = std::move(view_options);
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  return quarn_desktop::app::start(std::move(options));
}

// Runs the application's frames, in a real window when one can be opened
// (and is wanted), else in a toolkit context of its own. Events given to a
// frame reach the canvas as the window system's own would, with the pointer
// over the middle of the window.
class Driver {
 public:
  Driver(QuarnApp& app, bool want_window) : app_(app) {
    if (want_window && ::getenv("DISPLAY")) {
      auto options = quarn_desktop::app::window_options(app);
      auto w = weft_ui::shell::Window::open(options);
      if (w) {
        window_ = std::move(*w);
        size_ = {static_cast<float>(options.width), static_cast<float>(options.height)};
      }
    }
  }
  bool windowed() const { return window_ != nullptr; }
  tk::Vec2 centre() const { return {size_.x / 2, size_.y / 2}; }

  void frame(std::vector<tk::Event> events = {}) {
    quarn_desktop::app::WindowRequests out;
    if (window_) {
      last_ = window_->frame([&](tk::Ui& ui) {
        auto& input = window_->ctx().input();
        if (!events.empty()) input.pointer_pos = centre();
        for (auto& e : events) input.events.push_back(std::move(e));
        app_.frame(ui, out);
      });
      return;
    }
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, size_);
    raw.time = (time_ += 1.0 / 60.0);
    if (!events.empty()) raw.events.push_back(tk::event::PointerMoved{centre()});
    for (auto& e : events) raw.events.push_back(std::move(e));
    ctx_.begin_frame(std::move(raw));
    tk::Ui ui = ctx_.root_ui();
    app_.frame(ui, out);
    last_ = ctx_.end_frame();
  }

  // Frames until `done` holds, pausing briefly between frames that find it
  // false (the open worker and the render pool answer on their threads).
  bool frames_until(const std::function<bool()>& done, int limit = 6000) {
    for (int i = 0; i < limit; ++i) {
      frame();
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return false;
  }

 private:
  QuarnApp& app_;
  std::unique_ptr<weft_ui::shell::Window> window_;
  tk::Context ctx_;
  tk::Vec2 size_{1440, 920};
  double time_ = 0;
  tk::FrameOutput last_;
};

DocView* first_view(QuarnApp& app) {
  return app.view_state.views.empty() ? nullptr : &app.view_state.views[0];
}

// Every page in the viewport has its raster at the frame's scale.
bool viewport_rendered(const DocView& v) {
  if (v.pages_on_screen.empty() || v.scroll.render_key == 0) return false;
  for (const auto& p : v.pages_on_screen) {
    auto it = v.cache.page_rasters.find(p.page);
    if (it == v.cache.page_rasters.end() || it->second.key != v.scroll.render_key) return false;
  }
  return true;
}

std::size_t render_bytes(const quarn_desktop::canvas::cache::RasterMemory& m) {
  return m.page_bytes + m.tile_bytes + m.thumbnail_bytes;
}

// Opens `file` with `view_options`, waits for the first render, then wheels
// down three lines a frame until the last page is current, timing each
// frame.
void scroll_through(benchmark::State& state, const fs::path& file,
                    std::vector<std::pair<std::string, std::string>> view_options, bool want_window) {
  TempDir dir;
  auto app = open_app(dir, file, std::move(view_options));
  Driver driver(*app, want_window);
  if (!driver.frames_until([&] { return first_view(*app) && viewport_rendered(*first_view(*app)); })) {
    state.SkipWithError("the first render did not arrive");
    app->shutdown();
    return;
  }
  std::vector<double> frame_ms;
  std::size_t peak = 0;
  bool reached = false;
  for (auto _ : state) {
    const auto start = Clock::now();
    DocView* v = first_view(*app);
    const std::size_t last = v->page_count - 1;
    // Done when the last page is current, or on screen once the pages stop
    // moving (the bottom of a document of short pages); gives up when they
    // stop anywhere else (the wheel is not reaching the pages).
    std::size_t seen = first_view(*app)->current_page;
    reached = false;
    auto next_frame = Clock::now();
    for (int still = 0; still < 600 && !reached; ++still) {
      const DocView& now = *first_view(*app);
      if (now.current_page != seen) {
        seen = now.current_page;
        still = 0;
      }
      const bool last_shown = !now.pages_on_screen.empty() && now.pages_on_screen.back().page == last;
      reached = now.current_page == last || (last_shown && still >= 30);
      if (reached) break;
      // Frames come at 60 Hz, as a display would ask for them, so the render
      // pool's answers arrive during the scroll as they would for a user.
      std::this_thread::sleep_until(next_frame);
      next_frame += std::chrono::microseconds(16667);
      const auto t = Clock::now();
      driver.frame({tk::event::Wheel{.delta = {0, -1}, .unit = tk::WheelUnit::Line}});
      frame_ms.push_back(ms_since(t));
      peak = std::max(peak, render_bytes(quarn_desktop::canvas::cache::raster_memory(*first_view(*app))));
    }
    state.SetIterationTime(ms_since(start) / 1000.0);
    if (!reached) state.SkipWithError("the last page never became current");
  }
  const auto memory = quarn_desktop::canvas::cache::raster_memory(*first_view(*app));
  state.counters["frames"] = static_cast<double>(frame_ms.size());
  state.counters["p50_ms"] = quantile(frame_ms, 0.50);
  state.counters["p99_ms"] = quantile(frame_ms, 0.99);
  state.counters["max_ms"] = quantile(frame_ms, 1.0);
  state.counters["render_MiB"] = static_cast<double>(render_bytes(memory)) / (1024.0 * 1024.0);
  state.counters["peak_MiB"] = static_cast<double>(peak) / (1024.0 * 1024.0);
  state.counters["rasters"] = static_cast<double>(memory.page_count);
  state.counters["window"] = driver.windowed() ? 1 : 0;
  app->shutdown();
}

void BM_ScrollGeoTopo(benchmark::State& state) {
  auto file = geotopo();
  if (!file) {
    state.SkipWithError("corpus file 009 not present");
    return;
  }
  scroll_through(state, *file, {{"zoom", "150"}, {"continuous", "on"}}, true);
}
BENCHMARK(BM_ScrollGeoTopo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ScrollLongDocument(benchmark::State& state) {
  static TempDir dir;
  const fs::path file = dir.path() / "long.pdf";
  if (!fs::exists(file)) {
    quarn_testkit::PdfBuilder b;
    b.add_font("F1");
    for (int i = 0; i < 10000; ++i)
      b.add_page("BT /F1 12 Tf 8 30 Td (" + std::to_string(i + 1) + ") Tj ET 0 0 1 rg 4 4 20 8 re f", 72, 72);
    const auto bytes = b.build();
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
  }
  scroll_through(state, file, {{"zoom", "100"}, {"continuous", "on"}}, false);
}
BENCHMARK(BM_ScrollLongDocument)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Runs `mutool draw -q -r 144` of `pages` (a comma list) to a null output;
// its wall time in ms, or none when it cannot run.
std::optional<double> mutool_draw(const fs::path& file, const std::string& pages) {
  std::vector<std::string> args = {"mutool", "draw", "-q",        "-r",          "144", "-F",
                                   "png",    "-o",   "/dev/null", file.string(), pages};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = Clock::now();
  pid_t pid = 0;
  if (posix_spawnp(&pid, "mutool", nullptr, nullptr, argv.data(), environ) != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms_since(start);
}

void BM_JumpToPage(benchmark::State& state) {
  auto file = geotopo();
  if (!file) {
    state.SkipWithError("corpus file 009 not present");
    return;
  }
  TempDir dir;
  auto app = open_app(dir, *file, {{"zoom", "150"}});
  Driver driver(*app, true);
  if (!driver.frames_until([&] { return first_view(*app) && viewport_rendered(*first_view(*app)); })) {
    state.SkipWithError("the first render did not arrive");
    app->shutdown();
    return;
  }
  // Far apart, so no jump lands on a page a previous one prefetched.
  const std::vector<std::size_t> targets = {20, 58, 96, 39, 77, 115};
  std::vector<double> jump_ms, mutool_ms, frame_counts;
  for (auto _ : state) {
    for (std::size_t page : targets) {
      DocView* v = first_view(*app);
      if (page >= v->page_count) continue;
      v->go_to_page(page);
      const auto start = Clock::now();
      int frames = 0;
      bool done = false;
      while (!done && frames < 20000) {
        driver.frame();
        ++frames;
        const DocView& now = *first_view(*app);
        done = now.current_page == page && viewport_rendered(now);
        if (!done) std::this_thread::sleep_for(std::chrono::microseconds(500));
      }
      const double took = ms_since(start);
      if (!done) {
        state.SkipWithError("a jump never finished rendering");
        break;
      }
      jump_ms.push_back(took);
      frame_counts.push_back(frames);
      std::string pages;
      for (const auto& p : first_view(*app)->pages_on_screen)
        pages += (pages.empty() ? "" : ",") + std::to_string(p.page + 1);
      if (auto m = mutool_draw(*file, pages)) mutool_ms.push_back(*m);
    }
    double total = 0;
    for (double t : jump_ms) total += t;
    state.SetIterationTime(total / 1000.0);
  }
  state.counters["jumps"] = static_cast<double>(jump_ms.size());
  state.counters["jump_p50_ms"] = quantile(jump_ms, 0.5);
  state.counters["jump_max_ms"] = quantile(jump_ms, 1.0);
  state.counters["frames_p50"] = quantile(frame_counts, 0.5);
  state.counters["window"] = driver.windowed() ? 1 : 0;
  if (mutool_ms.size() == jump_ms.size() && !mutool_ms.empty()) {
    state.counters["mutool_p50_ms"] = quantile(mutool_ms, 0.5);
    state.counters["mutool_max_ms"] = quantile(mutool_ms, 1.0);
    state.counters["ratio_p50"] = quantile(jump_ms, 0.5) / quantile(mutool_ms, 0.5);
  } else {
    state.counters["mutool_missing"] = 1;
  }
  app->shutdown();
}
BENCHMARK(BM_JumpToPage)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
