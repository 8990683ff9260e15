// Rendering throughput on a real multi-page document at 144 dpi: one
// renderer on the calling thread, then a render pool with the worker count
// a document pool gets.

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "quarn_render/raster.hpp"
#include "quarn_render/raster/pool.hpp"
#include "quarn_testkit/corpus.hpp"

using namespace quarn_render::raster;
using quarn_render::raster::pool::RenderPool;

namespace {

constexpr float kScale = 2.0f;  // 144 dpi

SharedBytes geotopo() {
  // The static local is filled on the first call, so later calls share the same bytes and the file
  // is read once per process.
  static const SharedBytes bytes = [] {
    const auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo" / "GeoTopo-komprimiert.pdf";
    return std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(path));
  }();
  return bytes;
}

std::uint64_t page_count(const SharedBytes& bytes) {
  // Pages are rendered until the renderer reports one that does not exist.
  PageRenderer renderer(bytes, RenderConfig{});
  std::uint64_t n = 0;
  for (;; ++n) {
    RenderRequest r;
    r.page = n;
    // A one-by-one tile keeps each probe small. Any error ends the count, so for pages 0 to 4 the
    // request for page 5 fails and 5 is returned.
    r.tile = Tile{0, 0, 1, 1};
    if (renderer.render(r).error) return n;
  }
}

// Leaves one CPU for the calling thread and caps the pool at 7 workers: 16 CPUs give min(16, 8) -
// 1 = 7, and 1 CPU gives 0, raised to 1. hardware_concurrency() may return 0 when the count is
// unknown, hence the fixed 3.
std::size_t document_pool_workers() {
  const unsigned cpus = std::thread::hardware_concurrency();
  if (cpus == 0) return 3;
  return std::max<std::size_t>(std::min<unsigned>(cpus, 8) - 1, 1);
}

void BM_RenderAllPagesOneThread(benchmark::State& state) {
  const auto bytes = geotopo();
  if (bytes->empty()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  // Counted before the timed loop, so the probing does not enter the result.
  const auto pages = page_count(bytes);
  std::uint64_t pixels = 0;
  for (auto _ : state) {
    // Parsing is part of the work, as it is for a pool.
    PageRenderer renderer(bytes, RenderConfig{});
    for (std::uint64_t p = 0; p < pages; ++p) {
      RenderRequest r;
      r.page = p;
      r.scale = kScale;
      auto page = renderer.render(r);
      // Widened before multiplying so the product is computed in 64 bits. The sum runs over all
      // iterations, so Mpixels is a total, not a per-pass figure.
      pixels += static_cast<std::uint64_t>(page.width) * page.height;
      benchmark::DoNotOptimize(page);
    }
  }
  state.counters["pages"] = static_cast<double>(pages);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages * state.iterations()), benchmark::Counter::kIsRate);
  state.counters["Mpixels"] = static_cast<double>(pixels) / 1e6;
}
BENCHMARK(BM_RenderAllPagesOneThread)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RenderAllPagesPool(benchmark::State& state) {
  const auto bytes = geotopo();
  if (bytes->empty()) {
    state.SkipWithError("corpus file missing");
    return;
  }
  const auto pages = page_count(bytes);
  const auto workers = static_cast<std::size_t>(state.range(0));
  for (auto _ : state) {
    // Built inside the loop, so starting and tearing down the pool is timed with the rendering.
    RenderPool pool(bytes, workers, RenderConfig{});
    std::vector<RenderRequest> wanted;
    for (std::uint64_t p = 0; p < pages; ++p) {
      RenderRequest r;
      r.page = p;
      r.scale = kScale;
      wanted.push_back(r);
    }
    pool.set_queue(wanted);
    std::uint64_t done = 0;
    // Ends once as many results have arrived as requests were queued, in whatever order they come.
    while (done < pages) {
      if (auto page = pool.try_recv()) {
        benchmark::DoNotOptimize(*page);
        ++done;
      } else {
        // Sleeping instead of spinning leaves the CPU to the workers.
        std::this_thread::sleep_for(std::chrono::microseconds(200));
      }
    }
  }
  state.counters["workers"] = static_cast<double>(workers);
  state.counters["pages/s"] = benchmark::Counter(static_cast<double>(pages * state.iterations()), benchmark::Counter::kIsRate);
}
// Wall time is needed because this thread mostly sleeps, and its CPU time would miss the workers'
// rendering.
BENCHMARK(BM_RenderAllPagesPool)
    ->Arg(1)
    ->Arg(static_cast<long>(document_pool_workers()))
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
