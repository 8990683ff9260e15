// Automation tools on the corpus's 117-page GeoTopo file against the public
// tools doing the same job (run as child processes, so their times include
// process start):
//  - doc_combine of the file with itself, next to `qpdf --empty --pages`;
//  - doc_split every 10 pages into a fresh folder, next to
//    `qpdf --split-pages=10`;
//  - text_find over all pages, cold (a new session that opens the file and
//    extracts every page) and warm (the page texts cached), next to
//    `pdftotext` of the whole file. Goals: combine and split within 2x of
//    qpdf, a cold find no slower than pdftotext, a warm one in a tenth.
//   build/<dir>/bench/bench_tools

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "quarn_automation/automation.hpp"
#include "quarn_testkit/corpus.hpp"

namespace {

namespace fs = std::filesystem;
using quarn_automation::Automation;
using Json = nlohmann::json;

// A scratch folder holding a copy of GeoTopo as geo.pdf; empty when the
// corpus is not present.
const fs::path& folder() {
  static const fs::path dir = [] {
    fs::path found;
    for (const auto& f : quarn_testkit::corpus_files())
      if (f.name.find("GeoTopo") != std::string::npos) found = f.path;
    if (found.empty()) return fs::path();
    fs::path d = fs::temp_directory_path() / ("quarn-bench-tools-" + std::to_string(::getpid()));
    fs::create_directories(d);
    fs::copy_file(found, d / "geo.pdf", fs::copy_options::overwrite_existing);
    return d;
  }();
  return dir;
}

bool run(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) && (WEXITSTATUS(rc) == 0 || WEXITSTATUS(rc) == 3);
}

Automation automation() {
  Automation a;
  a.root = fs::canonical(folder());
  return a;
}

bool call(Automation& a, const char* tool, const Json& args, benchmark::State& state) {
  auto out = a.call(tool, args);
  if (!out) state.SkipWithError((std::string(tool) + ": " + out.error().message()).c_str());
  return out.has_value();
}

void BM_DocCombineWithItself(benchmark::State& state) {
  if (folder().empty()) return state.SkipWithError("corpus not present");
  auto a = automation();
  for (auto _ : state) {
    if (!call(a, "doc_combine", {{"paths", {"geo.pdf", "geo.pdf"}}, {"out", "combined.pdf"}}, state)) break;
    state.PauseTiming();
    fs::remove(folder() / "combined.pdf");
    state.ResumeTiming();
  }
}

void BM_QpdfCombineWithItself(benchmark::State& state) {
  if (folder().empty()) return state.SkipWithError("corpus not present");
  const std::string in = (folder() / "geo.pdf").string(), out = (folder() / "q-combined.pdf").string();
  for (auto _ : state)
    if (!run("qpdf --empty --pages '" + in + "' '" + in + "' -- '" + out + "' 2>/dev/null"))
      return state.SkipWithError("qpdf failed");
}

void BM_DocSplitEveryTen(benchmark::State& state) {
  if (folder().empty()) return state.SkipWithError("corpus not present");
  auto a = automation();
  if (!call(a, "doc_open", {{"path", "geo.pdf"}}, state)) return;
  for (auto _ : state) {
    if (!call(a, "doc_split", {{"doc", 1}, {"every", 10}, {"out_dir", "parts"}}, state)) break;
    state.PauseTiming();
    fs::remove_all(folder() / "parts");
    state.ResumeTiming();
  }
}

void BM_QpdfSplitEveryTen(benchmark::State& state) {
  if (folder().empty()) return state.SkipWithError("corpus not present");
  const fs::path out = folder() / "q-parts";
  fs::create_directories(out);
  const std::string command = "qpdf --split-pages=10 '" + (folder() / "geo.pdf").string() + "' '" +
                              (out / "part-%d.pdf").string() + "' 2>/dev/null";
  for (auto _ : state)
    if (!run(command)) return state.SkipWithError("qpdf failed");
  fs::remove_all(out);
}

const Json kFind = {{"doc", 1}, {"query", "Topologie"}, {"limit", 100000}};

void BM_TextFindCold(benchmark::State& state) {
  if (folder().empty()) return state.SkipWithError("corpus not present");
  for (auto _ : state) {
    auto a = automation();
    if (!call(a, "doc_open", {{"path", "geo.pdf"}}, state)) break;
    if (!call(a, "text_find", kFind, state)) break;
  }
}

void BM_TextFindWarm(benchmark::State& state) {
  if (folder().empty()) return state.SkipWithError("corpus not present");
  auto a = automation();
  if (!call(a, "doc_open", {{"path", "geo.pdf"}}, state) || !call(a, "text_find", kFind, state)) return;
  for (auto _ : state)
    if (!call(a, "text_find", kFind, state)) break;
}

void BM_Pdftotext(benchmark::State& state) {
  if (folder().empty()) return state.SkipWithError("corpus not present");
  const std::string command = "pdftotext -q '" + (folder() / "geo.pdf").string() + "' - >/dev/null";
  for (auto _ : state)
    if (!run(command)) return state.SkipWithError("pdftotext failed");
}

}  // namespace

BENCHMARK(BM_DocCombineWithItself)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfCombineWithItself)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_DocSplitEveryTen)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfSplitEveryTen)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_TextFindCold)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_TextFindWarm)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Pdftotext)->Unit(benchmark::kMillisecond)->Iterations(5);
