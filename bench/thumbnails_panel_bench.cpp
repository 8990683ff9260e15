// The page thumbnails list of the side pane, drawn headless in a toolkit
// context of its own over a document the application opened:
//  - GeoTopo (corpus file 009): per-frame time p50/p99 of the list while the
//    wheel scrolls it from the first page to the last (goal: p99 under 2 ms).
//  - LongDocument: the same over a 10,000-page document of small pages
//    (goal: p99 under 8 ms).
// A frame's time is the toolkit frame with the list in it; the render pool
// is not involved (the list only states which thumbnails it wants).
//   build/<dir>/bench/bench_thumbnails_panel

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/panels/views.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/scroll_area.hpp"

#include "frame_stats.hpp"

namespace {

namespace fs = std::filesystem;
namespace tk = weft_ui::tk;
namespace qd = quarn_desktop;
using Clock = std::chrono::steady_clock;

using quarn_bench::ms_since;
using quarn_bench::quantile;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quarn-thumbs-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

void scroll_list(benchmark::State& state, std::shared_ptr<const quarn_cos::Contents> bytes) {
  TempDir dir;
  qd::app::StartOptions options;
  options.settings_folder = dir.path() / "settings";
  options.recovery_folder = dir.path() / "recovery";
  auto app = qd::app::start(std::move(options));
  auto opened = qd::open::try_open(app->docs, "bench.pdf", std::nullopt, std::move(bytes), true);
  if (!opened) {
    state.SkipWithError(opened.error().c_str());
    return;
  }
  {
    // One frame of the application makes the tab's view.
    tk::Context app_ctx;
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1280, 800});
    app_ctx.begin_frame(std::move(raw));
    tk::Ui ui = app_ctx.root_ui();
    qd::app::WindowRequests requests;
    app->frame(ui, requests);
    app_ctx.end_frame();
  }
  const std::size_t tab = *app->docs.tab_of(*opened);
  const auto& doc = *app->docs.session.get(*opened);
  qd::canvas::DocView& view = app->view_state.views[tab];
  const qd::theme::Tokens tokens = qd::theme::Tokens::light();
  std::optional<qd::editing::bookmarks::Renaming> renaming;
  tk::Context ctx;
  const tk::Rect area = tk::Rect::from_min_size({900, 80}, {300, 700});
  double time = 0;
  auto frame = [&](std::vector<tk::Event> events) {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1280, 800});
    raw.time = (time += 1.0 / 60.0);
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    qd::panels::InspectorRequests out;
    {
      tk::Ui root = ctx.root_ui();
      tk::Ui pane = root.child(area);
      qd::panels::InspectorContext ic{qd::state::RightPanel::Pages, doc.info(), doc, view, tokens, false, true,
                                      false, false, renaming, out};
      qd::panels::pages::pages(pane, ic);
    }
    ctx.end_frame();
    view.cache.thumbnail_demand.clear();  // the render step's part, left out here
  };
  std::vector<double> frame_ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    frame({tk::event::PointerMoved{area.center()}});
    const tk::Id list = tk::Id::from("pages-keyboard").with(view.doc.value).with("list");
    float last = -1;
    for (int i = 0; i < 200000; ++i) {
      const auto t = Clock::now();
      frame({tk::event::Wheel{.delta = {0, -120}, .unit = tk::WheelUnit::Point}});
      frame_ms.push_back(ms_since(t));
      const float now = tk::scroll_area_offset(ctx, list).value_or(tk::Vec2{}).y;
      if (now == last) break;  // the end of the list
      last = now;
    }
    state.SetIterationTime(ms_since(start) / 1000.0);
  }
  state.counters["frames"] = static_cast<double>(frame_ms.size());
  state.counters["p50_ms"] = quantile(frame_ms, 0.50);
  state.counters["p99_ms"] = quantile(frame_ms, 0.99);
  state.counters["max_ms"] = quantile(frame_ms, 1.0);
  app->shutdown();
}

void BM_ThumbnailsGeoTopo(benchmark::State& state) {
  std::optional<fs::path> file;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("009-") && f.name.find("/GeoTopo") != std::string::npos && !file) file = f.path;
  if (!file) {
    state.SkipWithError("corpus file 009 not present");
    return;
  }
  scroll_list(state, std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(*file)));
}
BENCHMARK(BM_ThumbnailsGeoTopo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_ThumbnailsLongDocument(benchmark::State& state) {
  quarn_testkit::PdfBuilder b;
  for (int i = 0; i < 10000; ++i) b.add_page("", 72, 72);
  scroll_list(state, std::make_shared<const quarn_cos::Contents>(b.build()));
}
BENCHMARK(BM_ThumbnailsLongDocument)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
