// The render cache's share of one frame in a 10,000-page continuous
// document: planning two visible pages with prefetch, then the queue with
// its budgets, over a cache holding 24 page rasters, 40 tiles, 30 page texts
// and 100 demanded thumbnails — once plain and once with a find query (which
// visits every page for its text). Goal: well under the 2 ms a whole
// headless frame may take.
//   build/<dir>/bench/bench_canvas_cache

#include <benchmark/benchmark.h>

#include <memory>

#include "quarn_desktop/canvas/cache.hpp"

namespace {

using namespace quarn_desktop::canvas::cache;

constexpr std::size_t kPages = 10000;

RenderCache filled_cache(std::size_t current, ScaleKey key) {
  RenderCache cache;
  for (std::size_t i = 0; i < 24; ++i) cache.page_rasters[current - 12 + i] = PageTex{1 + i, key, 1190, 1684};
  for (std::uint32_t i = 0; i < 40; ++i) cache.tiles[{current, key - 1 - i, i * 64, 0}] = TileTex{100 + i, 64, 64};
  for (std::size_t i = 0; i < 30; ++i)
    cache.page_text[current - 15 + i] = std::make_shared<quarn_render::text::PageText>();
  for (std::size_t i = 0; i < 100; ++i) cache.thumbnail_demand[current - 50 + i] = false;
  return cache;
}

void frame(benchmark::State& state, bool find) {
  std::vector<quarn_render::inspect::model::PageInfo> pages(kPages);
  for (auto& p : pages) p.size = {595, 842};
  const float scale = render_scale(1.5f, 1.0f);
  const ScaleKey key = scale_key(scale);
  const std::size_t current = 5000;
  RenderCache cache = filled_cache(current, key);
  ViewFacts facts{.current_page = current, .page_count = kPages, .scroll_direction = 1, .find_active = find};
  for (auto _ : state) {
    PlanFrame plan{.on_screen = {current, current + 1}, .scale = scale, .key = key};
    for (std::size_t p : plan.on_screen) plan.wishes.push_back(page_wish(cache, p, 595, 842, scale, key, 8192));
    plan_renders(cache, facts, pages, std::move(plan));
    auto queue = prepare_render_queue(cache, facts, pages, 1.5f);
    benchmark::DoNotOptimize(queue);
    cache.released.clear();
  }
}

void BM_FramePlain(benchmark::State& state) { frame(state, false); }
void BM_FrameFinding(benchmark::State& state) { frame(state, true); }

}  // namespace

BENCHMARK(BM_FramePlain)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_FrameFinding)->Unit(benchmark::kMicrosecond);
