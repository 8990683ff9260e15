// The work screens' speed:
//  - ScreenFrame/<screen>: headless frames of the application with the
//    screen open, over a generated 2,000-page document: the export,
//    office export, optimiser, Space Audit, comparison, script, Action
//    Wizard, accessibility options and new-PDF-from-images dialogs, and the
//    accessibility results and comparison panels (goal: median ≤ 2 ms,
//    p95 ≤ 4 ms a frame).
//  - AccessibilityCheckGeoTopo: the check the accessibility command runs,
//    with its default rules over every page of GeoTopo (corpus file 009)
//    (goal: under 1 s).
//  - CompareGeoTopo: what the Compare Files dialog runs, the word
//    comparison and the rendered comparison at 72 dpi, of GeoTopo against a
//    copy of it (goal: under 2 s).
// Page images on four workers are timed by bench_export.
//   build/<dir>/bench/bench_work_screens

#include <benchmark/benchmark.h>

#include <filesystem>
#include <functional>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/a11y_ui/accessibility.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/workflows/create_ui.hpp"
#include "quarn_engine/compare.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

#include "app_frames.hpp"
#include "frame_stats.hpp"

namespace {

namespace fs = std::filesystem;
namespace qd = quarn_desktop;
using quarn_bench::AppFrames;
using quarn_bench::Clock;
using quarn_bench::ms_since;
using quarn_bench::quantile;

// Each page gets two lines of text, 16 points apart, and the first carries the page's own number:
// i = 0 gives "Page 1 of the generated document". No two pages therefore read the same, while the
// second line repeats on every page.
std::shared_ptr<const quarn_cos::Contents> pages_of_text(std::size_t pages) {
  quarn_testkit::PdfBuilder pdf;
  pdf.add_font("F1");
  for (std::size_t i = 0; i < pages; ++i)
    pdf.add_page("BT /F1 12 Tf 72 700 Td (Page " + std::to_string(i + 1) +
                 " of the generated document) Tj 0 -16 Td (A second line of words to compare) Tj ET");
  return std::make_shared<const quarn_cos::Contents>(pdf.build());
}

// Built on the first call and kept until the program ends, so the cost of making and opening 2,000
// pages is paid once. Every ScreenFrame run draws into this same application, so whatever one run
// leaves open is still there for the next.
AppFrames& shared_app() {
  static AppFrames frames("long.pdf", pages_of_text(2000));
  return frames;
}

// Opens a screen; false when it did not open.
using Opener = std::function<bool(AppFrames&)>;

// Running the command is not enough: one that succeeds but has put up no dialog by the time
// execute returns counts as not opened. The lambda keeps the bare pointer, so id must outlive it,
// as the string literals below do.
Opener command(const char* id) {
  return [id](AppFrames& f) { return f.app->execute(id) && f.app->dialog_state.dialog.has_value(); };
}

// Sets the dialog state directly instead of going through a command, so it cannot report a failure
// itself. A dialog that goes away again is caught by ScreenFrame's check after settling.
Opener dialog(qd::state::DialogKind kind) {
  return [kind](AppFrames& f) {
    f.app->dialog_state.dialog = qd::state::Dialog::of(kind);
    return true;
  };
}

// The panel flag says where the screen lives. A dialog must still be open after settling and is
// closed at the end; a panel has no dialog to test and is removed from the right side instead.
void ScreenFrame(benchmark::State& state, Opener open, bool panel) {
  AppFrames& frames = shared_app();
  if (!frames.error.empty()) return state.SkipWithError(frames.error.c_str());
  if (!open(frames)) return state.SkipWithError("the screen did not open");
  frames.settle(30);  // listings, counts and measured heights settle
  if (!panel && !frames.app->dialog_state.dialog) return state.SkipWithError("the screen closed by itself");
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 300; ++i) {
      const auto start = Clock::now();
      frames.frame();
      ms.push_back(ms_since(start));
    }
    // Manual time is given in seconds and covers all 300 frames: at 2 ms a frame it reports about
    // 600 ms. The per-frame goals are read from the counters. The vector is never cleared, so a
    // second iteration would count the first one's frames again; the registration fixes the count
    // at 1.
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  frames.close_dialog();
  // Without this the panel would stay in the shared application and be drawn, and timed, in the
  // frames of later screens.
  if (panel) frames.app->choose_right_panel(std::nullopt);
  state.counters["p50_ms"] = quantile(ms, 0.50);
  state.counters["p95_ms"] = quantile(ms, 0.95);
  state.counters["max_ms"] = quantile(ms, 1.0);
}
// The name is turned into text, not into an identifier, which is why it may contain dots. An
// opener written in place must keep its commas inside parentheses, since braces do not stop the
// preprocessor from splitting arguments there.
#define SCREEN(name, opener, panel) \
  BENCHMARK_CAPTURE(ScreenFrame, name, opener, panel)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond)
SCREEN(export.image, command("export.image"), false);
SCREEN(export.text, command("export.text"), false);
SCREEN(export.all_images, command("export.all_images"), false);
SCREEN(export.docx, command("export.docx"), false);
SCREEN(optimize.advanced, command("optimize.advanced"), false);
SCREEN(space_audit, dialog(qd::state::DialogKind::AuditSpace), false);
SCREEN(doc.compare, command("doc.compare"), false);
SCREEN(tools.js_console, command("tools.js_console"), false);
SCREEN(tools.document_js, command("tools.document_js"), false);
SCREEN(actions.wizard, command("actions.wizard"), false);
SCREEN(a11y.check_options, command("a11y.check"), false);
// The picture is 64 x 64 pixels of 4 bytes, 16,384 bytes all set to 200, encoded as PNG in memory
// so that no file is needed.
SCREEN(create.images, [](AppFrames& f) {
  std::vector<std::uint8_t> rgba(64 * 64 * 4, 200);
  auto png = qd::workflows::create_ui::png_from_rgba(64, 64, rgba);
  if (!png) return false;
  f.app->parts().screens().begin_image_import({{"picture.png", std::move(*png)}});
  return f.app->dialog_state.dialog.has_value();
}, false);
// The report has to be there when run_check returns; otherwise the run is skipped rather than
// timing a panel without results.
SCREEN(accessibility_panel, [](AppFrames& f) {
  f.app->parts().accessibility().run_check();
  return f.app->parts().accessibility().results.report.has_value();
}, true);
// The active tab is an optional index into the tabs, so it is tested before it is used to pick the
// older document.
SCREEN(compare_panel, [](AppFrames& f) {
  if (!f.app->docs.active) return false;
  f.app->parts().screens().compare_draft.old_doc = f.app->docs.tabs[*f.app->docs.active].doc;
  f.app->parts().screens().run_compare();
  return f.app->parts().screens().compare_state.has_value();
}, true);
#undef SCREEN

fs::path geotopo() {
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.find("GeoTopo") != std::string::npos) return f.path;
  return {};
}

// Null stands for a missing file, a failed read and a file over the 512 MiB limit alike; callers
// report all three as an absent corpus.
std::shared_ptr<const quarn_cos::Contents> geotopo_bytes() {
  const fs::path file = geotopo();
  if (file.empty()) return nullptr;
  auto read = quarn_platform::files::read_file(file, {.max_bytes = 512ull << 20});
  if (!read) return nullptr;
  return std::make_shared<const quarn_cos::Contents>(std::move(*read));
}

void AccessibilityCheckGeoTopo(benchmark::State& state) {
  const auto bytes = geotopo_bytes();
  if (!bytes) return state.SkipWithError("corpus not present");
  quarn_engine::session::Session session;
  auto id = session.open("geo.pdf", std::nullopt, bytes);
  if (!id) return state.SkipWithError("GeoTopo did not open");
  const auto* doc = session.get(*id);
  const auto options =
      qd::workflows::a11y_ui::check_options(qd::workflows::a11y_ui::CheckerOptions{}, doc->info().pages.size());
  std::vector<double> ms;
  std::size_t results = 0;
  for (auto _ : state) {
    for (int i = 0; i < 5; ++i) {
      const auto start = Clock::now();
      auto report = doc->accessibility_check(options);
      ms.push_back(ms_since(start));
      if (!report) return state.SkipWithError("the check failed");
      results = report->results.size();
    }
    // The sum of five checks, so checks of 0.8 s each report 4 s. Compare p50_ms, not this time,
    // with goal_ms.
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  state.counters["p50_ms"] = quantile(ms, 0.5);
  state.counters["max_ms"] = quantile(ms, 1.0);
  state.counters["rules"] = static_cast<double>(results);
  state.counters["goal_ms"] = 1000;
}
BENCHMARK(AccessibilityCheckGeoTopo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void CompareGeoTopo(benchmark::State& state) {
  const auto bytes = geotopo_bytes();
  if (!bytes) return state.SkipWithError("corpus not present");
  quarn_engine::session::Session session;
  auto older = session.open("old.pdf", std::nullopt, bytes);
  // The second document gets its own copy of the bytes, so the two sides do not share one buffer.
  auto newer = session.open("new.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(bytes->begin(), bytes->end()));
  if (!older || !newer) return state.SkipWithError("GeoTopo did not open");
  std::vector<double> ms, words_ms;
  std::size_t changes = 0, regions = 0;
  for (auto _ : state) {
    for (int i = 0; i < 3; ++i) {
      const auto start = Clock::now();
      auto compared = quarn_engine::compare::compare_pages(session, *older, *newer, {});
      // Both readings count from the same start, so the word time is part of the full one: 400 ms
      // here and 900 ms below mean 500 ms for the rendered comparison.
      words_ms.push_back(ms_since(start));
      auto visual = quarn_engine::compare::compare_visual(session, *older, *newer, 72.0f);
      ms.push_back(ms_since(start));
      if (!compared || !visual) return state.SkipWithError("the comparison failed");
      changes = compared->changes.size();
      regions = visual->size();
    }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  state.counters["p50_ms"] = quantile(ms, 0.5);
  state.counters["words_p50_ms"] = quantile(words_ms, 0.5);
  state.counters["changes"] = static_cast<double>(changes);
  state.counters["regions"] = static_cast<double>(regions);
  state.counters["goal_ms"] = 2000;
}
BENCHMARK(CompareGeoTopo)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
