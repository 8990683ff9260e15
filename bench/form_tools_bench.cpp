// The form tools' speed, headless and over generated forms:
//  - CalcOrderFrame: frames of the application with the calculation-order
//    panel open on a form of 500 calculated fields, each reading the one
//    before (goal: every frame ≤ 16 ms; p50 and p95 reported).
//  - FieldTableFrame: frames of the application with the field-table
//    dialog open on a 50 × 100 table, its 5,000 cells previewed over the
//    page (goal: ≤ 16 ms a frame).
//  - KeystrokeIn10KB: one typed character in the page's text editor of a
//    multi-line field holding 10 KB of text, the frame that takes it
//    (goal: ≤ 16 ms).
//  - FillCommit: one value committed to a form of 1,000 text fields without
//    scripts, the document's edit with its appearance and history (goal:
//    ≤ 50 ms; a form's own scripts would add their time).
//   build/<dir>/bench/bench_form_tools

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <memory>
#include <numeric>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/canvas/requests.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_forms/read.hpp"
#include "quarn_testkit/form.hpp"

#include "frame_stats.hpp"

namespace {

namespace fs = std::filesystem;
namespace tk = weft_ui::tk;
namespace qd = quarn_desktop;
namespace fe = quarn_desktop::canvas::field_editors;
using Clock = std::chrono::steady_clock;

using quarn_bench::ms_since;
using quarn_bench::quantile;

// Publishes the spread of the single samples, which the benchmark's own time column cannot show.
// The goal is only printed beside them: a slower run still passes.
void report(benchmark::State& state, const std::vector<double>& ms, double goal_ms) {
  state.counters["samples"] = static_cast<double>(ms.size());
  state.counters["p50_ms"] = quantile(ms, 0.50);
  state.counters["p95_ms"] = quantile(ms, 0.95);
  // max_element returns the end iterator for an empty list, which must not be dereferenced.
  state.counters["max_ms"] = ms.empty() ? 0 : *std::max_element(ms.begin(), ms.end());
  state.counters["goal_ms"] = goal_ms;
}

// A fresh folder for one benchmark, removed with all its contents when the object goes.
class TempDir {
 public:
  TempDir() {
    // Kept in a writable string because mkdtemp replaces the six X's in place; they have to stay
    // at the end of the name.
    std::string tmpl = (fs::temp_directory_path() / "quarn-form-tools-bench-XXXXXX").string();
    path_ = ::mkdtemp(tmpl.data());
  }
  ~TempDir() { fs::remove_all(path_); }
  const fs::path& path() const { return path_; }

 private:
  fs::path path_;
};

// The spaces at both ends let the entry be joined to other dictionary keys as it is. Numbers come
// out with six decimals: 20 is written as 20.000000.
std::string rect(double x0, double y0, double x1, double y1) {
  return " /Rect [" + std::to_string(x0) + " " + std::to_string(y0) + " " + std::to_string(x1) + " " +
         std::to_string(y1) + "] ";
}

// The application with one generated document open and its first frames
// drawn, in a 1440 × 920 window; frames are timed one by one.
struct AppFrames {
  // Declared first so that it is destroyed last: the application, whose settings and recovery
  // folders lie inside, is gone before the folder is deleted.
  TempDir dir;
  std::unique_ptr<qd::QuarnApp> app;
  tk::Context ctx;
  double time = 0;
  // Empty when the document did not open, with the reason in `error`. The benchmarks test this
  // before they draw or time anything.
  std::optional<quarn_engine::doc_state::DocId> doc;
  std::string error;

  explicit AppFrames(std::vector<std::uint8_t> bytes) {
    qd::app::StartOptions options;
    options.settings_folder = dir.path() / "settings";
    options.recovery_folder = dir.path() / "recovery";
    app = qd::app::start(std::move(options));
    app->synchronous_jobs = true;
    auto opened = qd::open::try_open(app->docs, "bench.pdf", std::nullopt,
                                     std::make_shared<const quarn_cos::Contents>(std::move(bytes)), true);
    if (!opened) {
      error = opened.error();
      return;
    }
    doc = *opened;
    settle(60);
  }
  ~AppFrames() {
    if (app) app->shutdown();
  }
  // Runs one whole frame without a window. The interface's clock moves on by exactly 1/60 s per
  // call, however long the frame really took, so anything that depends on time advances equally on
  // slow and fast machines. The window requests gathered in `out` are dropped.
  void frame() {
    tk::RawInput raw;
    raw.screen_rect = tk::Rect::from_min_size({0, 0}, {1440, 920});
    raw.time = (time += 1.0 / 60.0);
    raw.dt = 1.0f / 60.0f;
    ctx.begin_frame(std::move(raw));
    tk::Ui ui = ctx.root_ui();
    qd::app::WindowRequests out;
    app->frame(ui, out);
    ctx.end_frame();
  }
  // Views made, pages rendered and panel listings built before timing.
  void settle(int frames) {
    // The pause gives work on other threads a chance to finish between frames; 60 frames wait at
    // least 120 ms. timed() has no such pause, so its frames run back to back.
    for (int i = 0; i < frames; ++i) {
      frame();
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  }
  // Counts in the accessibility nodes the context holds after the latest frame, so it tells what
  // that frame contained and needs a frame to have run.
  std::size_t nodes(tk::Role role) const {
    std::size_t n = 0;
    for (const auto& node : ctx.access().nodes()) n += node.role == role;
    return n;
  }
  std::vector<double> timed(int frames) {
    std::vector<double> ms;
    for (int i = 0; i < frames; ++i) {
      // A sample spans the full frame, from building the input to end_frame. The elapsed time is
      // read before push_back stores it, so growth of the list is not counted in that sample.
      const auto start = Clock::now();
      frame();
      ms.push_back(ms_since(start));
    }
    return ms;
  }
};

// 500 text fields in a grid on one page, each calculating from the one
// before it, in that calculation order.
std::vector<std::uint8_t> calculated_form() {
  quarn_testkit::FormBuilder form;
  std::string order;
  for (int i = 0; i < 500; ++i) {
    // Ten columns 58 points apart and fifty rows 15 apart. Field 37 is column 7, row 3: x = 426, y
    // = 725, a box of 54 by 12 points. The last row has y = 35, still on the page.
    const double x = 20 + (i % 10) * 58.0, y = 770 - (i / 10) * 15.0;
    // f0 is 1 and each later field adds 1 to its neighbour, so a full calculation in order ends
    // with f499 = 500. Any other order would read values not yet calculated.
    const std::string calc =
        i == 0 ? "event.value = 1;" : "event.value = this.getField(\"f" + std::to_string(i - 1) + "\").value + 1;";
    order += quarn_testkit::FormBuilder::ref(form.field("f" + std::to_string(i), calc, rect(x, y - 12, x + 54, y))) + " ";
  }
  return form.bytes("/CO [" + order + "]");
}

void CalcOrderFrame(benchmark::State& state) {
  AppFrames frames(calculated_form());
  if (!frames.doc) return state.SkipWithError(frames.error.c_str());
  if (!frames.app->execute("form.calculation_order")) return state.SkipWithError("the panel did not open");
  // Lets the newly opened panel build itself first, so the samples hold steady frames and not the
  // opening.
  frames.settle(60);
  std::vector<double> ms;
  for (auto _ : state) {
    ms = frames.timed(300);
    // The manual time is in seconds, hence the division. It covers all 300 frames: at 4 ms each
    // the row reads 1,200 ms, while the per-frame figures are in the counters.
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  report(state, ms, 16);
  state.counters["rows_drawn"] = static_cast<double>(frames.nodes(tk::Role::ListBoxOption));
}
BENCHMARK(CalcOrderFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void FieldTableFrame(benchmark::State& state) {
  quarn_testkit::PdfBuilder pdf;
  // Leaves a margin of 50 around the 1100 by 1500 table requested below. Shared among 50 columns
  // and 100 rows, that is 22 by 15 for a cell.
  pdf.add_page("", 1200, 1600);
  AppFrames frames(pdf.build());
  if (!frames.doc) return state.SkipWithError(frames.error.c_str());
  qd::canvas::FieldTableDraft request;
  request.name = "Table1";
  request.page = 0;
  request.document = *frames.doc;
  request.rect = {50, 50, 1150, 1550};
  if (!frames.app->parts().field_sheets().open_table(request)) return state.SkipWithError("the field table did not open");
  // Valid only after open_table succeeded, and used only until the next frame runs, since frames
  // may replace or drop the draft.
  auto& draft = *frames.app->parts().field_sheets().table_draft;
  draft.table.set_columns(50, draft.base);
  draft.table.rows = 100;
  frames.settle(30);
  // The draft is looked up again because the frames in between could have closed it. This and the
  // next two checks make sure that the samples are of a laid-out table with its dialog still open,
  // not of an idle page.
  const auto laid = frames.app->parts().field_sheets().table_draft ? frames.app->parts().field_sheets().table_draft->laid : nullptr;
  if (!laid || !laid->cells) return state.SkipWithError("the table was not laid out");
  if (!frames.app->dialog_state.dialog) return state.SkipWithError("the field table dialog closed");
  std::vector<double> ms;
  for (auto _ : state) {
    ms = frames.timed(300);
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  report(state, ms, 16);
  state.counters["cells"] = static_cast<double>(laid->cells->size());
}
BENCHMARK(FieldTableFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// 10 KB of text in lines of about 80 characters.
std::string ten_kilobytes() {
  std::string text;
  for (int line = 0; text.size() < 10240; ++line)
    text += "Line " + std::to_string(line) + ": the quick brown fox jumps over the lazy dog, again and again.\n";
  // The loop ends at 10,240 bytes or more, so this only cuts, usually in the middle of a line, and
  // never pads with zero bytes.
  text.resize(10240);
  return text;
}

void KeystrokeIn10KB(benchmark::State& state) {
  quarn_testkit::FormBuilder builder;
  // Flag 4096 is bit 13 of /Ff, which makes a text field multi-line. The box leaves 36 points free
  // on each side of a 612 by 792 page.
  builder.raw("/T (notes) /FT /Tx /Ff 4096 /DA (/Helv 10 Tf 0 g) /V " + quarn_testkit::hex_string(ten_kilobytes()) +
              rect(36, 36, 576, 756));
  const quarn_cos::document::Document doc = builder.open();
  const std::vector<quarn_forms::Field> fields = quarn_forms::read::fields(doc);
  const tk::Rect screen = tk::Rect::from_min_size({0, 0}, {612, 792});
  quarn_render::inspect::model::PageInfo page;
  page.bbox = {0, 0, 612, 792};
  page.size = {612, 792};
  qd::canvas::xform::DocInfo info;
  info.pages = {page};
  const std::vector<std::pair<std::size_t, qd::canvas::xform::PageXform>> pages{
      {0, qd::canvas::xform::PageXform::of(screen, page, 0)}};
  // Holds `doc` by reference, and the form below takes the address of `info`; both must outlive
  // the frames drawn from them.
  const fe::TextBoxOf text_box = [&doc](const quarn_forms::Field& field, std::size_t widget) {
    return quarn_forms::appearance::text_box(doc, field, widget);
  };
  const fe::FormFrame form{{7}, fields, pages, &info, text_box, screen, {2026, 12, 19}, false};
  fe::FieldEditors editors;
  fe::PendingEdit pending;
  // The empty case is tested first because front() on an empty list is undefined. A field that
  // offers no editor also ends up as an empty focus and stops the benchmark.
  auto focus = fields.empty() ? std::nullopt : fe::open_focus(fields.front(), 0);
  if (!focus) return state.SkipWithError("the field has no editor");
  editors.focus = std::move(focus);

  tk::Context ctx;
  double time = 0;
  // Drives the editors' overlay alone, with no application around it, so a sample is the cost of
  // the editor and its context.
  auto frame = [&](std::vector<tk::Event> events) {
    tk::RawInput raw;
    raw.screen_rect = screen;
    raw.time = (time += 1.0 / 60.0);
    raw.dt = 1.0f / 60.0f;
    raw.events = std::move(events);
    ctx.begin_frame(std::move(raw));
    fe::overlay(ctx, editors, pending, form);
    ctx.end_frame();
  };
  // Frames without input take the first layout of the text out of the samples.
  for (int i = 0; i < 5; ++i) frame({});
  std::vector<double> ms;
  for (auto _ : state) {
    // The text is not reset between keystrokes. If each one is taken, the draft grows from 10,240
    // to 10,440 bytes, which the draft_bytes counter lets a reader check.
    for (int i = 0; i < 200; ++i) {
      const auto start = Clock::now();
      frame({tk::event::Text{"x"}});
      ms.push_back(ms_since(start));
    }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  report(state, ms, 16);
  state.counters["draft_bytes"] = editors.focus ? static_cast<double>(editors.focus->draft.size()) : 0;
}
BENCHMARK(KeystrokeIn10KB)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void FillCommit(benchmark::State& state) {
  quarn_testkit::FormBuilder form;
  for (int i = 0; i < 1000; ++i) {
    // Rows wrap after fifty to stay on the page, so the second 500 fields lie exactly over the
    // first: field500 has the rectangle of field0.
    const double x = 20 + (i % 10) * 58.0, y = 780 - (i / 10 % 50) * 15.0;
    form.raw("/T (field" + std::to_string(i) + ") /FT /Tx /DA (/Helv 9 Tf 0 g) /V (value " + std::to_string(i) + ")" +
             rect(x, y - 12, x + 54, y));
  }
  const quarn_testkit::Bytes bytes = form.bytes();
  quarn_engine::session::Session session;
  auto id = session.open("form.pdf", std::nullopt, std::make_shared<const quarn_cos::Contents>(bytes));
  if (!id) return state.SkipWithError("the form did not open");
  std::vector<double> ms;
  std::size_t n = 0;
  for (auto _ : state) {
    for (int i = 0; i < 100; ++i, ++n) {
      // 37 shares no factor with 1000, so the first 1000 commits reach 1000 different fields,
      // scattered over the form: 0, 37, 74 and so on, with n = 28 giving 36. The typed text
      // differs from the starting "value N", so each commit is a real change.
      quarn_engine::edit::FillField fill{"field" + std::to_string(n * 37 % 1000),
                                         quarn_forms::FieldValue::text("typed " + std::to_string(n))};
      // The value is built before the clock starts; wrapping it in an Edit and applying it are
      // what is timed.
      const auto start = Clock::now();
      auto applied = session.apply(*id, quarn_engine::edit::Edit(std::move(fill)));
      ms.push_back(ms_since(start));
      if (!applied) return state.SkipWithError(applied.error().message().c_str());
    }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  report(state, ms, 50);
  // Fetched again after the edits. The count shows whether the form still has its 1000 fields, and
  // 0 stands for no document or no field list.
  const auto* doc = session.get(*id);
  state.counters["fields"] = doc && doc->fields() ? static_cast<double>(doc->fields()->size()) : 0;
}
BENCHMARK(FillCommit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
