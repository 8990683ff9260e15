// Whole-document passes against the number of pages: the summary `info`
// prints (no font report, the first page's box only) and the page count
// `text` starts from, over generated documents of 1,000 to 16,000 pages in
// one flat page tree, each page with a link to the next. Both should grow
// linearly; the fitted complexity is printed at the end.

#include <benchmark/benchmark.h>

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "quarn_render/inspect/core.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

const std::shared_ptr<const quarn_cos::Contents>& document(int count) {
  static std::map<int, std::shared_ptr<const quarn_cos::Contents>> made;
  auto& bytes = made[count];
  if (bytes) return bytes;
  quarn_testkit::PdfBuilder b;
  const std::uint32_t tree = b.reserve();
  std::vector<std::uint32_t> pages;
  for (int p = 0; p < count; ++p) pages.push_back(b.reserve());
  const std::uint32_t font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
  std::string kids;
  for (int p = 0; p < count; ++p) {
    const std::uint32_t content =
        b.add_stream("", "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET");
    const std::uint32_t link = b.add("<< /Subtype /Link /Rect [72 500 200 512] /Dest [" +
                                     ref(pages[(p + 1) % count]) + " /Fit] >>");
    b.set(pages[p], "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Contents " + ref(content) +
                        " /Annots [" + ref(link) + "] >>");
    kids += ref(pages[p]) + " ";
  }
  b.set(tree, "<< /Type /Pages /Count " + std::to_string(count) + " /Kids [" + kids + "] /Resources << /Font << /F1 " +
                  ref(font) + " >> >> >>");
  b.set_root(b.add("<< /Type /Catalog /Pages " + ref(tree) + " >>"));
  bytes = std::make_shared<const quarn_cos::Contents>(b.build());
  return bytes;
}

void BM_InfoSummary(benchmark::State& state) {
  const auto& bytes = document(static_cast<int>(state.range(0)));
  quarn_render::inspect::core::Scope scope;
  scope.page_geometry = false;
  scope.fonts = false;
  for (auto _ : state) {
    auto inspected = quarn_render::inspect::core::inspect_scoped(bytes, scope);
    if (!inspected) {
      state.SkipWithError(inspected.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(inspected);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_InfoSummary)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

void BM_PageCount(benchmark::State& state) {
  const auto& bytes = document(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    auto count = quarn_render::inspect::core::page_count(bytes);
    if (!count) {
      state.SkipWithError(count.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(count);
  }
  state.SetComplexityN(state.range(0));
}
BENCHMARK(BM_PageCount)->Arg(1000)->Arg(4000)->Arg(16000)->Unit(benchmark::kMillisecond)->Complexity();

}  // namespace
