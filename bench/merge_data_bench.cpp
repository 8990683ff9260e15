// The desktop's "Merge data files into spreadsheet…" reads the picked files
// and merges their values on the UI thread, so the window stalls for the
// whole merge. MergeStall times that work (each file read as the picker's
// answer reads it, then quarn_engine::doc_state::merge_data_files) over
// 1,000 generated XFDF files of 20 fields and reports the stall per file.
//   build/<dir>/bench/bench_merge_data

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quarn_engine/doc_state.hpp"
#include "quarn_platform/files.hpp"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

constexpr int kFiles = 1000;
constexpr int kFields = 20;

// The generated files, in a private folder removed at exit.
struct Inputs {
  fs::path dir;
  std::vector<fs::path> paths;
  Inputs() {
    std::string pattern = (fs::temp_directory_path() / "quarn-merge-bench-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir = pattern;
    for (int i = 0; i < kFiles; ++i) {
      std::string xml =
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"http://ns.adobe.com/xfdf/\" "
          "xml:space=\"preserve\"><fields>";
      for (int j = 0; j < kFields; ++j) xml += fmt::format("<field name=\"f{}\"><value>value {}-{}</value></field>", j, i, j);
      xml += "</fields></xfdf>\n";
      paths.push_back(dir / fmt::format("d{:04}.xfdf", i));
      std::ofstream(paths.back(), std::ios::binary) << xml;
    }
  }
  ~Inputs() {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
};

void MergeStall(benchmark::State& state) {
  static const Inputs inputs;
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = Clock::now();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> read;
    read.reserve(inputs.paths.size());
    for (const auto& path : inputs.paths) {
      auto bytes = quarn_platform::files::read_file(path, {});
      if (!bytes) {
        state.SkipWithError(bytes.error().message().c_str());
        return;
      }
      read.emplace_back(path.filename().string(), std::move(*bytes));
    }
    std::vector<quarn_engine::doc_state::DataFile> files;
    for (const auto& [name, bytes] : read) files.push_back({name, bytes});
    auto merged = quarn_engine::doc_state::merge_data_files(files);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!merged) {
      state.SkipWithError(merged.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(merged->data());
    state.SetIterationTime(ms / 1000.0);
    runs.push_back(ms);
  }
  std::sort(runs.begin(), runs.end());
  const double median = runs[runs.size() / 2];
  state.counters["files"] = kFiles;
  state.counters["stall_ms"] = median;
  state.counters["stall_per_file_ms"] = median / kFiles;
}
BENCHMARK(MergeStall)->UseManualTime()->Iterations(7)->Unit(benchmark::kMillisecond);

}  // namespace
