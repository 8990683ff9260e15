// Matching speed of the palette and of the Preferences window's search:
//  - PaletteScore: 400 command labels scored against a query, as one
//    keystroke in the palette does (goal: < 1 ms for all 400).
//  - SettingsSearch: one frame's matching of every searchable text of the
//    Preferences window, about 120 labels, check boxes and options (goal:
//    < 100 µs a frame).
//   build/<dir>/bench/bench_prefs

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

#include "quarn_desktop/palette/palette.hpp"
#include "quarn_desktop/prefs_window/search.hpp"
#include "quarn_engine/commands.hpp"

namespace {

namespace palette = quarn_desktop::palette;
namespace search = quarn_desktop::prefs_window::search;

// The table's labels, repeated with a suffix up to 400.
std::vector<std::string> command_labels() {
  std::vector<std::string> out;
  // Round 0 takes the labels as they stand and later rounds append their number. With a table of
  // 150 labels, rounds 0 and 1 give 300 and round 2 adds the first 100 with " 2". The table must
  // hold at least one label, or this loop would never end.
  for (std::size_t round = 0; out.size() < 400; ++round)
    for (const auto& spec : quarn_engine::commands::COMMANDS) {
      // This leaves only the inner loop; the outer condition then sees 400 and stops as well.
      if (out.size() == 400) break;
      out.push_back(std::string(spec.label) + (round ? " " + std::to_string(round) : ""));
    }
  return out;
}

void PaletteScore(benchmark::State& state, const char* query) {
  const std::vector<std::string> labels = command_labels();
  // The query is folded once, before timing starts, so the loop measures scoring alone.
  const std::string folded = palette::fold_query(query);
  for (auto _ : state)
    for (const auto& label : labels) benchmark::DoNotOptimize(palette::score(label, folded, false));
  // One iteration scores the whole list, so the reported time is the one to hold against the goal,
  // while the item rate counts single labels.
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations() * labels.size()));
}
BENCHMARK_CAPTURE(PaletteScore, substring, "rotate")->Unit(benchmark::kMicrosecond);
// The letters of "opn" occur in order but not side by side in a word such as "open", so a plain
// substring test would not find them there.
BENCHMARK_CAPTURE(PaletteScore, scattered, "opn")->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(PaletteScore, no_match, "zqxw")->Unit(benchmark::kMicrosecond);

// The last entry is in Russian so that the Cyrillic query has a text to match.
const char* const kTexts[] = {
    "General & Interface", "Interface language", "Interface size",
    "Auto follows the system's text size. Pages always render at the display's full resolution.",
    "Tools panel side", "Navigation rail side", "Animation effects", "Use system setting", "On", "Off",
    "Reopen the files that were open when QUARN last closed",
    "Restore the last view (page, zoom and page display) when a document is opened again",
    "Reload documents when their files change on disk", "Check for updates when QUARN starts",
    "Show a notice when a document is secured", "Recent files to keep",
    "Lowering this forgets the oldest files. At 0 there is no list.", "Appearance", "Show Page Edge Shadows",
    "Light theme", "Dark theme", "Highlight fields", "Reading colours", "Black on white", "White on black",
    "Yellow on black", "Green on black", "Colours are remapped while rendering; the document itself never changes.",
    "Only change the colour of black text or line art", "Change the colour of line art as well as text",
    "Documents and view", "Default workspace mode", "All tools", "Read", "Edit", "Convert", "E-Sign",
    "Used when opening PDFs. An explicit launch or control mode takes precedence for the session.",
    "Default page display", "Single page", "Two-page view", "Continuous scrolling", "Show gaps between pages",
    "Hide gaps to join page edges. Margins inside the PDF remain unchanged.", "Default zoom", "Fit to width",
    "Zoom to page level", "Custom", "Always use my default zoom and page layout", "Units", "in", "mm", "cm", "pt",
    "Scroll speed (mouse wheel and arrow keys)", "Slow", "Normal", "Fast", "Invert middle-button drag",
    "Comment", "Name on new comments", "Hide hover previews for highlights without comment text", "Fill & Sign",
    "Flatten Fill & Sign when saving", "Date format", "Fill & Sign dates", "Pattern", "Language", "JavaScript",
    "Enable JavaScript", "Editing", "OCR before editing", "OCR language", "Diagnostics", "Write a diagnostic log",
    "Сценарии выполняются в изолированной среде без доступа к файлам и сети.",
};

void SettingsSearch(benchmark::State& state, const char* query) {
  // Two passes of the list: about as many texts as the window draws.
  std::vector<std::string> texts;
  // The strings are built before the timed loop, so their allocation is not measured. The 76
  // entries taken twice make 152 texts, the number the counter reports.
  for (int pass = 0; pass < 2; ++pass)
    for (const char* t : kTexts) texts.emplace_back(t);
  for (auto _ : state) {
    std::size_t matches = 0;
    // Unlike the palette case, the query is passed as typed for each text, so whatever preparation
    // the search gives it is part of the measured time. Summing the range counts makes the result
    // depend on every text.
    for (const auto& text : texts) matches += search::find_match_ranges(text, query).size();
    benchmark::DoNotOptimize(matches);
  }
  state.counters["texts"] = static_cast<double>(texts.size());
}
// "theme" stands in two entries of the list, so nearly all of the texts are scanned without a
// match.
BENCHMARK_CAPTURE(SettingsSearch, theme, "theme")->Unit(benchmark::kMicrosecond);
// A single common letter gives many ranges per text, which weighs on the building of the results
// more than on the scan.
BENCHMARK_CAPTURE(SettingsSearch, one_letter, "e")->Unit(benchmark::kMicrosecond);
// The query is in capitals while the text has the word in small letters, so it can match only if
// case is folded beyond ASCII.
BENCHMARK_CAPTURE(SettingsSearch, cyrillic, "СРЕДЕ")->Unit(benchmark::kMicrosecond);

}  // namespace
