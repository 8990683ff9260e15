// The editing and comment tools through the application's headless frames:
//  - EditParagraphFrame: the text editor open on a 30-line paragraph,
//    frames idle and then one typed letter a frame (words and spaces, in
//    the paragraph's middle line); each letter must be in
//    the editor's text after the frame that carried it (goal: ≤ 2 ms a
//    frame; `late_keys` counts letters not shown in that frame).
//  - EditModeImagesFrame: Edit mode over a page of 250 pictures with the
//    pointer crossing them (goal: ≤ 2 ms a frame).
//  - InkOverTenThousandComments: the ink tool dragged across a page that
//    holds 10,000 comments, press, moves and release each a frame (goal:
//    ≤ 3 ms a frame).
//  - ClipboardPng4096: a 4096 x 4096 RGBA picture encoded as the PNG the
//    clipboard is given (goal: ≤ 300 ms).
// Frame times are CPU work on the UI thread, reported as p50/p95/max.
//   build/<dir>/bench/bench_editing_frames

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/workflows/create_ui.hpp"
#include "quarn_testkit/pdf_builder.hpp"

#include "app_frames.hpp"
#include "frame_stats.hpp"

namespace {

namespace tk = weft_ui::tk;
namespace qd = quarn_desktop;
using quarn_bench::AppFrames;
using quarn_bench::Clock;
using quarn_bench::ms_since;
using quarn_bench::quantile;

using SharedBytes = std::shared_ptr<const quarn_cos::Contents>;

SharedBytes shared(quarn_testkit::Bytes bytes) { return std::make_shared<const quarn_cos::Contents>(std::move(bytes)); }

void report(benchmark::State& state, const std::vector<double>& ms, double goal_ms, const char* prefix = "") {
  const std::string p = prefix;
  state.counters[p + "p50_ms"] = quantile(ms, 0.50);
  state.counters[p + "p95_ms"] = quantile(ms, 0.95);
  state.counters[p + "max_ms"] = quantile(ms, 1.0);
  if (p.empty()) state.counters["goal_ms"] = goal_ms;
}

qd::canvas::DocView* active_view(AppFrames& f) {
  if (!f.app->docs.active || *f.app->docs.active >= f.app->view_state.views.size()) return nullptr;
  return &f.app->view_state.views[*f.app->docs.active];
}

// Frames until the first page is on screen; then a point of it in user
// space on the screen.
bool page_shown(AppFrames& f) {
  return f.settle_until([&] {
    auto* v = active_view(f);
    return v && !v->pages_on_screen.empty();
  });
}
tk::Vec2 at(AppFrames& f, double x, double y) {
  auto& v = *active_view(f);
  const auto& shown = v.pages_on_screen.at(0);
  const auto* doc = f.app->docs.session.get(v.doc);
  const auto& page = doc->info().pages.at(0);
  return qd::canvas::xform::PageXform::of(shown.rect, page, shown.rotation).user_to_screen(page, x, y);
}

// One page with a paragraph of 30 lines of running text.
SharedBytes paragraph_page() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  std::string content = "BT /F1 11 Tf 14 TL 72 720 Td\n";
  for (int i = 0; i < 30; ++i)
    content += "(Line " + std::to_string(i + 1) +
               " of a long paragraph whose words run on across the page width) Tj T*\n";
  content += "ET";
  b.add_page(content);
  return shared(b.build());
}

void EditParagraphFrame(benchmark::State& state) {
  AppFrames f("paragraph.pdf", paragraph_page());
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  if (!page_shown(f)) return state.SkipWithError("the page was not shown");
  f.app->switch_mode(qd::state::Mode::Edit);
  if (!f.app->execute("edit.edit_text")) return state.SkipWithError("edit.edit_text was declined");
  f.settle(10);
  const tk::Vec2 middle = at(f, 250, 720 - 14 * 15);
  f.frame({tk::event::PointerMoved{middle}});
  f.frame({tk::event::PointerButton{middle, tk::PointerButton::Primary, true, {}}});
  f.frame({tk::event::PointerButton{middle, tk::PointerButton::Primary, false, {}}});
  if (!f.settle_until([&] { return active_view(f)->line_editor.has_value(); }))
    return state.SkipWithError("the editor did not open");
  f.settle(30);
  const std::size_t lines = static_cast<std::size_t>(
      std::count(active_view(f)->line_editor->text.begin(), active_view(f)->line_editor->text.end(), '\n') + 1);
  std::vector<double> idle, typing;
  std::size_t late = 0;
  for (auto _ : state) {
    for (int i = 0; i < 300; ++i) {
      const auto start = Clock::now();
      f.frame();
      idle.push_back(ms_since(start));
    }
    // Words and spaces, so the growing line wraps as prose does.
    const std::string words = "typing a few more words into the paragraph ";
    for (int i = 0; i < 200; ++i) {
      const std::size_t before = active_view(f)->line_editor ? active_view(f)->line_editor->text.size() : 0;
      const auto start = Clock::now();
      f.frame({tk::event::Text{std::string(1, words[static_cast<std::size_t>(i) % words.size()])}});
      typing.push_back(ms_since(start));
      if (!active_view(f)->line_editor || active_view(f)->line_editor->text.size() != before + 1) ++late;
      f.frame();
    }
    state.SetIterationTime(std::accumulate(idle.begin(), idle.end(), 0.0) / 1000.0);
  }
  report(state, idle, 2);
  report(state, typing, 2, "key_");
  state.counters["late_keys"] = static_cast<double>(late);
  state.counters["lines"] = static_cast<double>(lines);
}
BENCHMARK(EditParagraphFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One page drawing 250 distinct small pictures in a 25 x 10 grid.
SharedBytes pictures_page() {
  quarn_testkit::PdfBuilder b;
  std::string names, content;
  for (int i = 0; i < 250; ++i) {
    std::string pixels(8 * 8 * 3, static_cast<char>(i));
    const auto im = b.add_stream("/Type /XObject /Subtype /Image /Width 8 /Height 8 /ColorSpace /DeviceRGB "
                                 "/BitsPerComponent 8",
                                 std::move(pixels));
    names += "/Im" + std::to_string(i) + " " + std::to_string(im) + " 0 R ";
    const int x = 20 + (i % 25) * 23, y = 40 + (i / 25) * 70;
    content += "q 20 0 0 60 " + std::to_string(x) + " " + std::to_string(y) + " cm /Im" + std::to_string(i) + " Do Q\n";
  }
  b.add_resources_entry("/XObject << " + names + ">>");
  b.add_page(content);
  return shared(b.build());
}

void EditModeImagesFrame(benchmark::State& state) {
  AppFrames f("pictures.pdf", pictures_page());
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  if (!page_shown(f)) return state.SkipWithError("the page was not shown");
  f.app->switch_mode(qd::state::Mode::Edit);
  f.settle(60);
  std::vector<double> ms;
  for (auto _ : state) {
    for (int i = 0; i < 400; ++i) {
      const double t = (i % 200) / 200.0;
      const tk::Vec2 p = at(f, 20 + t * 570, 40 + t * 690);
      const auto start = Clock::now();
      f.frame({tk::event::PointerMoved{p}});
      ms.push_back(ms_since(start));
    }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  report(state, ms, 2);
}
BENCHMARK(EditModeImagesFrame)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// One page holding 10,000 comments of five kinds in a 100 x 100 grid.
SharedBytes commented_page() {
  quarn_testkit::PdfBuilder b;
  std::string list;
  for (int i = 0; i < 10000; ++i) {
    const int x = 6 * (i % 100), y = 7 * (i / 100);
    const std::string rect = "/Rect [" + std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 5) +
                             " " + std::to_string(y + 6) + "]";
    std::string body;
    switch (i % 5) {
      case 0: body = "/Subtype /Text " + rect + " /Name /Comment /Contents (note " + std::to_string(i) + ")"; break;
      case 1: body = "/Subtype /Square " + rect + " /C [1 0 0]"; break;
      case 2: body = "/Subtype /Circle " + rect + " /C [0 0 1]"; break;
      case 3: body = "/Subtype /Highlight " + rect + " /C [1 1 0] /QuadPoints [" + std::to_string(x) + " " +
                     std::to_string(y + 6) + " " + std::to_string(x + 5) + " " + std::to_string(y + 6) + " " +
                     std::to_string(x) + " " + std::to_string(y) + " " + std::to_string(x + 5) + " " +
                     std::to_string(y) + "]"; break;
      default: body = "/Subtype /Line " + rect + " /C [0 0 0] /L [" + std::to_string(x) + " " + std::to_string(y) +
                      " " + std::to_string(x + 5) + " " + std::to_string(y + 6) + "]"; break;
    }
    list += std::to_string(b.add("<< /Type /Annot /F 4 /T (Ann) " + body + " >>")) + " 0 R ";
  }
  b.add_page("", 612, 792, "/Annots [" + list + "]");
  return shared(b.build());
}

void InkOverTenThousandComments(benchmark::State& state) {
  AppFrames f("comments.pdf", commented_page());
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  if (!page_shown(f)) return state.SkipWithError("the page was not shown");
  if (!f.app->execute("comment.ink")) return state.SkipWithError("comment.ink was declined");
  f.settle(60);
  std::vector<double> ms;
  const std::size_t comments = f.app->docs.session.get(active_view(f)->doc)->info().annotations.size();
  for (auto _ : state) {
    for (int stroke = 0; stroke < 3; ++stroke) {
      const double y0 = 200 + stroke * 150;
      auto timed = [&](std::vector<tk::Event> events) {
        const auto start = Clock::now();
        f.frame(std::move(events));
        ms.push_back(ms_since(start));
      };
      const tk::Vec2 from = at(f, 50, y0);
      f.frame({tk::event::PointerMoved{from}});
      timed({tk::event::PointerButton{from, tk::PointerButton::Primary, true, {}}});
      tk::Vec2 p = from;
      for (int i = 1; i <= 200; ++i) {
        p = at(f, 50 + i * 2.5, y0 + 40 * std::sin(i / 10.0));
        timed({tk::event::PointerMoved{p}});
      }
      timed({tk::event::PointerButton{p, tk::PointerButton::Primary, false, {}}});
      f.settle(5);
    }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  report(state, ms, 3);
  state.counters["comments"] = static_cast<double>(comments);
  state.counters["after"] =
      static_cast<double>(f.app->docs.session.get(active_view(f)->doc)->info().annotations.size());
}
BENCHMARK(InkOverTenThousandComments)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

// A 4096 x 4096 picture: 0, a mix of flat squares and fine gradients with
// noise (the hard case for the encoder); 1, a page-like picture, white with
// thin dark strokes.
std::vector<std::uint8_t> picture(int kind) {
  constexpr std::uint64_t side = 4096;
  std::vector<std::uint8_t> rgba(side * side * 4);
  for (std::uint64_t y = 0; y < side; ++y)
    for (std::uint64_t x = 0; x < side; ++x) {
      std::uint8_t* p = &rgba[(y * side + x) * 4];
      if (kind == 0) {
        const bool flat = (x / 512 + y / 512) % 2 == 0;
        p[0] = flat ? 240 : static_cast<std::uint8_t>(x);
        p[1] = flat ? 240 : static_cast<std::uint8_t>(y);
        p[2] = flat ? 245 : static_cast<std::uint8_t>((x * 7 + y * 13) >> 3);
      } else {
        const bool ink = (y % 24 < 2 && x % 700 < 620) || (y % 24 < 14 && x % 9 == 0 && (x / 9 + y / 24) % 3 != 0);
        p[0] = p[1] = p[2] = ink ? 30 : 255;
      }
      p[3] = 255;
    }
  return rgba;
}

void ClipboardPng4096(benchmark::State& state) {
  constexpr std::uint64_t side = 4096;
  const auto rgba = picture(static_cast<int>(state.range(0)));
  std::size_t size = 0;
  for (auto _ : state) {
    auto png = qd::workflows::create_ui::png_from_rgba(side, side, rgba);
    if (!png) return state.SkipWithError(png.error().c_str());
    size = png->size();
  }
  state.counters["png_bytes"] = static_cast<double>(size);
  state.counters["goal_ms"] = 300;
}
BENCHMARK(ClipboardPng4096)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->Iterations(5);

}  // namespace
