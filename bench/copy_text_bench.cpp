// The whole-document text copy:
//  - CopyGeoTopo: every page of GeoTopo (corpus file 009) read on the
//    "copy-document-text" thread and joined, from start until the text is
//    taken on the calling thread (no page held by a view beforehand);
//  - MutoolTxtGeoTopo: `mutool draw -F txt` of the same file, a child
//    process started with an argument list (its time includes process start).
// Goal: CopyGeoTopo at most 1.5 × MutoolTxtGeoTopo.
//   build/<dir>/bench/bench_copy_text

#include <benchmark/benchmark.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/tools/text_copy/copy_worker.hpp"
#include "quarn_engine/page_text.hpp"
#include "quarn_platform/process.hpp"
#include "quarn_render/raster.hpp"
#include "quarn_testkit/corpus.hpp"

namespace {

namespace cw = quarn_desktop::tools::text_copy::copy_worker;
namespace raster = quarn_render::raster;

std::optional<std::filesystem::path> geotopo() {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.starts_with("009-")) return f.path;
  return std::nullopt;
}

void BM_CopyGeoTopo(benchmark::State& state) {
  auto file = geotopo();
  if (!file) return state.SkipWithError("corpus file 009 missing");
  auto bytes = std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(*file));
  const std::size_t pages =
      static_cast<std::size_t>(std::ranges::find_if(quarn_testkit::corpus_files(), [](const auto& f) {
                                 return f.name.starts_with("009-");
                               })->pages);
  std::size_t length = 0;
  for (auto _ : state) {
    // A store of its own each round, so every round reads the pages cold.
    quarn_engine::page_text::Store store;
    cw::Copier copier;
    copier.start(std::vector<cw::PageText>(pages, cw::PageText{cw::PageText::Unread{}}),
                 cw::page_reader(store.reader(bytes, raster::RenderConfig{}, pages)), nullptr, {});
    auto copied = copier.take();
    while (!copied) {
      std::this_thread::yield();
      copied = copier.take();
    }
    length = copied->text.size();
  }
  state.counters["bytes"] = static_cast<double>(length);
}

void BM_MutoolTxtGeoTopo(benchmark::State& state) {
  auto file = geotopo();
  if (!file) return state.SkipWithError("corpus file 009 missing");
  const std::vector<std::string> argv = {"mutool", "draw", "-q",        "-F",
                                         "txt",    "-o",   "/dev/null", file->string()};
  for (auto _ : state) {
    auto child = quarn_platform::process::spawn(argv);
    if (!child) return state.SkipWithError("mutool could not be started");
    auto status = child->wait();
    if (!status || *status != 0) return state.SkipWithError("mutool failed");
  }
}

}  // namespace

BENCHMARK(BM_CopyGeoTopo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
BENCHMARK(BM_MutoolTxtGeoTopo)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);
