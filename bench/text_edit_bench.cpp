// Rewriting existing page text:
//  - laying out an edited paragraph on a typical page (a one-page word
//    processor file of the corpus; goal: under 30 ms) and on a generated
//    page whose paragraph holds 5,000 glyphs (goal: under 100 ms);
//  - committing a one-word edit of that paragraph (open the session, write
//    the page, prune), next to `mutool draw -F stext` of the same page (a
//    child process, so its time includes process start; goal: at most 3x).
//   build/<dir>/bench/bench_text_edit

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

#include "quarn_cos/document.hpp"
#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/rewrite_block.hpp"
#include "quarn_edit/text/session.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using quarn_cos::document::Document;
namespace session = quarn_edit::text::session;

std::filesystem::path typical() {
  return quarn_testkit::corpus_dir() / "002-trivial-libre-office-writer" / "002-trivial-libre-office-writer.pdf";
}

std::shared_ptr<const quarn_cos::Contents> buffer(const quarn_testkit::Bytes& bytes) {
  return std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
}

// One paragraph of 5,000 glyphs: 100 rows of 50 characters.
quarn_testkit::Bytes long_paragraph() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string content = "BT /F1 6 Tf 7 TL 36 760 Td";
  for (int row = 0; row < 100; ++row) content += " (lorem ipsum dolor sit amet consectetur adipiscing ) Tj T*";
  content += " ET";
  b.add_page(content);
  return b.build();
}

std::string first_paragraph_edited(const Document& doc) {
  auto blocks = quarn_edit::text::blocks::text_blocks(doc, 0);
  if (!blocks || blocks->empty()) return {};
  std::string text = blocks->front().text;
  if (auto at = text.find(' '); at != std::string::npos) text.insert(at, "s");
  return text;
}

void layout(benchmark::State& state, const quarn_testkit::Bytes& bytes) {
  auto doc = Document::open(buffer(bytes));
  if (!doc) return state.SkipWithError("the file does not open");
  const std::string text = first_paragraph_edited(*doc);
  if (text.empty()) return state.SkipWithError("no paragraph");
  for (auto _ : state) {
    auto laid = quarn_edit::text::editor::text_edit_layout(*doc, 0, 0, text, session::unchanged_style());
    if (!laid) return state.SkipWithError(laid.error().message().c_str());
    benchmark::DoNotOptimize(laid);
  }
  // What was laid out: the paragraph's characters, so a grouping change
  // that splits the long paragraph shows here rather than as a speed-up.
  state.counters["chars"] = static_cast<double>(text.size());
}

void BM_LayoutTypicalPage(benchmark::State& state) {
  if (!std::filesystem::exists(typical())) return state.SkipWithError("corpus file missing");
  layout(state, quarn_testkit::read_file(typical()));
}

void BM_LayoutFiveThousandGlyphs(benchmark::State& state) {
  layout(state, long_paragraph());
}

void BM_CommitTypicalPage(benchmark::State& state) {
  if (!std::filesystem::exists(typical())) return state.SkipWithError("corpus file missing");
  const auto bytes = buffer(quarn_testkit::read_file(typical()));
  auto original = Document::open(bytes);
  if (!original) return state.SkipWithError("the file does not open");
  const std::string text = first_paragraph_edited(*original);
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = Document::open(bytes);
    state.ResumeTiming();
    auto done = quarn_edit::text::rewrite::rewrite_block(*doc, 0, 0, text, session::unchanged_style());
    if (!done) return state.SkipWithError(done.error().message().c_str());
  }
}

void BM_MutoolStextTypicalPage(benchmark::State& state) {
  if (!std::filesystem::exists(typical())) return state.SkipWithError("corpus file missing");
  const std::string command = "mutool draw -q -F stext -o /dev/null '" + typical().string() + "' 1 >/dev/null 2>&1";
  for (auto _ : state)
    if (std::system(command.c_str()) != 0) return state.SkipWithError("mutool failed");
}

}  // namespace

BENCHMARK(BM_LayoutTypicalPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_LayoutFiveThousandGlyphs)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CommitTypicalPage)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_MutoolStextTypicalPage)->Unit(benchmark::kMillisecond)->Iterations(10);
