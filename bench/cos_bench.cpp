// Opening a file and reading every object of it: the largest file of the
// shared corpus, and a generated file of 1,000,000 objects.

#include <benchmark/benchmark.h>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_testkit/corpus.hpp"

using namespace quarn_cos;

namespace {

// Times opening a document together with a scan of its objects, and stream decoding on a document
// that is already open. The open-and-scan benchmarks share open_and_read_all, which receives bytes
// already in memory, so neither disk reads nor building the generated file is timed. That file is
// built once, on first use, and its buffer is shared by later calls.
SharedBuffer million_objects() {
  static SharedBuffer file = [] {
    constexpr std::uint32_t kCount = 1000000;
    std::string text = "%PDF-1.7\n";
    // Indexed by object number, hence the extra slot; slot 0 stays unused because entry 0, the
    // head of the free list, is written as literal text below.
    std::vector<std::size_t> offsets(kCount + 1);
    offsets[1] = text.size();
    text += "1 0 obj << /Type /Catalog /Pages 2 0 R >> endobj\n";
    offsets[2] = text.size();
    text += "2 0 obj << /Type /Pages /Kids [] /Count 0 >> endobj\n";
    for (std::uint32_t n = 3; n <= kCount; ++n) {
      offsets[n] = text.size();
      text += fmt::format("{} 0 obj << /Index {} /Next {} 0 R /Name /Object >> endobj\n", n, n, n + 1);
    }
    // Taken before the table is appended, so startxref points at the xref keyword itself.
    std::size_t at = text.size();
    text += fmt::format("xref\n0 {}\n0000000000 65535 f \n", kCount + 1);
    // Each entry must be exactly 20 bytes, the space before the newline included, because readers
    // may find entry n by multiplication. Object 1 follows the 9-byte header line, so its entry
    // reads 0000000009 00000 n.
    for (std::uint32_t n = 1; n <= kCount; ++n) text += fmt::format("{:010} 00000 n \n", offsets[n]);
    text += fmt::format("trailer << /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", kCount + 1, at);
    return std::make_shared<const quarn_cos::Contents>(text.begin(), text.end());
  }();
  return file;
}

void open_and_read_all(benchmark::State& state, const SharedBuffer& bytes) {
  std::size_t objects = 0;
  for (auto _ : state) {
    auto doc = document::Document::open(bytes);
    if (!doc) {
      state.SkipWithError(doc.error().message().c_str());
      return;
    }
    auto scan = doc->scan_objects();
    // Reset on every pass, so the counter reports the objects of one scan, not their sum over the
    // iterations.
    objects = 0;
    while (auto next = scan.next()) {
      benchmark::DoNotOptimize(next->second);
      ++objects;
    }
  }
  state.counters["objects"] = static_cast<double>(objects);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}

// The largest well-formed file of the corpus (the larger damaged one is
// measured by the repair path instead).
std::filesystem::path geotopo() {
  auto p = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  // Without GeoTopo this falls back to the file the damaged-file benchmark uses; callers test the
  // result for an empty path.
  return std::filesystem::exists(p) ? p : quarn_testkit::largest_corpus_file();
}

void BM_OpenReadLargestCorpusFile(benchmark::State& state) {
  auto path = geotopo();
  if (path.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  auto raw = quarn_testkit::read_file(path);
  open_and_read_all(state, std::make_shared<const quarn_cos::Contents>(raw.begin(), raw.end()));
}
BENCHMARK(BM_OpenReadLargestCorpusFile)->Unit(benchmark::kMillisecond);

void BM_OpenReadDamagedCorpusFile(benchmark::State& state) {
  auto path = quarn_testkit::largest_corpus_file();
  if (path.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  auto raw = quarn_testkit::read_file(path);
  open_and_read_all(state, std::make_shared<const quarn_cos::Contents>(raw.begin(), raw.end()));
}
BENCHMARK(BM_OpenReadDamagedCorpusFile)->Unit(benchmark::kMillisecond);

void BM_OpenReadMillionObjects(benchmark::State& state) { open_and_read_all(state, million_objects()); }
BENCHMARK(BM_OpenReadMillionObjects)->Unit(benchmark::kMillisecond)->Iterations(3);

// Decoding every stream of the largest corpus file.
void BM_DecodeAllStreamsLargestCorpusFile(benchmark::State& state) {
  auto path = geotopo();
  if (path.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  auto raw = quarn_testkit::read_file(path);
  auto bytes = std::make_shared<const quarn_cos::Contents>(raw.begin(), raw.end());
  auto doc = document::Document::open(bytes);
  for (auto _ : state) {
    // A scan is used up by one pass, so each iteration starts another over the same open document.
    auto scan = doc->scan_objects();
    while (auto next = scan.next())
      if (auto s = next->second->as_stream()) benchmark::DoNotOptimize(s->decoded());
  }
}
BENCHMARK(BM_DecodeAllStreamsLargestCorpusFile)->Unit(benchmark::kMillisecond);

}  // namespace
