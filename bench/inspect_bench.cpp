// The summary of a large generated document: 2,000 pages carrying 10,000
// annotations (comments with replies, highlights, links), with bookmarks and
// page labels. The same file is timed through `qpdf --json`, which reads the
// same structure, for comparison.

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "quarn_render/inspect/core.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

// Each tenth page gets a bookmark, so 2,000 pages give 200 of them.
constexpr int kPages = 2000;
constexpr int kPerPage = 5;

std::string ref(std::uint32_t n) { return std::to_string(n) + " 0 R"; }

// Built on the first call and kept for the whole run, so both benches read the same bytes and
// later calls cost nothing.
const std::shared_ptr<const quarn_cos::Contents>& document() {
  static const auto bytes = [] {
    quarn_testkit::PdfBuilder b;
    // Numbers for the tree, pages and bookmarks are reserved before any body is written, because
    // they refer to each other in both directions: a page names its parent, and a link names a
    // page that comes later.
    const std::uint32_t tree = b.reserve();
    std::vector<std::uint32_t> pages;
    for (int p = 0; p < kPages; ++p) pages.push_back(b.reserve());
    std::vector<std::uint32_t> items;
    for (int p = 0; p < kPages; p += 10) items.push_back(b.reserve());
    for (int p = 0; p < kPages; ++p) {
      // The note's number is kept because the reply below names it through /IRT, which is what
      // makes the two a thread.
      const std::uint32_t note = b.add("<< /Subtype /Text /Rect [10 700 30 720] /T (Reviewer) /NM (n" +
                                       std::to_string(p) + ") /Contents (Please check this paragraph.) /M "
                                       "(D:20240102030405Z) /C [1 1 0] >>");
      std::string annots = ref(note) + " ";
      annots += ref(b.add("<< /Subtype /Text /Rect [10 680 30 700] /T (Author) /IRT " + ref(note) +
                          " /Contents (Done.) >>")) + " ";
      annots += ref(b.add("<< /Subtype /Highlight /Rect [72 600 300 612] /QuadPoints [72 612 300 612 72 600 300 "
                          "600] /C [1 1 0] >>")) + " ";
      // The modulo wraps the last page's link to the first: for p = 1999 the target is pages[0],
      // so no index runs past the end.
      annots += ref(b.add("<< /Subtype /Link /Rect [72 500 200 512] /Dest [" + ref(pages[(p + 1) % kPages]) +
                          " /XYZ 0 792 0] >>")) + " ";
      annots += ref(b.add("<< /Subtype /Link /Rect [72 480 200 492] /A << /S /URI /URI (https://example.org/" +
                          std::to_string(p) + ") >> >>"));
      const std::uint32_t content = b.add_stream("", "BT /F1 12 Tf 72 720 Td (Page " + std::to_string(p + 1) + ") Tj ET");
      b.set(pages[p], "<< /Type /Page /Parent " + ref(tree) + " /MediaBox [0 0 612 792] /Contents " + ref(content) +
                          " /Annots [" + annots + "] >>");
    }
    const std::uint32_t font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica >>");
    std::string kids;
    for (auto p : pages) kids += ref(p) + " ";
    // The font sits on the tree's root, and the pages inherit it instead of carrying /Resources of
    // their own.
    b.set(tree, "<< /Type /Pages /Count " + std::to_string(kPages) + " /Kids [" + kids +
                    "] /Resources << /Font << /F1 " + ref(font) + " >> >> >>");
    const std::uint32_t outlines = b.reserve();
    // Bookmark i opens page index i * 10, so the last, 199, opens 1990. That one gets no /Next,
    // which ends the chain.
    for (std::size_t i = 0; i < items.size(); ++i)
      b.set(items[i], "<< /Title (Section " + std::to_string(i + 1) + ") /Parent " + ref(outlines) + " /Dest [" +
                          ref(pages[i * 10]) + " /Fit]" + (i + 1 < items.size() ? " /Next " + ref(items[i + 1]) : "") +
                          " >>");
    b.set(outlines, "<< /Type /Outlines /First " + ref(items.front()) + " /Last " + ref(items.back()) + " >>");
    // Page indexes 0 to 9 are labelled i to x; from index 10 the labels are decimal and start
    // again at 1.
    b.set_root(b.add("<< /Type /Catalog /Pages " + ref(tree) + " /Outlines " + ref(outlines) +
                     " /PageLabels << /Nums [0 << /S /r >> 10 << /S /D >>] >> >>"));
    return std::make_shared<const quarn_cos::Contents>(b.build());
  }();
  return bytes;
}

void BM_InspectSummary(benchmark::State& state) {
  // Fetched before the loop, so generating the file is not timed.
  const auto& bytes = document();
  std::size_t annotations = 0;
  for (auto _ : state) {
    auto info = quarn_render::inspect::core::inspect(bytes);
    if (!info) {
      state.SkipWithError(info.error().message().c_str());
      return;
    }
    // Links come in a list of their own, so the counter adds both sizes.
    annotations = info->annotations.size() + info->links.size();
    benchmark::DoNotOptimize(info);
  }
  state.counters["annotations"] = static_cast<double>(annotations);
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * bytes->size()));
}
BENCHMARK(BM_InspectSummary)->Unit(benchmark::kMillisecond);

void BM_QpdfJson(benchmark::State& state) {
  const auto path = std::filesystem::temp_directory_path() / "quarn_inspect_bench.pdf";
  {
    // The inner block closes the stream, so the file is complete on disk before qpdf reads it.
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(document()->data()), static_cast<std::streamsize>(document()->size()));
  }
  const std::string command = "qpdf --json '" + path.string() + "' >/dev/null 2>&1";
  if (std::system("qpdf --version >/dev/null 2>&1") != 0) {
    state.SkipWithError("qpdf is not installed");
    return;
  }
  for (auto _ : state) {
    // Each round starts a shell and qpdf and reads the file from disk, while BM_InspectSummary
    // works on bytes already in memory.
    const int rc = std::system(command.c_str());
    benchmark::DoNotOptimize(rc);
  }
  std::filesystem::remove(path);
}
BENCHMARK(BM_QpdfJson)->Unit(benchmark::kMillisecond);

}  // namespace
