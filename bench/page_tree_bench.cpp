// Whole-document passes over many pages must stay linear in the page count:
// opening and counting, and finding every page by its number. Each runs at
// 20,000 and 100,000 pages; the time per page should not grow with the
// count. The files hold one flat /Kids array, the shape that makes a walk
// from the root for each page cost most.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_render/inspect/core.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/pdf_builder.hpp"

using quarn_render::raster::SharedBytes;

namespace {

// `pages` pages sharing one content stream and font, all kids of the root.
SharedBytes many_pages(std::int64_t pages) {
  static std::map<std::int64_t, SharedBytes> made;
  auto& bytes = made[pages];
  if (bytes) return bytes;
  quarn_testkit::PdfBuilder b;
  const auto catalog = b.add("<< /Type /Catalog /Pages 2 0 R >>");
  const auto root = b.reserve();
  const auto contents = b.add_stream("", "BT /F1 12 Tf 72 700 Td (Page) Tj ET");
  const auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  const std::string page = "<< /Type /Page /Parent " + std::to_string(root) + " 0 R /MediaBox [0 0 612 792] /Contents " +
                           std::to_string(contents) + " 0 R /Resources << /Font << /F1 " + std::to_string(font) +
                           " 0 R >> >> >>";
  std::string kids;
  for (std::int64_t i = 0; i < pages; ++i) kids += std::to_string(b.add(page)) + " 0 R ";
  b.set(root, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(pages) + " >>");
  b.set_root(catalog);
  bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  return bytes;
}

void per_page(benchmark::State& state) {
  state.SetItemsProcessed(state.iterations() * state.range(0));
  state.counters["pages"] = static_cast<double>(state.range(0));
}

// The object layer: parse, then walk the tree for the page list.
void BM_ObjectLayerOpenAndCount(benchmark::State& state) {
  const auto bytes = many_pages(state.range(0));
  for (auto _ : state) {
    auto doc = quarn_cos::document::Document::open(bytes);
    if (!doc) {
      state.SkipWithError(doc.error().message().c_str());
      return;
    }
    auto pages = quarn_model::pages(*doc);
    if (pages.size() != static_cast<std::size_t>(state.range(0))) state.SkipWithError("wrong page count");
    benchmark::DoNotOptimize(pages);
  }
  per_page(state);
}
BENCHMARK(BM_ObjectLayerOpenAndCount)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// The page interpreter: open (with the page list placed in it) and count.
void BM_InterpreterOpenAndCount(benchmark::State& state) {
  const auto bytes = many_pages(state.range(0));
  for (auto _ : state) {
    auto ok = quarn_render::inspect::core::check_pages(bytes, static_cast<std::uint64_t>(state.range(0)));
    if (!ok) state.SkipWithError(ok.error().message().c_str());
  }
  per_page(state);
}
BENCHMARK(BM_InterpreterOpenAndCount)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime();

// Every page found by its number and drawn as a single pixel: the lookup
// the info, text and render commands make once per page.
void BM_EveryPageByNumber(benchmark::State& state) {
  const auto bytes = many_pages(state.range(0));
  quarn_render::raster::PageRenderer renderer(bytes, quarn_render::raster::RenderConfig{});
  for (auto _ : state) {
    for (std::int64_t p = 0; p < state.range(0); ++p) {
      quarn_render::raster::RenderRequest r;
      r.page = static_cast<std::uint64_t>(p);
      r.tile = quarn_render::raster::Tile{0, 0, 1, 1};
      auto page = renderer.render(r);
      if (page.error) {
        state.SkipWithError(page.error->c_str());
        return;
      }
      benchmark::DoNotOptimize(page);
    }
  }
  per_page(state);
}
BENCHMARK(BM_EveryPageByNumber)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

// The whole inspection `info` makes: page geometry of every page and the
// document structure.
void BM_InspectEveryPage(benchmark::State& state) {
  const auto bytes = many_pages(state.range(0));
  for (auto _ : state) {
    auto info = quarn_render::inspect::core::inspect(bytes);
    if (!info || info->pages.size() != static_cast<std::size_t>(state.range(0))) {
      state.SkipWithError("inspection failed");
      return;
    }
    benchmark::DoNotOptimize(info);
  }
  per_page(state);
}
BENCHMARK(BM_InspectEveryPage)->Arg(20000)->Arg(100000)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

}  // namespace
