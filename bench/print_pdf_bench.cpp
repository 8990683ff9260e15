// Sheets10000: a generated 10,000-page file (the one bench/print_speed.sh
// gives qpdf --check) read from its bytes, laid out one page a sheet at
// actual size and written as the print-ready PDF, without the session's
// opening checks that doc_print adds. bench/print_speed.sh sets it beside
// `qpdf --check` of that file (goal: within its time).
//   build/<dir>/bench/bench_print_pdf

#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "quarn_cos/document.hpp"
#include "quarn_print/imposition.hpp"
#include "quarn_print/settings.hpp"

namespace {

using Clock = std::chrono::steady_clock;

// Every page draws the one shared content stream with the one font.
std::vector<std::uint8_t> many_pages(int n) {
  const std::string content = "BT /F1 24 Tf 72 700 Td (Page) Tj ET";
  std::map<int, std::string> objects{
      {1, "<< /Type /Catalog /Pages 2 0 R >>"},
      {3, fmt::format("<< /Length {} >>\nstream\n{}\nendstream", content.size(), content)},
      {4, "<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>"}};
  std::string kids;
  for (int i = 0; i < n; ++i) {
    if (i > 0) kids += ' ';
    kids += fmt::format("{} 0 R", 5 + i);
    objects[5 + i] =
        "<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Contents 3 0 R /Resources << /Font << /F1 4 0 R >> >> >>";
  }
  objects[2] = fmt::format("<< /Type /Pages /Count {} /Kids [{}] >>", n, kids);
  std::string out = "%PDF-1.7\n";
  std::map<int, std::size_t> offsets;
  for (const auto& [num, body] : objects) {
    offsets[num] = out.size();
    out += fmt::format("{} 0 obj\n{}\nendobj\n", num, body);
  }
  const std::size_t xref = out.size();
  const int size = objects.rbegin()->first + 1;
  out += fmt::format("xref\n0 {}\n0000000000 65535 f \n", size);
  for (int num = 1; num < size; ++num) out += fmt::format("{:010} 00000 n \n", offsets[num]);
  out += fmt::format("trailer\n<< /Size {} /Root 1 0 R >>\nstartxref\n{}\n%%EOF\n", size, xref);
  return {out.begin(), out.end()};
}

void Sheets10000(benchmark::State& state) {
  constexpr int kPages = 10000;
  const auto bytes = std::make_shared<const quarn_cos::Contents>(many_pages(kPages));
  quarn_print::settings::Settings settings;
  for (std::uint64_t p = 0; p < kPages; ++p) settings.pages.push_back(p);
  settings.layout = quarn_print::settings::Layout{quarn_print::settings::Size{quarn_print::settings::SizeMode::actual()}};
  std::vector<double> runs;
  for (auto _ : state) {
    const auto start = Clock::now();
    auto document = quarn_cos::document::Document::open_as(bytes, quarn_cos::document::kStreamLimit);
    if (!document) {
      state.SkipWithError(document.error().message().c_str());
      return;
    }
    auto printed = quarn_print::imposition::impose(*document, settings);
    const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
    if (!printed) {
      state.SkipWithError(printed.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(printed->data());
    state.SetIterationTime(ms / 1000.0);
    runs.push_back(ms);
  }
  std::sort(runs.begin(), runs.end());
  state.counters["median_ms"] = runs[runs.size() / 2];
}
BENCHMARK(Sheets10000)->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);

}  // namespace
