// Page marks on a generated 1,000-page file (forty lines of text a page,
// compressed, every other page opening with a white backdrop fill):
//  - a text watermark on every page and, separately, a colour background on
//    every page, each followed by a full write; next to
//    `qpdf --overlay STAMP.pdf --` and `qpdf --underlay` of the same file
//    with a one-page stamp repeated on every page (a child process, so its
//    time includes process start and the file's read and write; goal: ours
//    at most 3x);
//  - page_backdrops over every page of that file and of GeoTopo (goal:
//    under 0.5 ms a page; the `per_page` counter).
//   build/<dir>/bench/bench_marks

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/writer.hpp"
#include "quarn_edit/apply.hpp"
#include "quarn_edit/backdrop.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using quarn_cos::document::Document;
namespace apply = quarn_edit::apply;
namespace marks = quarn_edit::marks;

constexpr std::size_t kPages = 1000;

std::shared_ptr<const quarn_cos::Contents> buffer(const quarn_testkit::Bytes& bytes) {
  return std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
}

std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quarn-bench-" + std::to_string(::getpid()) + "-" + name);
}

void write_file(const std::filesystem::path& path, const quarn_testkit::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The long file: each page names the one shared resource dictionary.
const quarn_testkit::Bytes& thousand_pages() {
  static const quarn_testkit::Bytes bytes = [] {
    quarn_testkit::PdfBuilder b;
    const auto font = b.add("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>");
    const auto resources = b.add("<< /Font << /F1 " + std::to_string(font) + " 0 R >> >>");
    const auto tree = b.reserve();
    std::string kids;
    for (std::size_t p = 0; p < kPages; ++p) {
      std::string content = p % 2 == 0 ? "1 1 1 rg 0 0 612 792 re f\n" : "";
      content += "0 g BT /F1 11 Tf 13 TL 72 740 Td\n";
      for (int line = 0; line < 40; ++line)
        content += "(Page " + std::to_string(p + 1) + ", line " + std::to_string(line + 1) +
                   ": the quick brown fox jumps over the lazy dog.) Tj T*\n";
      content += "ET\n";
      const auto stream = b.add_flate_stream("", content);
      const auto page = b.add("<< /Type /Page /Parent " + std::to_string(tree) +
                              " 0 R /MediaBox [0 0 612 792] /Resources " + std::to_string(resources) +
                              " 0 R /Contents " + std::to_string(stream) + " 0 R >>");
      kids += std::to_string(page) + " 0 R ";
    }
    b.set(tree, "<< /Type /Pages /Kids [" + kids + "] /Count " + std::to_string(kPages) + " >>");
    b.set_root(b.add("<< /Type /Catalog /Pages " + std::to_string(tree) + " 0 R >>"));
    return b.build();
  }();
  return bytes;
}

// One-page stamps for the public tool, drawing what our marks draw.
quarn_testkit::Bytes watermark_stamp() {
  quarn_testkit::PdfBuilder b;
  b.add_font("F1");
  b.add_resources_entry("/ExtGState << /G << /ca 0.5 /CA 0.5 >> >>");
  b.add_page(
      "q /G gs 0.707 0.707 -0.707 0.707 306 396 cm BT /F1 68.237 Tf 0.6 0.6 0.6 rg "
      "1 0 0 1 -250.226 -23.883 Tm (CONFIDENTIAL) Tj ET Q");
  return b.build();
}

quarn_testkit::Bytes background_stamp() {
  quarn_testkit::PdfBuilder b;
  b.add_page("0.95 0.95 0.8 rg 0 0 612 792 re f");
  return b.build();
}

std::vector<std::size_t> every_page(std::size_t n) {
  std::vector<std::size_t> out(n);
  for (std::size_t i = 0; i < n; ++i) out[i] = i;
  return out;
}

// Open, mark every page, write the whole file: what a save after the marks
// dialog does.
template <class Mark>
void mark_and_write(benchmark::State& state, Mark&& mark) {
  const auto bytes = buffer(thousand_pages());
  const auto pages = every_page(kPages);
  std::size_t size = 0;
  for (auto _ : state) {
    auto doc = Document::open(bytes);
    if (!doc) return state.SkipWithError(doc.error().message().c_str());
    if (auto marked = mark(*doc, pages); !marked) return state.SkipWithError(marked.error().message().c_str());
    auto written = quarn_cos::writer::write_full(*doc, {.id_seed = quarn_cos::writer::kDefaultIdSeed});
    if (!written) return state.SkipWithError(written.error().message().c_str());
    size = written->size();
    benchmark::DoNotOptimize(size);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_WatermarkThousandPagesAndWrite(benchmark::State& state) {
  marks::Watermark w;
  w.text = "CONFIDENTIAL";
  mark_and_write(state, [&](Document& doc, const std::vector<std::size_t>& pages) {
    return apply::add_watermark(doc, pages, w, false);
  });
}

// 1: the page's own white backdrop is switched off first (the default), 0:
// the background is only placed beneath, which shows what the switching
// costs.
void BM_BackgroundThousandPagesAndWrite(benchmark::State& state) {
  marks::Background bg;
  bg.color = {0.95, 0.95, 0.8};
  bg.replace_backdrop = state.range(0) != 0;
  mark_and_write(state, [&](Document& doc, const std::vector<std::size_t>& pages) {
    return apply::add_background(doc, pages, bg, false);
  });
}

// `qpdf IN --overlay|--underlay STAMP --repeat=1 -- OUT`
void qpdf_stamp(benchmark::State& state, const char* option, const quarn_testkit::Bytes& stamp_bytes) {
  const auto in = scratch("pages.pdf"), stamp_file = scratch("stamp.pdf"), out = scratch("stamped.pdf");
  write_file(in, thousand_pages());
  write_file(stamp_file, stamp_bytes);
  const std::string command = "qpdf '" + in.string() + "' " + option + " '" + stamp_file.string() +
                              "' --repeat=1 -- '" + out.string() + "' 2>/dev/null";
  for (auto _ : state) {
    const int rc = std::system(command.c_str());
    if (!WIFEXITED(rc) || (WEXITSTATUS(rc) != 0 && WEXITSTATUS(rc) != 3)) {
      state.SkipWithError("qpdf failed");
      break;
    }
  }
  if (std::filesystem::exists(out)) state.counters["bytes"] = static_cast<double>(std::filesystem::file_size(out));
  std::filesystem::remove(in);
  std::filesystem::remove(stamp_file);
  std::filesystem::remove(out);
}

void BM_QpdfOverlayThousandPages(benchmark::State& state) { qpdf_stamp(state, "--overlay", watermark_stamp()); }
void BM_QpdfUnderlayThousandPages(benchmark::State& state) { qpdf_stamp(state, "--underlay", background_stamp()); }

// A freshly opened document each round, so every page's content is read
// and decoded as the marks dialog's first look at a file does.
void backdrops(benchmark::State& state, const quarn_testkit::Bytes& file) {
  const auto bytes = buffer(file);
  auto probe = Document::open(bytes);
  if (!probe) return state.SkipWithError(probe.error().message().c_str());
  const auto pages = every_page(quarn_model::pages(*probe).size());
  std::size_t white = 0;
  for (auto _ : state) {
    state.PauseTiming();
    auto doc = Document::open(bytes);
    state.ResumeTiming();
    const auto codes = quarn_edit::backdrop::page_backdrops(*doc, pages);
    white = 0;
    for (auto c : codes) white += c == quarn_edit::backdrop::kWhiteFill;
    benchmark::DoNotOptimize(white);
  }
  state.counters["pages"] = static_cast<double>(pages.size());
  state.counters["white"] = static_cast<double>(white);
  state.counters["per_page"] = benchmark::Counter(static_cast<double>(pages.size()),
                                                  benchmark::Counter::kIsIterationInvariantRate |
                                                      benchmark::Counter::kInvert);
}

void BM_PageBackdropsThousandPages(benchmark::State& state) { backdrops(state, thousand_pages()); }

// A real file of many pages of text. (The largest corpus file is a damaged
// one whose time goes into repair, not into this check.)
void BM_PageBackdropsGeoTopo(benchmark::State& state) {
  const auto path = quarn_testkit::corpus_dir() / "009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
  if (!std::filesystem::exists(path)) return state.SkipWithError("corpus not present");
  backdrops(state, quarn_testkit::read_file(path));
}

}  // namespace

BENCHMARK(BM_WatermarkThousandPagesAndWrite)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfOverlayThousandPages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_BackgroundThousandPagesAndWrite)->Arg(1)->Arg(0)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfUnderlayThousandPages)->Unit(benchmark::kMillisecond)->Iterations(5);
BENCHMARK(BM_PageBackdropsThousandPages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PageBackdropsGeoTopo)->Unit(benchmark::kMillisecond);
