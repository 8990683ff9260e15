// The home screen's speed:
//  - HomeFrame: headless frames of the application on the home screen with
//    50 recent files and 8 pinned folders of 100 PDFs each (listings
//    scanned before timing). Per-frame time p50/p99 (goal: p99 ≤ 2 ms).
//  - ScanFolder: one pinned-folder listing of a folder of 20,000 entries
//    (half of them PDFs) beside `find <dir> -maxdepth 1 -type f -iname
//    '*.pdf'` run as a child process (goal: within 2 × of find).
//  - TabsFrame: headless frames of a window with 50 open tabs, the menu
//    and mode bar, the rail, the hotbar and the active tab's page (goal:
//    p99 ≤ 2 ms once its page is on screen).
//   build/<dir>/bench/bench_home

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/home/pinned/pinned.hpp"
#include "quarn_desktop/home/folders_ui.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_testkit/pdf_builder.hpp"

#include "frame_stats.hpp"

extern char** environ;

namespace {

namespace fs = std::filesystem;
namespace tk = weft_ui::tk;
using Clock = std::chrono::steady_clock;
using quarn_desktop::QuarnApp;

using quarn_bench::ms_since;
using quarn_bench::quantile;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quarn-home-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// Headless frames of the application in a 1440 × 920 window.
struct Frames {
  tk::Context ctx;
  double time = 0;
  void run(QuarnApp& app) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
    raw.time = (time += 1.0 / 60.0);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    quarn_desktop::app::WindowRequests out;
    app.frame(ui, out);
    ctx.end_frame();
  }
};

void fill_folder(const fs::path& folder, int files, int pdf_every) {
  fs::create_directories(folder);
  for (int i = 0; i < files; ++i) {
    const bool pdf = i % pdf_every == 0;
    std::ofstream(folder / ("file" + std::to_string(i) + (pdf ? ".pdf" : ".txt"))) << "x";
  }
}

void BM_HomeFrame(benchmark::State& state) {
  TempDir dir;
  auto app = QuarnApp::create();
  app->synchronous_jobs = true;
  app->docs.recent_limit = 50;
  for (int i = 0; i < 50; ++i)
    app->docs.recent.push_back({"recent " + std::to_string(i) + ".pdf",
                                (dir.path() / ("recent " + std::to_string(i) + ".pdf")).string(),
                                static_cast<std::uint64_t>(i + 1), static_cast<std::uint64_t>(i) * 40000});
  for (int f = 0; f < 8; ++f) {
    fs::path folder = dir.path() / ("folder" + std::to_string(f));
    fill_folder(folder, 100, 1);
    app->parts().pinned().pin(folder.string());
  }
  Frames frames;
  auto frame = [&] { frames.run(*app); };
  for (int i = 0; i < 30; ++i) frame();  // fonts, listings and measured heights settle
  std::vector<double> frame_ms;
  for (auto _ : state) {
    for (int i = 0; i < 600; ++i) {
      const auto start = Clock::now();
      frame();
      frame_ms.push_back(ms_since(start));
    }
    state.SetIterationTime(std::accumulate(frame_ms.begin(), frame_ms.end(), 0.0) / 1000.0);
  }
  state.counters["frames"] = static_cast<double>(frame_ms.size());
  state.counters["p50_ms"] = quantile(frame_ms, 0.50);
  state.counters["p99_ms"] = quantile(frame_ms, 0.99);
  state.counters["listed"] = static_cast<double>(app->parts().pinned().folders.listings.size());
  app->shutdown();
}
BENCHMARK(BM_HomeFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_TabsFrame(benchmark::State& state) {
  auto app = QuarnApp::create();
  quarn_testkit::PdfBuilder pdf;
  pdf.add_font("F1");
  pdf.add_page("BT /F1 12 Tf 72 700 Td (A page of text) Tj ET");
  const std::vector<std::uint8_t> bytes = pdf.build();
  for (int i = 0; i < 50; ++i)
    if (!quarn_desktop::open::open_bytes_with_focus(app->docs, "tab " + std::to_string(i) + ".pdf", std::nullopt,
                                                    bytes, true)) {
      state.SkipWithError("a document did not open");
      return;
    }
  app->docs.active = 49;
  Frames frames;
  auto frame = [&] { frames.run(*app); };
  // Views are made, the page arrives from the render pool and hidden tabs
  // let go of theirs before timing.
  for (int i = 0; i < 200; ++i) {
    frame();
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::vector<double> frame_ms;
  for (auto _ : state) {
    for (int i = 0; i < 600; ++i) {
      const auto start = Clock::now();
      frame();
      frame_ms.push_back(ms_since(start));
    }
    state.SetIterationTime(std::accumulate(frame_ms.begin(), frame_ms.end(), 0.0) / 1000.0);
  }
  state.counters["tabs"] = static_cast<double>(app->docs.tabs.size());
  state.counters["p50_ms"] = quantile(frame_ms, 0.50);
  state.counters["p99_ms"] = quantile(frame_ms, 0.99);
  app->shutdown();
}
BENCHMARK(BM_TabsFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

std::optional<double> find_pdfs(const fs::path& folder) {
  std::vector<std::string> args = {"find", folder.string(), "-maxdepth", "1", "-type",
                                   "f",    "-iname",        "*.pdf"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  const auto start = Clock::now();
  pid_t pid = 0;
  const int spawned = posix_spawnp(&pid, "find", &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  if (spawned != 0) return std::nullopt;
  int status = 0;
  ::waitpid(pid, &status, 0);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
  return ms_since(start);
}

void BM_ScanFolder(benchmark::State& state) {
  TempDir dir;
  const fs::path folder = dir.path() / "many";
  fill_folder(folder, 20000, 2);
  std::vector<double> ours, theirs;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      auto start = Clock::now();
      auto listing = quarn_desktop::home::folders_ui::list(folder.string());
      ours.push_back(ms_since(start));
      benchmark::DoNotOptimize(listing);
      if (auto t = find_pdfs(folder)) theirs.push_back(*t);
    }
    state.SetIterationTime(std::accumulate(ours.begin(), ours.end(), 0.0) / 1000.0);
  }
  state.counters["scan_p50_ms"] = quantile(ours, 0.5);
  if (!theirs.empty()) {
    state.counters["find_p50_ms"] = quantile(theirs, 0.5);
    state.counters["ratio_p50"] = quantile(ours, 0.5) / quantile(theirs, 0.5);
  } else {
    state.counters["find_missing"] = 1;
  }
}
BENCHMARK(BM_ScanFolder)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
