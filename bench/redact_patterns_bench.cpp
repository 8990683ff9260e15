#include <benchmark/benchmark.h>

#include <string>

#include "quarn_redact/patterns.hpp"

namespace patterns = quarn_redact::patterns;

namespace {

constexpr std::size_t kChars = std::size_t{1} << 20;

std::u32string repeat_to_size(std::u32string_view unit) {
  std::u32string text;
  text.reserve(kChars + unit.size());
  while (text.size() < kChars) text += unit;
  text.resize(kChars);
  return text;
}

// Page text as the find-and-redact dialog sees it: prose in several scripts
// with the personal data every pattern looks for.
const std::u32string& prose() {
  static const std::u32string text = repeat_to_size(
      U"Contact Seán O'Brien at sean.obrien@example.ie or Tel: 030/1234567, (555) 123-4567 and "
      U"+1 555 123 4567. Card 4111 1111 1111 1111, SSN 123-45-6789, born 12 March 1980 (3. März 1980, "
      U"March 12, 1980, 12.03.1980). IBAN DE89 3704 0044 0532 0130 00. Straße in München, Ünïcödé, "
      U"東京都の住所, Ελληνικά κείμενα, 1234 5678 9012 and 2024/3/1 are figures in the report. ");
  return text;
}

// Digits and separators everywhere: every position starts a candidate, so
// any matcher that rescans what lies behind or ahead shows here.
const std::u32string& figures() {
  static const std::u32string text = repeat_to_size(U"0 1-2.3(4)5/6 7 8 9 0123 4567 89-01 ");
  return text;
}

void run(benchmark::State& state, const std::u32string& text) {
  for (auto _ : state) {
    std::size_t found = 0;
    for (patterns::Pattern pattern : patterns::kPatterns) found += patterns::find(pattern, text).size();
    benchmark::DoNotOptimize(found);
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations()) *
                          static_cast<std::int64_t>(text.size() * sizeof(char32_t)));
}

}  // namespace

// The find-and-redact dialog runs every pattern over a page's text at once;
// a megabyte of text should take well under 50 ms for all six.
static void BM_AllPatternsProse(benchmark::State& state) {
  run(state, prose());
}
BENCHMARK(BM_AllPatternsProse)->Unit(benchmark::kMillisecond);

static void BM_AllPatternsFigures(benchmark::State& state) {
  run(state, figures());
}
BENCHMARK(BM_AllPatternsFigures)->Unit(benchmark::kMillisecond);

// One pattern at a time, to see which matcher a slow run comes from.
static void BM_OnePatternProse(benchmark::State& state) {
  const auto pattern = patterns::kPatterns[static_cast<std::size_t>(state.range(0))];
  state.SetLabel(std::string(patterns::id(pattern)));
  for (auto _ : state) benchmark::DoNotOptimize(patterns::find(pattern, prose()).size());
}
BENCHMARK(BM_OnePatternProse)->DenseRange(0, 5)->Unit(benchmark::kMillisecond);
