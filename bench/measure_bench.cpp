// Snapping runs on every pointer move and the geometry is built once per
// page: both over a dense drawing (a 100 x 100 grid of rules with a circle
// in every cell), and the page conversions the measure tool calls per move.
// Build: add `quarn_bench(bench_measure SOURCES <this file> DEPS quarn_measure)`
// to the benchmark list.

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "quarn_measure/measure.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

const quarn_cos::document::Document& drawing() {
  static const quarn_cos::document::Document doc = [] {
    std::string content;
    for (int i = 0; i <= 100; ++i) {
      const std::string v = std::to_string(i * 6);
      content += v + " 0 m " + v + " 600 l S 0 " + v + " m 600 " + v + " l S\n";
    }
    for (int x = 0; x < 100; x += 3)
      for (int y = 0; y < 100; y += 3) {
        const double cx = x * 6 + 3, cy = y * 6 + 3;
        content += std::to_string(cx + 2) + " " + std::to_string(cy) + " m " + std::to_string(cx + 2) + " " +
                   std::to_string(cy + 1.1) + " " + std::to_string(cx + 1.1) + " " + std::to_string(cy + 2) +
                   " " + std::to_string(cx) + " " + std::to_string(cy + 2) + " c S\n";
      }
    quarn_testkit::PdfBuilder b;
    b.add_page(content, 612, 792);
    const auto bytes = b.build();
    return *quarn_cos::document::Document::open(
        std::make_shared<const quarn_cos::Buffer>(bytes.begin(), bytes.end()));
  }();
  return doc;
}

void BM_Geometry(benchmark::State& state) {
  for (auto _ : state) benchmark::DoNotOptimize(quarn_measure::snap::geometry(drawing(), 0));
}
BENCHMARK(BM_Geometry)->Unit(benchmark::kMillisecond);

void BM_SnapPerMove(benchmark::State& state) {
  const auto g = *quarn_measure::snap::geometry(drawing(), 0);
  double x = 0;
  for (auto _ : state) {
    x = x > 590 ? 0 : x + 0.77;
    benchmark::DoNotOptimize(g.snap({x, 301.3}, 4, {}));
  }
}
BENCHMARK(BM_SnapPerMove);

void BM_ConversionsPerMove(benchmark::State& state) {
  for (auto _ : state) {
    auto user = quarn_measure::view_to_user(drawing(), 0, {120.5, 300.25});
    benchmark::DoNotOptimize(quarn_measure::scale_at_or(drawing(), 0, *user, 1.0 / 72, "in"));
  }
}
BENCHMARK(BM_ConversionsPerMove);

}  // namespace
