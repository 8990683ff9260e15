// Annotation appearances:
//  - a display copy of 100 pages holding 1,000 comments without an
//    appearance (squares, highlights, ink, notes, lines in turn): generating
//    and installing every one (goal: well under 100 ms), cold and with the
//    cache warm;
//  - moving one comment on a page with 10,000 of them, which regenerates
//    its appearance and rewrites the page's list (goal: under 10 ms).
//   build/<dir>/bench/bench_annot

#include <benchmark/benchmark.h>

#include <memory>
#include <string>

#include "quarn_annot/annot.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using quarn_cos::document::Document;

Document open(const quarn_testkit::Bytes& bytes) {
  auto doc = Document::open(std::make_shared<const quarn_cos::Buffer>(bytes.begin(), bytes.end()));
  if (!doc) std::abort();
  return std::move(*doc);
}

std::string comment(int i) {
  const int x = 50 + (i * 37) % 400, y = 50 + (i * 53) % 600;
  const std::string rect = "/Rect [" + std::to_string(x) + " " + std::to_string(y) + " " +
                           std::to_string(x + 60) + " " + std::to_string(y + 30) + "]";
  const std::string quad = std::to_string(x) + " " + std::to_string(y + 30) + " " + std::to_string(x + 60) +
                           " " + std::to_string(y + 30) + " " + std::to_string(x) + " " + std::to_string(y) +
                           " " + std::to_string(x + 60) + " " + std::to_string(y);
  switch (i % 5) {
    case 0:
      return "<< /Type /Annot /Subtype /Square " + rect + " /C [1 0 0] /IC [1 1 0] >>";
    case 1:
      return "<< /Type /Annot /Subtype /Highlight " + rect + " /C [1 1 0] /QuadPoints [" + quad + "] >>";
    case 2:
      return "<< /Type /Annot /Subtype /Ink " + rect + " /C [0 0 1] /InkList [[" + quad + " " + quad +
             "]] >>";
    case 3:
      return "<< /Type /Annot /Subtype /Text " + rect + " /Name /Comment >>";
    default:
      return "<< /Type /Annot /Subtype /Line " + rect + " /C [0 0 0] /L [" + std::to_string(x) + " " +
             std::to_string(y) + " " + std::to_string(x + 60) + " " + std::to_string(y + 30) + "] >>";
  }
}

quarn_testkit::Bytes pages_with_comments(int pages, int per_page) {
  quarn_testkit::PdfBuilder b;
  int n = 0;
  for (int p = 0; p < pages; ++p) {
    std::string list;
    for (int i = 0; i < per_page; ++i) list += std::to_string(b.add(comment(n++))) + " 0 R ";
    b.add_page("", 612, 792, "/Annots [" + list + "]");
  }
  return b.build();
}

void BM_DisplayCopyOf1000MissingAppearances(benchmark::State& state) {
  const Document doc = open(pages_with_comments(100, 10));
  const bool warm = state.range(0) != 0;
  quarn_annot::draw::AppearanceCache cache;
  if (warm) (void)quarn_annot::draw::with_missing_appearances_cached(doc, cache);
  for (auto _ : state) {
    if (!warm) cache.clear();
    auto copy = quarn_annot::draw::with_missing_appearances_cached(doc, cache);
    if (!copy) state.SkipWithError("no display copy was made");
    benchmark::DoNotOptimize(copy);
  }
}
BENCHMARK(BM_DisplayCopyOf1000MissingAppearances)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

void BM_MoveOneOf10000Comments(benchmark::State& state) {
  const Document base = open(pages_with_comments(1, 10000));
  const quarn_annot::types::Meta meta{"", "D:20261219000000Z"};
  for (auto _ : state) {
    state.PauseTiming();
    Document doc = base.clone();
    state.ResumeTiming();
    auto moved = quarn_annot::modify::move_annotation(doc, 0, 5000, 10, -5, meta);
    if (!moved) state.SkipWithError(moved.error().message().c_str());
  }
}
BENCHMARK(BM_MoveOneOf10000Comments)->Unit(benchmark::kMillisecond);

}  // namespace
