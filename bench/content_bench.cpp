// The content interpreter and the features that walk page content over a
// long real document (GeoTopo, 117 pages): the interpreter alone, the text
// reader's lines of every page, and the optimiser's placement survey.

#include <benchmark/benchmark.h>

#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_optimize/survey.hpp"
#include "quarn_testkit/corpus.hpp"

namespace {

// Times three walks over one shared document. The first call to geotopo() reads and opens the file
// and keeps the result in a static, so the later benchmarks borrow the same pointer and opening
// stays out of every timed loop. A failed open is kept as well: the pointer is then null and each
// benchmark ends with an error instead of a time.
const quarn_cos::document::Document* geotopo() {
  static const std::optional<quarn_cos::document::Document> doc = []() -> std::optional<quarn_cos::document::Document> {
    auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
    auto bytes = quarn_testkit::read_file(path);
    auto d = quarn_cos::document::Document::open(std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
    if (!d) return std::nullopt;
    return std::move(*d);
  }();
  return doc ? &*doc : nullptr;
}

struct Counting : quarn_content::Device {
  std::uint64_t glyphs = 0;
  void text(const quarn_content::TextRun& run) override { glyphs += run.glyphs.size(); }
};

void BM_InterpretAllPages(benchmark::State& state) {
  const auto* doc = geotopo();
  if (!doc) return state.SkipWithError("the corpus is not here");
  const auto pages = quarn_model::pages(*doc);
  for (auto _ : state) {
    // A new device for each iteration, so the total covers one pass over the pages and does not
    // grow with the iteration count.
    Counting device;
    for (const auto& page : pages) {
      // Budget and interpreter are made anew for each page, so what one page uses up is not
      // charged to the next.
      auto budget = quarn_cos::budget::DecodeBudget::page();
      quarn_content::Interpreter interpreter(*doc, device, budget);
      interpreter.run_page(page.dict);
    }
    benchmark::DoNotOptimize(device.glyphs);
  }
}
BENCHMARK(BM_InterpretAllPages)->Unit(benchmark::kMillisecond);

void BM_TextLinesAllPages(benchmark::State& state) {
  const auto* doc = geotopo();
  if (!doc) return state.SkipWithError("the corpus is not here");
  const std::size_t n = quarn_model::pages(*doc).size();
  for (auto _ : state)
    for (std::size_t i = 0; i < n; ++i) benchmark::DoNotOptimize(quarn_edit::text::lines::text_lines(*doc, i));
}
BENCHMARK(BM_TextLinesAllPages)->Unit(benchmark::kMillisecond);

void BM_OptimiserSurvey(benchmark::State& state) {
  const auto* doc = geotopo();
  if (!doc) return state.SkipWithError("the corpus is not here");
  // The survey takes page references, not dictionaries; they are gathered before the loop so that
  // this listing is not timed.
  std::vector<quarn_cos::object::ObjRef> refs;
  for (const auto& page : quarn_model::pages(*doc)) refs.push_back(page.id);
  for (auto _ : state) benchmark::DoNotOptimize(quarn_optimize::images::walk_pages(*doc, refs));
}
BENCHMARK(BM_OptimiserSurvey)->Unit(benchmark::kMillisecond);

}  // namespace
