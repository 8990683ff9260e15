// PDF/A verification and word comparison on GeoTopo (corpus file 009).
// Goals: verifying in at most half the time `qpdf --json` takes on the
// file; comparing two word lists of its size well within the time two
// pdftotext runs and diff take (the word reading itself is the engine's).

#include <benchmark/benchmark.h>

#include <memory>
#include <string>
#include <vector>

#include "quarn_compare/compare.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_preflight/verify.hpp"
#include "quarn_testkit/corpus.hpp"

namespace {

std::shared_ptr<const quarn_cos::Contents> geotopo() {
  static auto bytes = [] {
    for (const auto& f : quarn_testkit::corpus_files())
      if (f.name.starts_with("009-")) return std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(f.path));
    return std::shared_ptr<const quarn_cos::Contents>();
  }();
  return bytes;
}

void BM_VerifyGeoTopo(benchmark::State& state) {
  auto bytes = geotopo();
  if (!bytes) {
    state.SkipWithError("corpus file 009 not present");
    return;
  }
  for (auto _ : state) {
    auto doc = quarn_cos::document::Document::open(bytes);
    if (!doc) {
      state.SkipWithError(doc.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(quarn_preflight::verify(*doc, quarn_preflight::Level::A2b));
  }
}
BENCHMARK(BM_VerifyGeoTopo)->Unit(benchmark::kMillisecond);

// 60,000 words, an edit every 500.
void BM_CompareWords(benchmark::State& state) {
  std::vector<quarn_compare::Word> older;
  for (int i = 0; i < 60000; ++i) older.push_back({"w" + std::to_string(i % 4999), std::size_t(i / 600), {}});
  auto newer = older;
  for (std::size_t i = 250; i < newer.size(); i += 500) newer[i].text = "edited";
  for (auto _ : state) benchmark::DoNotOptimize(quarn_compare::compare(older, newer));
}
BENCHMARK(BM_CompareWords)->Unit(benchmark::kMillisecond);

}  // namespace
