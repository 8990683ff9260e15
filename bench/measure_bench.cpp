// Snapping runs on every pointer move and the geometry is built once per
// page: both over a dense drawing (a 100 x 100 grid of rules with a circle
// in every cell), a snap among 20,000 segments (the collection's bound;
// goal ≤ 1 ms), and the page conversions the measure tool calls per move.
// The measurement panel lists a document's measurements and exports them as
// CSV: both over 10,000 measurements on 100 pages, made as the measurement
// tools make them and saved. With QUARN_BENCH_OUT set to a folder, that file
// is written there as measurements.pdf, for bench/measure_list.sh to time
// `qpdf --json` on the same input.
//   build/<dir>/bench/bench_measure

#include <benchmark/benchmark.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "quarn_cos/writer.hpp"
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
        std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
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

// The snapping bound's worth of segments: a 25 x 25 field of overlapping
// circles, each flattened into 32 segments, so every move lands among
// crossings of curves (goal: a snap in 1 ms or less). Curves give one set
// of targets each, so the 20,000 segments stay within the target bound.
const quarn_cos::document::Document& circles() {
  static const quarn_cos::document::Document doc = [] {
    std::string content;
    const double r = 14, k = 0.5523 * r;
    auto pt = [](double x, double y) { return std::to_string(x) + " " + std::to_string(y) + " "; };
    for (int i = 0; i < 25; ++i)
      for (int j = 0; j < 25; ++j) {
        const double cx = 20 + i * 22, cy = 20 + j * 22;
        content += pt(cx + r, cy) + "m " + pt(cx + r, cy + k) + pt(cx + k, cy + r) + pt(cx, cy + r) + "c " +
                   pt(cx - k, cy + r) + pt(cx - r, cy + k) + pt(cx - r, cy) + "c " + pt(cx - r, cy - k) +
                   pt(cx - k, cy - r) + pt(cx, cy - r) + "c " + pt(cx + k, cy - r) + pt(cx + r, cy - k) +
                   pt(cx + r, cy) + "c S\n";
      }
    quarn_testkit::PdfBuilder b;
    b.add_page(content, 612, 792);
    const auto bytes = b.build();
    return *quarn_cos::document::Document::open(
        std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  }();
  return doc;
}

void BM_SnapPerMoveTwentyThousandSegments(benchmark::State& state) {
  const auto g = *quarn_measure::snap::geometry(circles(), 0);
  double x = 0;
  for (auto _ : state) {
    x = x > 590 ? 0 : x + 0.77;
    benchmark::DoNotOptimize(g.snap({x, x * 0.9 + 7.3}, 4, {}));
  }
  state.counters["segments"] = static_cast<double>(g.segments.size());
  state.counters["truncated"] = g.truncated ? 1 : 0;
}
BENCHMARK(BM_SnapPerMoveTwentyThousandSegments)->Unit(benchmark::kMicrosecond);

void BM_ConversionsPerMove(benchmark::State& state) {
  for (auto _ : state) {
    auto user = quarn_measure::view_to_user(drawing(), 0, {120.5, 300.25});
    benchmark::DoNotOptimize(quarn_measure::scale_at_or(drawing(), 0, *user, 1.0 / 72, "in"));
  }
}
BENCHMARK(BM_ConversionsPerMove);

// 100 pages of 100 measurements each, distances, perimeters and areas in
// turn, under the default inch scale; saved in full and read back as a file.
const quarn_cos::Buffer& measurements_file() {
  static const quarn_cos::Buffer bytes = [] {
    quarn_testkit::PdfBuilder b;
    for (int p = 0; p < 100; ++p) b.add_page("", 612, 792);
    const auto blank = b.build();
    auto doc = *quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(blank.begin(), blank.end()));
    for (std::size_t page = 0; page < 100; ++page) {
      for (int i = 0; i < 100; ++i) {
        const double x = 40 + (i % 10) * 55, y = 40 + (i / 10) * 72;
        quarn_measure::NewMeasurement m;
        m.style.color = {0, 0.47, 0.84};
        m.style.fill = std::nullopt;
        m.kind = static_cast<quarn_measure::MeasureKind>(i % 3);
        if (m.kind == quarn_measure::MeasureKind::Distance) {
          m.points = {{x, y}, {x + 40, y + 20}};
        } else {
          m.points = {{x, y}, {x + 40, y}, {x + 40, y + 30}, {x + 5, y + 35}};
        }
        m.scale = *quarn_measure::scale_at_or(doc, page, m.points.front(), 1.0 / 72, "in");
        const std::string number = std::to_string(page * 100 + i);
        m.label = "room ";
        m.label += number;
        m.author = "QUARN";
        m.page = page;
        std::string name = "m";
        name += number;
        auto added = quarn_measure::add(doc, m, {name, "D:20261219000000Z"});
        if (!added) {
          std::fprintf(stderr, "measurement not added: %s\n", added.error().message().c_str());
          std::abort();
        }
      }
    }
    auto saved = quarn_cos::writer::write_full(doc, {});
    if (!saved) std::abort();
    if (const char* out = std::getenv("QUARN_BENCH_OUT")) {
      const auto path = std::filesystem::path(out) / "measurements.pdf";
      std::ofstream(path, std::ios::binary)
          .write(reinterpret_cast<const char*>(saved->data()), static_cast<std::streamsize>(saved->size()));
    }
    return *saved;
  }();
  return bytes;
}

// Arg 1 opens the file inside the loop as well, as a command-line listing
// (and qpdf) must.
void BM_ListAndCsvOf10000Measurements(benchmark::State& state) {
  const auto bytes = std::make_shared<const quarn_cos::Contents>(measurements_file());
  const bool opening = state.range(0) != 0;
  auto opened = *quarn_cos::document::Document::open(bytes);
  std::size_t listed = 0, csv_bytes = 0;
  for (auto _ : state) {
    std::optional<quarn_cos::document::Document> fresh;
    if (opening) fresh.emplace(*quarn_cos::document::Document::open(bytes));
    const auto& doc = opening ? *fresh : opened;
    const auto listing = quarn_measure::list(doc);
    const std::string text = quarn_measure::csv(listing.measurements);
    listed = listing.measurements.size();
    csv_bytes = text.size();
    benchmark::DoNotOptimize(text.data());
  }
  if (listed != 10000) state.SkipWithError("not every measurement was listed");
  state.counters["measurements"] = static_cast<double>(listed);
  state.counters["csv_bytes"] = static_cast<double>(csv_bytes);
  state.counters["file_bytes"] = static_cast<double>(bytes->size());
}
BENCHMARK(BM_ListAndCsvOf10000Measurements)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

}  // namespace
