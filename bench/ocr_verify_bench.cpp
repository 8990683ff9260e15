// OCR Verify's speed:
//  - VerifyFrame/<case>: headless frames of the application with the review
//    screen open on a 450 x 600 pt page, whose preview is 900 x 1200 pixels,
//    under review with 2,000 recognised words drawn as quads over it and
//    listed in the text pane. "idle" has no word selected; "selected" has a
//    doubtful word in the inspector, enlarged from the image, with its
//    suggestions from a user dictionary of 65,536 words (goal: under 8 ms
//    of CPU a frame; p50/p95/max of the UI thread's CPU time, and of the
//    wall time beside it). The text pane draws only the lines in sight; a
//    run checks that every word is still listed for the accessibility tree.
//    The suggestions are found once for the selection and kept: `searches`
//    counts the searches made during the timed frames.
//  - Suggestions: the replacements the inspector offers for each misread
//    word of that page, against the 65,536-word dictionary and the page's
//    own words (goal: under 2 ms a word; p50/p95/max).
//   build/<dir>/bench/bench_ocr_verify

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <numeric>
#include <set>
#include <string>
#include <vector>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/workflows/ocr_verify.hpp"
#include "quarn_desktop/workflows/ocr_verify/verify.hpp"
#include "quarn_engine/ocr.hpp"
#include "quarn_engine/ocr_dictionary.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_platform/files.hpp"
#include "quarn_testkit/pdf_builder.hpp"
#include "weft_ui/tk/access.hpp"

#include "app_frames.hpp"
#include "frame_stats.hpp"

namespace {

namespace tk = weft_ui::tk;
namespace ov = quarn_desktop::workflows::ocr_verify;
namespace ocr = quarn_engine::ocr;
using quarn_bench::AppFrames;
using quarn_bench::Clock;
using quarn_bench::ms_since;
using quarn_bench::quantile;
using quarn_bench::thread_cpu_ms;

constexpr double kPageWidth = 450, kPageHeight = 600;  // the preview's 900 x 1200 at scale 2
constexpr int kColumns = 25, kRows = 80;               // 2,000 words
constexpr std::size_t kDictionaryWords = 65536;        // the dictionary's limit

// Made-up words of two to four syllables, the same each run.
class Words {
 public:
  std::string next() {
    static constexpr const char* kSyllables[] = {"ba", "re",  "ti", "on", "ka", "mel", "st", "or", "an",
                                                 "de", "li",  "ver", "um", "ex", "pro", "con", "al", "in",
                                                 "es", "tra", "gu",  "nor", "is", "pha"};
    constexpr std::size_t n = std::size(kSyllables);
    std::string out;
    const std::size_t count = 2 + draw() % 3;
    for (std::size_t i = 0; i < count; ++i) out += kSyllables[draw() % n];
    return out;
  }
  std::uint32_t draw() {
    state_ = state_ * 6364136223846793005ull + 1442695040888963407ull;
    return static_cast<std::uint32_t>(state_ >> 33);
  }

 private:
  std::uint64_t state_ = 0x5eed;
};

struct Fixture {
  std::vector<std::string> dictionary;  // distinct, in the order made
  std::vector<quarn_ocr::PlacedWord> words;
  std::vector<std::uint64_t> misread;  // positions of the words read wrong
  std::shared_ptr<const quarn_cos::Contents> pdf;
};

// Most words are read right and with high confidence; one in ten is
// misread (a letter swapped) with a low one; a few have none.
const Fixture& fixture() {
  static const Fixture f = [] {
    Fixture out;
    Words gen;
    std::set<std::string> seen;
    while (out.dictionary.size() < kDictionaryWords) {
      std::string w = gen.next();
      if (seen.insert(w).second) out.dictionary.push_back(std::move(w));
    }
    quarn_testkit::PdfBuilder pdf;
    pdf.add_font("F1");
    std::string content;
    for (int i = 0; i < kColumns * kRows; ++i) {
      const int row = i / kColumns, column = i % kColumns;
      const float x = 25.0f + 16.0f * float(column), y = float(kPageHeight) - 20.0f - 7.0f * float(row);
      std::string text = out.dictionary[gen.draw() % kDictionaryWords];
      std::optional<float> confidence;
      switch (i % 20) {
        case 18:
        case 19: {
          char& c = text[1 + gen.draw() % (text.size() - 1)];
          c = c == 'x' ? 'q' : 'x';
          confidence = 30.0f + float(gen.draw() % 35);
          out.misread.push_back(std::uint64_t(i));
          break;
        }
        case 17:
          break;
        default:
          confidence = (i % 20) < 12 ? 90.0f + float(gen.draw() % 10) : 70.0f + float(gen.draw() % 20);
      }
      content += "BT /F1 5 Tf 1 0 0 1 " + std::to_string(x) + " " + std::to_string(y) + " Tm (" + text + ") Tj ET\n";
      out.words.push_back({text, "lumo", confidence, {x, y}, {15, 0}, {0, 6}});
    }
    pdf.add_page(content, kPageWidth, kPageHeight);
    out.pdf = std::make_shared<const quarn_cos::Contents>(pdf.build());
    return out;
  }();
  return f;
}

std::string dictionary_text() {
  std::string text;
  for (const auto& w : fixture().dictionary) text += w + "\n";
  return text;
}

void report(benchmark::State& state, const std::vector<double>& ms, const std::string& prefix) {
  state.counters[prefix + "p50_ms"] = quantile(ms, 0.50);
  state.counters[prefix + "p95_ms"] = quantile(ms, 0.95);
  state.counters[prefix + "max_ms"] = quantile(ms, 1.0);
}

// The application with the page open and under review on OCR Verify, the
// dictionary read from its file as the screen reads it.
void VerifyFrame(benchmark::State& state, bool selected) {
  const Fixture& fx = fixture();
  AppFrames f("scan.pdf", fx.pdf);
  if (!f.error.empty()) return state.SkipWithError(f.error.c_str());
  if (f.app->docs.tabs.empty()) return state.SkipWithError("no document tab");
  auto& session = f.app->docs.session;
  const auto id = f.app->docs.tabs.front().doc;
  const auto guard = ocr::ocr_guard(session, id);
  if (!guard) return state.SkipWithError("no recognition guard");
  const auto folder = f.dir.path() / "dictionary";
  std::filesystem::create_directories(folder);
  const auto file = ov::dictionary_path(folder, "en");
  const std::string text = dictionary_text();
  if (!file || !quarn_platform::files::write_atomic(
                   *file, {reinterpret_cast<const std::uint8_t*>(text.data()), text.size()}))
    return state.SkipWithError("the dictionary could not be written");
  auto& v = f.app->parts().ocr_verify().verify;
  v.dictionary_dir = folder;
  ocr::OcrPage page;
  page.page = 0;
  page.words = fx.words;
  v.load(id, *guard, {std::move(page)}, false);
  if (v.review.dictionary.size() != kDictionaryWords) return state.SkipWithError(("dictionary: " + v.status).c_str());
  if (!f.app->execute("ocr.correct")) return state.SkipWithError("ocr.correct was declined");
  if (selected && !v.goto_uncertain(true)) return state.SkipWithError("no word to review");
  if (!f.settle_until([&] { return f.app->parts().ocr_verify().preview().has_value(); }))
    return state.SkipWithError("the page image was not drawn");
  // The pointer rests over the page image, as it does while reviewing.
  f.frame({tk::event::PointerMoved{{f.size.x / 2, f.size.y / 2}}});
  f.settle(30);
  std::vector<double> cpu, wall;
  const std::size_t searched = v.suggestion_searches();
  for (auto _ : state) {
    for (int i = 0; i < 400; ++i) {
      const double cpu_start = thread_cpu_ms();
      const auto start = Clock::now();
      f.frame();
      wall.push_back(ms_since(start));
      cpu.push_back(thread_cpu_ms() - cpu_start);
    }
    state.SetIterationTime(std::accumulate(cpu.begin(), cpu.end(), 0.0) / 1000.0);
  }
  if (!f.app->parts().ocr_verify().verify.open || f.app->parts().ocr_verify().verify.pages.empty() || f.app->parts().ocr_verify().verify.pages[0].words.size() != fx.words.size())
    return state.SkipWithError("the review changed while it was timed");
  if (selected != f.app->parts().ocr_verify().verify.selected.has_value()) return state.SkipWithError("the selection changed");
  // The text pane draws only the lines in sight, but every word keeps its
  // entry in the accessibility tree.
  std::set<std::string> listed;
  for (const auto& n : f.ctx.access().nodes())
    if (n.role == tk::Role::ListBoxOption) listed.insert(n.label);
  for (const auto& w : fx.words)
    if (!listed.contains(w.text)) return state.SkipWithError(("the text pane does not list " + w.text).c_str());
  report(state, cpu, "cpu_");
  report(state, wall, "wall_");
  state.counters["goal_ms"] = 8;
  state.counters["searches"] = double(v.suggestion_searches() - searched);
  state.counters["words"] = double(fx.words.size());
  state.counters["preview_w"] = f.app->parts().ocr_verify().preview()->width;
  state.counters["preview_h"] = f.app->parts().ocr_verify().preview()->height;
}
BENCHMARK_CAPTURE(VerifyFrame, idle, false)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(VerifyFrame, selected, true)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void Suggestions(benchmark::State& state) {
  const Fixture& fx = fixture();
  ov::OcrVerify v;
  ocr::OcrPage page;
  page.page = 0;
  page.words = fx.words;
  v.load(quarn_engine::doc_state::DocId{}, ocr::OcrGuard{}, {std::move(page)}, false);
  auto dictionary = ocr::dictionary::words(dictionary_text());
  if (!dictionary || dictionary->size() != kDictionaryWords) return state.SkipWithError("the dictionary did not read");
  v.review.dictionary = std::move(*dictionary);
  std::vector<double> ms;
  std::size_t offered = 0, calls = 0, right = 0;
  for (auto _ : state) {
    for (int round = 0; round < 5; ++round)
      for (const auto position : fx.misread) {
        v.select(0, position);
        const auto start = Clock::now();
        const auto found = v.suggestions_for_selected();
        ms.push_back(ms_since(start));
        benchmark::DoNotOptimize(found.data());
        offered += found.size();
        ++calls;
        right += !found.empty();
      }
    state.SetIterationTime(std::accumulate(ms.begin(), ms.end(), 0.0) / 1000.0);
  }
  report(state, ms, "");
  state.counters["goal_ms"] = 2;
  state.counters["words"] = double(fx.misread.size());
  state.counters["offered_per_word"] = calls ? double(offered) / double(calls) : 0;
  state.counters["with_suggestions"] = calls ? double(right) / double(calls) : 0;
}
BENCHMARK(Suggestions)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
