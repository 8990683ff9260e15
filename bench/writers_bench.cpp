// Saving the corpus's largest document: a full rewrite with object streams and a
// plain no-change rewrite, each next to the same job done by qpdf (run as a
// child process, so its times include process start and file output).
//   build/<dir>/bench/bench_writers

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "quarn_cos/writer.hpp"
#include "quarn_testkit/corpus.hpp"

namespace w = quarn_cos::writer;
using quarn_cos::Buffer;
using quarn_cos::document::Document;

namespace {

// The 117-page file: the largest by object count. The two files that are
// larger in bytes hold one big image, or a damaged page tree that leaves a
// rewrite almost nothing to write.
const std::filesystem::path& input() {
  static const std::filesystem::path p = [] {
    for (const auto& f : quarn_testkit::corpus_files()) {
      if (f.name.find("GeoTopo") != std::string::npos) return f.path;
    }
    return quarn_testkit::largest_corpus_file();
  }();
  return p;
}

std::shared_ptr<const quarn_cos::Contents> input_bytes() {
  static const auto bytes = std::make_shared<const quarn_cos::Contents>(quarn_testkit::read_file(input()));
  return bytes;
}

std::string scratch_file(const char* name) {
  return (std::filesystem::temp_directory_path() / (std::string("quarn-bench-") + std::to_string(::getpid()) + name))
      .string();
}

// Open, rewrite and write the result to disk: the whole job of a save.
void rewrite(benchmark::State& state, bool object_streams) {
  if (input().empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  const std::string out_path = scratch_file(object_streams ? "-os.pdf" : "-plain.pdf");
  std::size_t bytes = 0;
  for (auto _ : state) {
    auto doc = Document::open(input_bytes());
    if (!doc) {
      state.SkipWithError(doc.error().message().c_str());
      return;
    }
    auto out = w::write_full(*doc, {.id_seed = w::kDefaultIdSeed, .object_streams = object_streams});
    if (!out) {
      state.SkipWithError(out.error().message().c_str());
      return;
    }
    std::ofstream(out_path, std::ios::binary)
        .write(reinterpret_cast<const char*>(out->data()), static_cast<std::streamsize>(out->size()));
    bytes = out->size();
  }
  state.counters["output_bytes"] = static_cast<double>(bytes);
  std::filesystem::remove(out_path);
}

void qpdf(benchmark::State& state, const char* options) {
  if (input().empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  const std::string out_path = scratch_file("-qpdf.pdf");
  const std::string cmd = std::string("qpdf ") + options + " '" + input().string() + "' '" + out_path + "' 2>/dev/null";
  for (auto _ : state) {
    int rc = std::system(cmd.c_str());
    // 3: warnings about the input, the output is still written.
    if (!WIFEXITED(rc) || (WEXITSTATUS(rc) != 0 && WEXITSTATUS(rc) != 3)) {
      state.SkipWithError("qpdf failed");
      return;
    }
  }
  state.counters["output_bytes"] = static_cast<double>(std::filesystem::file_size(out_path));
  std::filesystem::remove(out_path);
}

void BM_FullRewriteObjectStreams(benchmark::State& state) { rewrite(state, true); }
void BM_QpdfObjectStreamsGenerate(benchmark::State& state) { qpdf(state, "--object-streams=generate"); }
void BM_FullRewriteNoChange(benchmark::State& state) { rewrite(state, false); }
void BM_QpdfNoChange(benchmark::State& state) { qpdf(state, ""); }

// The everyday save: one changed object appended to the original bytes.
void BM_IncrementalOneChange(benchmark::State& state) {
  if (input().empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  auto doc = Document::open(input_bytes());
  if (!doc) {
    state.SkipWithError(doc.error().message().c_str());
    return;
  }
  auto root = doc->trailer.reference("Root");
  if (root) (void)doc->update_dict(root->num, root->generation, [](auto& d) { d.set("TQBench", true); });
  for (auto _ : state) {
    auto out = w::write_incremental(*doc, {.id_seed = w::kDefaultIdSeed});
    benchmark::DoNotOptimize(out);
  }
}

}  // namespace

BENCHMARK(BM_FullRewriteObjectStreams)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfObjectStreamsGenerate)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FullRewriteNoChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfNoChange)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_IncrementalOneChange)->Unit(benchmark::kMillisecond);
