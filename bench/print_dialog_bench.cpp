// The Print dialog's speed, headless: one toolkit frame of the dialog's
// body per measured frame, on a 12,000-page document with 10,000 pages
// selected and "Selected pages" chosen, so every frame checks the settings
// and lays out every sheet for the preview. Per-frame time p50/p95
// (goal: under 2 ms a frame).
//  - OnePerSheet: the Size tab, 10,000 sheets.
//  - TwoPerSheet: Multiple, 2 per sheet, 5,000 sheets.
//  - Booklet: the Booklet tab, 5,000 sheet sides of two pages each.
//   build/<dir>/bench/bench_print_dialog

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/workflows/print_ui/print_dialog.hpp"
#include "quarn_print/sheets.hpp"

namespace {

namespace tk = weft_ui::tk;
namespace pd = quarn_desktop::workflows::print_ui::print_dialog;
namespace dr = quarn_desktop::workflows::print_ui::draft;
using Clock = std::chrono::steady_clock;

constexpr std::size_t kPages = 12000, kSelected = 10000;

double quantile(std::vector<double> v, double q) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  std::size_t i = static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5);
  return v[std::min(i, v.size() - 1)];
}

struct Host {
  tk::Context ctx;
  double time = 0;
  std::vector<std::pair<double, double>> sizes;
  std::vector<std::string> labels;
  dr::PrintDraft draft;

  explicit Host(dr::LayoutTab layout) {
    quarn_desktop::theme::apply(ctx, false);
    for (std::size_t i = 0; i < kPages; ++i) {
      // A few landscape pages among the portrait ones, as a real report has.
      sizes.emplace_back(i % 50 == 7 ? std::pair{792.0, 612.0} : std::pair{612.0, 792.0});
      labels.push_back(std::to_string(i + 1));
    }
    // Every page but each sixth, 10,000 in all.
    for (std::size_t i = 0; draft.selected_pages.size() < kSelected; ++i)
      if (i % 6 != 5) draft.selected_pages.push_back(i);
    draft.pages = dr::Pages::Selected;
    draft.printers = {{"Office", true, true}, {"Plotter", false, false}};
    draft.printer = "Office";
    draft.layout = layout;
    draft.per_sheet = 2;
  }

  bool frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {820, 640});
    raw.time = (time += 1.0 / 60.0);
    raw.dt = 1.0f / 60.0f;
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    const pd::Buttons out = pd::body(ui, draft, {sizes, labels});
    benchmark::DoNotOptimize(out);
    benchmark::DoNotOptimize(ctx.end_frame());
    return !out.confirmed && !out.cancelled;
  }
};

void BM_PrintDialog(benchmark::State& state, dr::LayoutTab layout) {
  Host host(layout);
  for (int i = 0; i < 5; ++i) host.frame();  // glyphs rasterised, atlas warm
  std::vector<double> frame_ms;
  for (auto _ : state) {
    const auto start = Clock::now();
    if (!host.frame()) state.SkipWithError("a button was pressed without input");
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    frame_ms.push_back(ms);
    state.SetIterationTime(ms / 1000.0);
  }
  state.counters["p50_ms"] = quantile(frame_ms, 0.50);
  state.counters["p95_ms"] = quantile(frame_ms, 0.95);
  state.counters["selected"] = static_cast<double>(host.draft.selected_pages.size());
  // The sheets the preview pages through, laid out as the body does.
  const auto settings = host.draft.settings(host.sizes.size(), host.labels);
  std::size_t sheets = 0;
  if (settings)
    if (auto laid = quarn_print::sheets::layout(host.sizes, *settings)) sheets = laid->size();
  if (sheets == 0) state.SkipWithError("the draft gives no sheets");
  state.counters["sheets"] = static_cast<double>(sheets);
}
BENCHMARK_CAPTURE(BM_PrintDialog, OnePerSheet, dr::LayoutTab::Size)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrintDialog, TwoPerSheet, dr::LayoutTab::Multiple)
    ->UseManualTime()
    ->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(BM_PrintDialog, Booklet, dr::LayoutTab::Booklet)->UseManualTime()->Unit(benchmark::kMillisecond);

}  // namespace
