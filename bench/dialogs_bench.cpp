// The dialogs' speed (palette scoring and the settings search are timed by
// bench_prefs):
//  - DialogFrame/<command>: headless frames of the application with the
//    dialog that command opens, over a generated 2,000-page document
//    (goal: median ≤ 2 ms, p95 ≤ 4 ms a frame).
//  - EditedDialogFrame/<command>: the same over that document after one
//    edit (its first page turned), so that nothing reads it as opened.
//  - SplitSingleFiles: a generated 1,000-page document split into one file
//    a page and the files written as one batch, as the Split dialog writes
//    them, next to `qpdf --split-pages` of the same file run as a child process
//    (goal: within 2 × of qpdf; the split alone, before the files are
//    written, is reported too).
//  - WordCount: the word count dialog's counting job over GeoTopo (corpus
//    file 009) next to `pdftotext FILE - | wc -w` (goal: within 1.5 × of
//    it; the two counts are reported too, to be within 5 % of each other).
//   build/<dir>/bench/bench_dialogs

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/word_count_ui.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

#include "app_frames.hpp"
#include "frame_stats.hpp"

namespace {

namespace fs = std::filesystem;
namespace tk = weft_ui::tk;
namespace qd = quarn_desktop;
using Clock = std::chrono::steady_clock;

using quarn_bench::ms_since;
using quarn_bench::quantile;

class TempDir {
 public:
  TempDir() {
    std::string tmpl = (fs::temp_directory_path() / "quarn-dialogs-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// A command's standard output, or none when it could not run or failed.
std::optional<std::string> output_of(const std::string& command) {
  FILE* pipe = ::popen(command.c_str(), "r");
  if (!pipe) return std::nullopt;
  std::string out;
  char buffer[4096];
  while (std::size_t n = std::fread(buffer, 1, sizeof buffer, pipe)) out.append(buffer, n);
  const int rc = ::pclose(pipe);
  if (!WIFEXITED(rc) || WEXITSTATUS(rc) != 0) return std::nullopt;
  return out;
}

// `pages` pages of a few lines of text each.
std::shared_ptr<const quarn_cos::Contents> pages_of_text(std::size_t pages) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_font("F1");
  for (std::size_t i = 0; i < pages; ++i)
    pdf.add_page("BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) +
                 " of the generated document) Tj 0 -16 Td (A second line of words to count) Tj ET");
  return std::make_shared<const quarn_cos::Contents>(pdf.build());
}

using quarn_bench::AppFrames;

// The application with the 2,000-page document open, made once for every
// dialog: opening it again for each would time nothing more.
AppFrames& shared_app() {
  static AppFrames frames("long.pdf", pages_of_text(2000));
  return frames;
}

// The same document with its first page turned: a document edited since it
// was opened no longer takes the page list its opening made.
AppFrames& edited_app() {
  static AppFrames frames("edited.pdf", pages_of_text(2000));
  static const bool edited = [] {
    if (!frames.error.empty()) return false;
    if (frames.app->docs.tabs.empty()) {
      frames.error = "no document tab";
      return false;
    }
    auto turned = frames.app->docs.session.apply(frames.app->docs.tabs.front().doc,
                                                 quarn_engine::edit::Edit(quarn_engine::edit::RotatePages{{0}, 90}));
    if (!turned) {
      frames.error = "the first page could not be turned: " + turned.error().message();
      return false;
    }
    frames.settle(30);
    return true;
  }();
  (void)edited;
  return frames;
}

void time_dialog(benchmark::State& state, AppFrames& frames, const char* command) {
  if (!frames.error.empty()) return state.SkipWithError(frames.error.c_str());
  if (!frames.app->execute(command) || !frames.app->dialog_state.dialog)
    return state.SkipWithError("the command opened no dialog");
  frames.settle(30);  // counts, listings and measured heights settle
  if (!frames.app->dialog_state.dialog) return state.SkipWithError("the dialog closed by itself");
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 300; ++i) {
      const auto start = Clock::now();
      frames.frame();
      ms.push_back(ms_since(start));
    }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  frames.close_dialog();
  state.counters["p50_ms"] = quantile(ms, 0.50);
  state.counters["p95_ms"] = quantile(ms, 0.95);
  state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
}

void DialogFrame(benchmark::State& state, const char* command) { time_dialog(state, shared_app(), command); }
#define DIALOG(id) \
  BENCHMARK_CAPTURE(DialogFrame, id, #id)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
DIALOG(page.split);
DIALOG(page.extract);
DIALOG(page.number);
DIALOG(page.boxes);
DIALOG(page.rotate_dialog);
DIALOG(edit.header_footer);
DIALOG(edit.watermark);
DIALOG(edit.background);
DIALOG(file.properties);
DIALOG(file.word_count);
DIALOG(bookmark.from_text_styles);
DIALOG(app.preferences);
DIALOG(help.shortcuts);
#undef DIALOG

void EditedDialogFrame(benchmark::State& state, const char* command) { time_dialog(state, edited_app(), command); }
BENCHMARK_CAPTURE(EditedDialogFrame, edit.background, "edit.background")
    ->UseManualTime()
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);

void SplitSingleFiles(benchmark::State& state) {
  TempDir dir;
  const auto bytes = pages_of_text(1000);
  const fs::path source = dir.path() / "thousand.pdf";
  if (!quarn_platform::files::write_atomic(source, *bytes, quarn_platform::files::Mode::NeverReplace))
    return state.SkipWithError("the source could not be written");
  quarn_engine::session::Session session;
  auto id = session.open("thousand.pdf", std::nullopt, bytes);
  if (!id) return state.SkipWithError("the document did not open");
  std::vector<double> ours, theirs, cut;  // cut: the split alone, before any file is written
  int round = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i, ++round) {
      const fs::path folder = dir.path() / ("ours" + std::to_string(round));
      fs::create_directories(folder);
      auto start = Clock::now();
      using Rule = quarn_engine::session::SplitRule;
      auto parts = session.split(*id, Rule{Rule::Every{1}});
      if (!parts) return state.SkipWithError(parts.error().message().c_str());
      cut.push_back(ms_since(start));
      // Written as the dialog writes them: one batch into the chosen folder.
      namespace pf = quarn_platform::files;
      pf::Fd out(::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
      if (!out) return state.SkipWithError("the output folder could not be opened");
      std::vector<pf::BatchFile> batch;
      batch.reserve(parts->size());
      for (std::size_t k = 0; k < parts->size(); ++k)
        batch.push_back({"thousand_" + std::to_string(k + 1) + ".pdf", *(*parts)[k].bytes});
      const auto wrote = pf::write_atomic_batch_at(out.get(), batch, folder, pf::Mode::NeverReplace);
      if (wrote.error || wrote.placed != batch.size()) return state.SkipWithError("a part could not be written");
      ours.push_back(ms_since(start));
      state.counters["files"] = static_cast<double>(parts->size());

      const fs::path qfolder = dir.path() / ("qpdf" + std::to_string(round));
      fs::create_directories(qfolder);
      start = Clock::now();
      if (output_of("qpdf --split-pages '" + source.string() + "' '" + (qfolder / "part.pdf").string() + "'"))
        theirs.push_back(ms_since(start));
      fs::remove_all(folder);
      fs::remove_all(qfolder);
    }
    state.SetIterationTime(std::accumulate(ours.begin(), ours.end(), 0.0) / 1000.0);
  }
  state.counters["ours_p50_ms"] = quantile(ours, 0.5);
  state.counters["split_only_p50_ms"] = quantile(cut, 0.5);
  if (theirs.empty()) {
    state.counters["qpdf_missing"] = 1;
    return;
  }
  state.counters["qpdf_p50_ms"] = quantile(theirs, 0.5);
  state.counters["ratio_p50"] = quantile(ours, 0.5) / quantile(theirs, 0.5);
  state.counters["goal_ratio"] = 2;
}
BENCHMARK(SplitSingleFiles)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

fs::path geotopo() {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.find("GeoTopo") != std::string::npos) return f.path;
  return {};
}

void WordCount(benchmark::State& state) {
  const fs::path file = geotopo();
  if (file.empty()) return state.SkipWithError("corpus not present");
  auto read = quarn_platform::files::read_file(file, {.max_bytes = 512ull << 20});
  if (!read) return state.SkipWithError("GeoTopo could not be read");
  const auto bytes = std::make_shared<const quarn_cos::Contents>(std::move(*read));
  std::vector<double> ours, theirs;
  std::uint64_t words = 0, their_words = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      // Opened afresh each round: the document keeps the page text it has
      // read, and a second count would time that store.
      quarn_engine::session::Session session;
      auto id = session.open("geo.pdf", std::nullopt, bytes);
      if (!id) return state.SkipWithError("GeoTopo did not open");
      const auto* doc = session.get(*id);
      std::vector<std::size_t> pages(doc->info().pages.size());
      std::iota(pages.begin(), pages.end(), std::size_t{0});
      const auto input = qd::dialogs::word_count_ui::JobInput::of(*doc, std::move(pages), {});
      qd::dialogs::word_count_ui::Shared shared;
      auto start = Clock::now();
      qd::dialogs::word_count_ui::run_job(input, shared);
      ours.push_back(ms_since(start));
      if (!shared.result || !*shared.result)
        return state.SkipWithError(shared.result ? shared.result->error().c_str() : "no result");
      words = (*shared.result)->words;

      start = Clock::now();
      if (auto out = output_of("pdftotext '" + file.string() + "' - | wc -w")) {
        theirs.push_back(ms_since(start));
        their_words = std::stoull(*out);
      }
    }
    state.SetIterationTime(std::accumulate(ours.begin(), ours.end(), 0.0) / 1000.0);
  }
  state.counters["ours_p50_ms"] = quantile(ours, 0.5);
  state.counters["words"] = static_cast<double>(words);
  if (theirs.empty()) {
    state.counters["pdftotext_missing"] = 1;
    return;
  }
  state.counters["pdftotext_p50_ms"] = quantile(theirs, 0.5);
  state.counters["ratio_p50"] = quantile(ours, 0.5) / quantile(theirs, 0.5);
  state.counters["goal_ratio"] = 1.5;
  state.counters["pdftotext_words"] = static_cast<double>(their_words);
  state.counters["word_diff_pct"] =
      their_words ? 100.0 * (static_cast<double>(words) - static_cast<double>(their_words)) / their_words : 0;
}
BENCHMARK(WordCount)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
