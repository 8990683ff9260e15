// The Combine tab of the desktop program, in the application drawn headless
// in a toolkit context of its own (the window's textures are fake ids, the
// render pools are the real ones):
//  - StageGeoTopo: staging the 117-page GeoTopo file (corpus 009, or its
//    compressed copy) from disk,
//    read, checked and measured page by page (goal: 300 ms);
//  - FirstTwentyThumbnails: GeoTopo expanded in grid view, from the frame
//    that first shows its page cards until the pictures of the first 20
//    cards have come back, frames drawn every 4 ms as the window's repaint
//    timer does (goal: 1.5 s);
//  - ListFrames500: frames of the list view with 500 staged files while the
//    wheel scrolls to the end and back (goal: p99 under 16 ms);
//  - GridFramesGeoTopoExpanded: the same for the grid with GeoTopo expanded,
//    its thumbnails arriving meanwhile (goal: p99 under 16 ms);
//  - CombineTenFiles against QpdfTenFiles: ten corpus files with page
//    ranges staged, then Combine until the result's tab has been drawn,
//    next to `qpdf --empty --pages … --` of the same files and ranges (a
//    child process, so its time includes process start; goal: within 2x).
//   build/<dir>/bench/bench_combine

#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/combine_ui/combining.hpp"
#include "quarn_desktop/workflows/file_work/file_work.hpp"
#include "quarn_desktop/workflows/combine_ui/thumbs.hpp"
#include "quarn_desktop/files/files.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

namespace fs = std::filesystem;
namespace tk = weft_ui::tk;
namespace qd = quarn_desktop;
namespace cg = quarn_desktop::workflows::combine_grid;
using Purpose = quarn_desktop::files::FilePurpose;
using Clock = std::chrono::steady_clock;

double ms_since(Clock::time_point start) {
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  const auto rank = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(rank, v.size() - 1)];
}

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quarn-combine-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

std::optional<fs::path> corpus_file(std::string_view name) {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name == name) return f.path;
  return std::nullopt;
}

// Corpus 009: GeoTopo, or its compressed copy where only that one is kept
// (both have the same 117 pages).
std::optional<fs::path> geotopo() {
  if (auto plain = corpus_file("009-pdflatex-geotopo/GeoTopo.pdf")) return plain;
  return corpus_file("009-pdflatex-geotopo/GeoTopo-komprimiert.pdf");
}

// The application with its own settings, drawn in frames of a fixed size.
struct Harness {
  TempDir dir;
  std::unique_ptr<qd::QuarnApp> app;
  tk::Context ctx;
  double time = 0;

  Harness() {
    qd::app::StartOptions options;
    options.settings_folder = dir.path() / "settings";
    options.recovery_folder = dir.path() / "recovery";
    app = qd::app::start(std::move(options));
  }
  ~Harness() { app->shutdown(); }
  void frame(std::vector<tk::Event> events = {}) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1600, 1200});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    qd::app::WindowRequests requests;
    app->frame(ui, requests);
    ctx.end_frame();
  }
  bool stage(const std::vector<fs::path>& paths) {
    const std::size_t before = app->parts().combining().workflow.files.size();
    app->parts().file_work().use_paths(Purpose::of(Purpose::Kind::Combine), paths);
    return app->parts().combining().workflow.files.size() == before + paths.size();
  }
};

// Frames while the wheel scrolls the work area down and back up: 200
// frames each way are past the end of either list (500 rows of 32 points,
// or 15 rows of cards, at 120 points a frame).
std::vector<double> scrolled_frames(Harness& h) {
  std::vector<double> out;
  h.frame({tk::event::PointerMoved{{800, 700}}});
  for (float way : {-1.0f, 1.0f})
    for (int i = 0; i < 200; ++i) {
      const auto t = Clock::now();
      h.frame({tk::event::Wheel{.delta = {0, way * 120}, .unit = tk::WheelUnit::Point}});
      out.push_back(ms_since(t));
    }
  return out;
}

void frame_counters(benchmark::State& state, const std::vector<double>& ms) {
  state.counters["frames"] = static_cast<double>(ms.size());
  state.counters["p50_ms"] = quantile(ms, 0.50);
  state.counters["p99_ms"] = quantile(ms, 0.99);
  state.counters["max_ms"] = quantile(ms, 1.0);
}

void BM_StageGeoTopo(benchmark::State& state) {
  const auto geo = geotopo();
  if (!geo) return state.SkipWithError("corpus file 009 not present");
  Harness h;
  h.frame();
  for (auto _ : state) {
    if (!h.stage({*geo}) || h.app->parts().combining().workflow.files.back().page_count != 117)
      return state.SkipWithError("GeoTopo was not staged with its 117 pages");
    state.PauseTiming();
    h.app->close_combine_tab();
    h.frame();
    state.ResumeTiming();
  }
}
BENCHMARK(BM_StageGeoTopo)->Unit(benchmark::kMillisecond)->Iterations(10);

// GeoTopo staged, the grid shown and the file expanded into page cards.
bool expanded_geotopo(Harness& h, benchmark::State& state) {
  const auto geo = geotopo();
  if (!geo) {
    state.SkipWithError("corpus file 009 not present");
    return false;
  }
  h.app->prefs.combine_grid = true;
  h.app->prefs.combine_zoom = 1.0f;
  h.frame();
  if (!h.stage({*geo})) {
    state.SkipWithError("GeoTopo was not staged");
    return false;
  }
  auto& combine = h.app->parts().combining().workflow;
  combine.apply(qd::workflows::combine_ui::action::Expand{combine.files[0].entry_id, true});
  return true;
}

void BM_FirstTwentyThumbnails(benchmark::State& state) {
  for (auto _ : state) {
    Harness h;
    if (!expanded_geotopo(h, state)) return;
    const std::uint64_t source = h.app->parts().combining().workflow.files[0].source_id;
    auto ready = [&] {
      for (std::size_t p = 0; p < 20; ++p)
        if (h.app->parts().combining().thumbs.state(cg::Key{source, p}).kind != cg::ThumbState::Kind::Ready)
          return false;
      return true;
    };
    const auto start = Clock::now();
    int frames = 0;
    for (; frames < 5000 && !ready(); ++frames) {
      h.frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(4));
    }
    state.SetIterationTime(ms_since(start) / 1000.0);
    if (!ready()) return state.SkipWithError("the first 20 thumbnails did not come back");
    state.counters["frames"] = frames;
    state.counters["columns"] = static_cast<double>(h.app->parts().combining().workflow.tab.grid_columns);
  }
}
BENCHMARK(BM_FirstTwentyThumbnails)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

void BM_ListFrames500(benchmark::State& state) {
  Harness h;
  h.app->prefs.combine_grid = false;
  h.frame();
  // 500 distinct small files, as a folder of scans would bring them.
  std::vector<fs::path> paths;
  for (int i = 0; i < 500; ++i) {
    quarn_testkit::PdfBuilder b;
    for (int p = 0; p <= i % 5; ++p) b.add_page("0 0 1 rg 10 10 " + std::to_string(20 + i) + " 30 re f", 612, 792);
    const auto bytes = b.build();
    paths.push_back(h.dir.path() / ("file-" + std::to_string(i) + ".pdf"));
    FILE* out = std::fopen(paths.back().c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fclose(out);
  }
  if (!h.stage(paths)) return state.SkipWithError("the 500 files were not staged");
  h.frame();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto run = scrolled_frames(h);
    ms.insert(ms.end(), run.begin(), run.end());
    state.SetIterationTime(ms_since(start) / 1000.0);
  }
  frame_counters(state, ms);
}
BENCHMARK(BM_ListFrames500)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_GridFramesGeoTopoExpanded(benchmark::State& state) {
  Harness h;
  if (!expanded_geotopo(h, state)) return;
  h.frame();
  std::vector<double> ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto run = scrolled_frames(h);
    ms.insert(ms.end(), run.begin(), run.end());
    state.SetIterationTime(ms_since(start) / 1000.0);
  }
  frame_counters(state, ms);
}
BENCHMARK(BM_GridFramesGeoTopoExpanded)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// Ten corpus files and the pages each takes (the range text of its row).
struct Taken {
  const char* name;
  const char* range;
};
constexpr Taken kTen[] = {
    {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", "1-40"},
    {"004-pdflatex-4-pages/pdflatex-4-pages.pdf", "3-1"},
    {"006-pdflatex-outline/pdflatex-outline.pdf", "2-4"},
    {"007-imagemagick-images/imagemagick-images.pdf", "1-6"},
    {"014-outlines/mistitled_outlines_example.pdf", "4,1"},
    {"015-arabic/habibi-rotated.pdf", "1-2"},
    {"003-pdflatex-image/pdflatex-image.pdf", "1"},
    {"026-latex-multicolumn/multicolumn.pdf", "3,1"},
    {"009-pdflatex-geotopo/GeoTopo-komprimiert.pdf", "60-117"},
    {"001-trivial/minimal-document.pdf", "1"},
};

std::optional<std::vector<fs::path>> ten_paths() {
  std::vector<fs::path> out;
  for (const auto& t : kTen) {
    auto found = corpus_file(t.name);
    if (!found) return std::nullopt;
    out.push_back(*found);
  }
  return out;
}

void BM_CombineTenFiles(benchmark::State& state) {
  const auto paths = ten_paths();
  if (!paths) return state.SkipWithError("corpus files not present");
  Harness h;
  h.frame();
  for (auto _ : state) {
    state.PauseTiming();
    if (!h.stage(*paths)) return state.SkipWithError("the ten files were not staged");
    for (std::size_t i = 0; i < paths->size(); ++i)
      h.app->parts().combining().workflow.files[i].range = kTen[i].range;
    if (auto why = h.app->parts().combining().workflow.readiness()) return state.SkipWithError(why->c_str());
    h.frame();
    const std::size_t tabs = h.app->docs.tabs.size();
    state.ResumeTiming();
    if (!h.app->parts().combining().workflow.combine(h.app->parts().combining().services()))
      return state.SkipWithError("the result did not open");
    h.frame();
    state.PauseTiming();
    if (h.app->docs.tabs.size() != tabs + 1) return state.SkipWithError("no tab for the result");
    state.ResumeTiming();
  }
}
BENCHMARK(BM_CombineTenFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

void BM_QpdfTenFiles(benchmark::State& state) {
  const auto paths = ten_paths();
  if (!paths) return state.SkipWithError("corpus files not present");
  TempDir dir;
  std::string command = "qpdf --empty --pages";
  for (std::size_t i = 0; i < paths->size(); ++i) command += " '" + (*paths)[i].string() + "' " + kTen[i].range;
  command += " -- '" + (dir.path() / "out.pdf").string() + "' 2>/dev/null";
  for (auto _ : state) {
    const int rc = std::system(command.c_str());
    if (!WIFEXITED(rc) || (WEXITSTATUS(rc) != 0 && WEXITSTATUS(rc) != 3)) return state.SkipWithError("qpdf failed");
  }
}
BENCHMARK(BM_QpdfTenFiles)->Unit(benchmark::kMillisecond)->Iterations(10);

}  // namespace
