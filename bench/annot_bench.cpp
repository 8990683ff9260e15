// Annotation appearances:
//  - a display copy of 100 pages holding 1,000 comments without an
//    appearance (squares, highlights, ink, notes, lines in turn): generating
//    and installing every one (goal: well under 100 ms), cold and with the
//    cache warm;
//  - moving one comment on a page with 10,000 of them, which regenerates
//    its appearance and rewrites the page's list (goal: under 10 ms);
//  - the whole way from that file to pixels: opening it, the display copy,
//    writing the copy as the display does, and rendering its 100 pages at
//    72 dpi through the page renderer. With QUARN_BENCH_OUT set to a
//    folder, the file is written there as comments.pdf, for
//    bench/measure_list.sh to time `mutool draw -r 72` on the same input
//    (which draws the missing appearances itself).
//   build/<dir>/bench/bench_annot

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using quarn_cos::document::Document;

Document open(const quarn_testkit::Bytes& bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  if (!doc) std::abort();
  return std::move(*doc);
}

std::string comment(int i) {
  const int x = 50 + (i * 37) % 400, y = 50 + (i * 53) % 600;
  const std::string rect = "/Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(x + 60) + " " + std::to_string(y + 30) + "]";
  const std::string quad = std::to_string(x) + " " + std::to_string(y + 30) + " " + std::to_string(x + 60) +
                           " " + std::to_string(y + 30) + " " + std::to_string(x) + " " + std::to_string(y) +
                           " " + std::to_string(x + 60) + " " + std::to_string(y);
  switch (i % 5) {
    case 0:
      return "<< /Type /Annot /Subtype /Square " + rect + " /C [1 0 0] /IC [1 1 0] >>";
    case 1:
      return "<< /Type /Annot /Subtype /Highlight " + rect + " /C [1 1 0] /QuadPoints [" + quad + "] >>";
    case 2:
      return "<< /Type /Annot /Subtype /Ink " + rect + " /C [0 0 1] /InkList [[" + quad + " " + quad +
             "]] >>";
    case 3:
      return "<< /Type /Annot /Subtype /Text " + rect + " /Name /Comment >>";
    default:
      return "<< /Type /Annot /Subtype /Line " + rect + " /C [0 0 0] /L [" + std::to_string(x) + " " +
             std::to_string(y) + " " + std::to_string(x + 60) + " " + std::to_string(y + 30) + "] >>";
  }
}

quarn_testkit::Bytes pages_with_comments(int pages, int per_page) {
  quarn_testkit::PdfBuilder b;
  int n = 0;
  for (int p = 0; p < pages; ++p) {
    std::string list;
    for (int i = 0; i < per_page; ++i) list += std::to_string(b.add(comment(n++))) + " 0 R ";
    b.add_page("", 612, 792, "/Annots [" + list + "]");
  }
  return b.build();
}

void BM_DisplayCopyOf1000MissingAppearances(benchmark::State& state) {
  const Document doc = open(pages_with_comments(100, 10));
  const bool warm = state.range(0) != 0;
  quarn_annot::draw::AppearanceCache cache;
  if (warm) (void)quarn_annot::draw::with_missing_appearances_cached(doc, cache);
  for (auto _ : state) {
    if (!warm) cache.clear();
    auto copy = quarn_annot::draw::with_missing_appearances_cached(doc, cache);
    if (!copy) state.SkipWithError("no display copy was made");
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DisplayCopyOf1000MissingAppearances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MoveOneOf10000Comments(benchmark::State& state) {
  const Document base = open(pages_with_comments(1, 10000));
  const quarn_annot::types::Meta meta{"", "D:20261219000000Z"};
  for (auto _ : state) {
    state.PauseTiming();
    Document doc = base.clone();
    state.ResumeTiming();
    auto moved = quarn_annot::modify::move_annotation(doc, 0, 5000, 10, -5, meta);
    if (!moved) state.SkipWithError(moved.error().message().c_str());
  }
}
BENCHMARK(BM_MoveOneOf10000Comments)->Unit(benchmark::kMillisecond);

const quarn_testkit::Bytes& comments_file() {
  static const quarn_testkit::Bytes bytes = [] {
    auto built = pages_with_comments(100, 10);
    if (const char* out = std::getenv("QUARN_BENCH_OUT")) {
      std::ofstream(std::filesystem::path(out) / "comments.pdf", std::ios::binary)
          .write(reinterpret_cast<const char*>(built.data()), static_cast<std::streamsize>(built.size()));
    }
    return built;
  }();
  return bytes;
}

void BM_DisplayCopyAndRender100Pages(benchmark::State& state) {
  const auto& file = comments_file();
  quarn_render::raster::RenderConfig config;
  config.layers = std::make_shared<const std::vector<quarn_render::raster::LayerChoice>>();
  config.strict_scale = true;
  double copy_ms = 0;
  std::uint64_t pages = 0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    const Document doc = open(file);
    quarn_annot::draw::AppearanceCache cache;
    auto copy = quarn_annot::draw::with_missing_appearances_cached(doc, cache);
    if (!copy) {
      state.SkipWithError("no display copy was made");
      break;
    }
    auto written = quarn_cos::writer::write_incremental(*copy, {});
    if (!written) {
      state.SkipWithError(written.error().message().c_str());
      break;
    }
    auto display = std::make_shared<const quarn_cos::Contents>(std::move(*written));
    copy_ms += std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    // The display copy itself, so the public renderer can be timed on the
    // same appearances (bench/measure_list.sh).
    if (const char* out = std::getenv("QUARN_BENCH_OUT"); out && pages == 0) {
      std::ofstream(std::filesystem::path(out) / "comments-display.pdf", std::ios::binary)
          .write(reinterpret_cast<const char*>(display->data()), static_cast<std::streamsize>(display->size()));
    }
    quarn_render::raster::PageRenderer renderer(display, config);
    for (std::uint64_t p = 0; p < 100; ++p) {
      quarn_render::raster::RenderRequest request;
      request.page = p;
      request.scale = 1;
      auto page = renderer.render(request);
      if (page.error) {
        state.SkipWithError(page.error->c_str());
        break;
      }
      benchmark::DoNotOptimize(page.pixels);
      ++pages;
    }
  }
  if (state.iterations() > 0) {
    state.counters["copy_ms"] = copy_ms / static_cast<double>(state.iterations());
    state.counters["pages"] = static_cast<double>(pages) / static_cast<double>(state.iterations());
  }
}
BENCHMARK(BM_DisplayCopyAndRender100Pages)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2);

}  // namespace
