// Editing pictures and comments against the public tools that do the same
// reading or rewriting:
//  - listing the pictures of a page with 10,000 image draws and of every
//    corpus file, next to `pdfimages -list` (a child process: its time
//    includes process start);
//  - flattening 2,000 annotations with appearances on one page, next to
//    `qpdf --flatten-annotations=all` (which also writes the file);
//  - a transform, a crop and a stacking change of one picture on a page of
//    100,000 operators: each is a splice, so it should stay linear and take
//    tens of milliseconds;
//  - the copy-and-write behind a preview of a GeoTopo page (goal: under
//    100 ms).
//   build/<dir>/bench/bench_edit

#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/flatten.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/images/change.hpp"
#include "quarn_edit/stacking.hpp"
#include "quarn_engine/session.hpp"
#include "quarn_testkit/corpus.hpp"
#include "quarn_testkit/pdf_builder.hpp"

namespace {

using quarn_cos::document::Document;
namespace images = quarn_edit::images;

// Measures in-process document operations on PDFs generated in memory, and gives the command-line
// tools the same bytes through a temporary file. The generators keep their result in a
// function-local static, so a page is built on first use; benchmarks fetch it before their loop,
// which leaves the building out of the timing. Benchmarks that modify a generated page open it
// once and clone it inside the loop, so every pass starts from the unchanged page and the clone
// counts towards the time. The corpus benchmarks load their files before timing and tolerate
// single files or pages that fail.
std::shared_ptr<const quarn_cos::Contents> buffer(const quarn_testkit::Bytes& bytes) {
  return std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end());
}

// The process id keeps two runs at the same time from overwriting each other's files: process 4321
// and "images.pdf" give quarn-bench-4321-images.pdf. Nothing is created here, and the caller
// removes what it writes.
std::filesystem::path scratch(const std::string& name) {
  return std::filesystem::temp_directory_path() / ("quarn-bench-" + std::to_string(::getpid()) + "-" + name);
}

// The stream is a temporary, so it is flushed and closed when the statement ends, before a tool
// reads the file.
void write_file(const std::filesystem::path& path, const quarn_testkit::Bytes& bytes) {
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// Blocks until the child ends. WIFEXITED comes first because the exit status has a meaning only
// after a normal exit; a child killed by a signal gives false. Status 3 passes because qpdf uses
// it for success with warnings.
bool run(const std::string& command) {
  int rc = std::system(command.c_str());
  return WIFEXITED(rc) && (WEXITSTATUS(rc) == 0 || WEXITSTATUS(rc) == 3);
}

// Returns the object number that callers put into a "N 0 R" reference. The data is unfiltered, so
// its length must match the dictionary: three 8-bit components a pixel, which makes 48 bytes for a
// 4 x 4 picture.
std::uint32_t add_image(quarn_testkit::PdfBuilder& b, int width, int height) {
  return b.add_stream("/Type /XObject /Subtype /Image /Width " + std::to_string(width) + " /Height " +
                          std::to_string(height) + " /ColorSpace /DeviceRGB /BitsPerComponent 8",
                      std::string(static_cast<std::size_t>(width * height * 3), '\x80'));
}

// One page drawing one small picture 10,000 times in a 100 x 100 grid.
const quarn_testkit::Bytes& ten_thousand_images() {
  static const quarn_testkit::Bytes bytes = [] {
    quarn_testkit::PdfBuilder b;
    auto im = add_image(b, 4, 4);
    // The name must be the one the content passes to Do, or the draws would refer to no picture.
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
    std::string content;
    // Each draw sits in its own q/Q pair, since cm multiplies into the current matrix and the
    // offsets would otherwise add up. Cells are 6 x 7 units, so the last one starts at (594, 693)
    // and the grid ends at (600, 700).
    for (int y = 0; y < 100; ++y)
      for (int x = 0; x < 100; ++x)
        content += "q 6 0 0 7 " + std::to_string(6 * x) + " " + std::to_string(7 * y) + " cm /Im1 Do Q\n";
    b.add_page(content);
    return b.build();
  }();
  return bytes;
}

// 100,000 operators of line art with one picture in the middle.
const quarn_testkit::Bytes& long_page() {
  static const quarn_testkit::Bytes bytes = [] {
    quarn_testkit::PdfBuilder b;
    auto im = add_image(b, 8, 8);
    b.add_resources_entry("/XObject << /Im1 " + std::to_string(im) + " 0 R >>");
    std::string content;
    auto lines = [&](int n) {
      for (int i = 0; i < n; ++i) {
        // x runs from 0 to 599, then y rises by one: i = 1234 gives (34, 2).
        const int x = i % 600, y = (i / 600) % 780;
        content += std::to_string(x) + " " + std::to_string(y) + " m " + std::to_string(x + 3) + " " +
                   std::to_string(y + 2) + " l S\n";
      }
    };
    // A stroke is three operators (m, l, S), so each half holds 49,995. With the four of the
    // picture the page has 99,994, and a change to the picture has to get past half the content
    // first.
    lines(16665);
    content += "q 100 0 0 80 200 300 cm /Im1 Do Q\n";
    lines(16665);
    b.add_page(content);
    return b.build();
  }();
  return bytes;
}

// One page with 2,000 square annotations, each with its own appearance.
const quarn_testkit::Bytes& annotated_page() {
  static const quarn_testkit::Bytes bytes = [] {
    quarn_testkit::PdfBuilder b;
    std::string annots;
    for (int i = 0; i < 2000; ++i) {
      // 40 columns by 50 rows at a step of 15. The last square starts at (585, 735) and ends at
      // (597, 747), still inside the 612 x 792 page.
      const int x = (i % 40) * 15, y = (i / 40) * 15;
      // The streams are identical but are added as separate objects, so no two annotations share
      // an appearance. The box is as large as the Rect, 12 x 12, so drawing it needs no scaling.
      auto ap = b.add_stream("/Type /XObject /Subtype /Form /BBox [0 0 12 12]", "1 0 0 RG 1 1 10 10 re S");
      auto annot = b.add("<< /Type /Annot /Subtype /Square /Rect [" + std::to_string(x) + " " +
                         std::to_string(y) + " " + std::to_string(x + 12) + " " + std::to_string(y + 12) +
                         "] /C [1 0 0] /F 4 /AP << /N " + std::to_string(ap) + " 0 R >> >>");
      annots += std::to_string(annot) + " 0 R ";
    }
    b.add_page("0 0 1 rg 10 10 100 100 re f", 612, 792, "/Annots [" + annots + "]");
    return b.build();
  }();
  return bytes;
}

void BM_ReadingImagesTenThousand(benchmark::State& state) {
  // Opened once outside the loop, so opening is not timed here, whereas pdfimages opens its file
  // again on every run.
  auto doc = Document::open(buffer(ten_thousand_images()));
  if (!doc) {
    state.SkipWithError(doc.error().message().c_str());
    return;
  }
  std::size_t found = 0;
  for (auto _ : state) {
    auto list = images::reading_images(*doc, 0);
    if (!list) {
      state.SkipWithError(list.error().message().c_str());
      return;
    }
    found = list->size();
    benchmark::DoNotOptimize(list);
  }
  state.counters["images"] = static_cast<double>(found);
}

void BM_PdfimagesListTenThousand(benchmark::State& state) {
  const auto path = scratch("images.pdf");
  write_file(path, ten_thousand_images());
  const std::string command = "pdfimages -list '" + path.string() + "' >/dev/null 2>&1";
  for (auto _ : state)
    if (!run(command)) {
      // Leaves only the loop, not the function, so that the temporary file is still removed below.
      state.SkipWithError("pdfimages failed");
      break;
    }
  std::filesystem::remove(path);
}

// Every readable corpus file, all pages; files that do not open are left
// out of both sides.
std::vector<quarn_testkit::CorpusFile> corpus_pdfs() {
  std::vector<quarn_testkit::CorpusFile> out;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.pages > 0 && !f.encrypted) out.push_back(f);
  return out;
}

void BM_ReadingImagesCorpus(benchmark::State& state) {
  const auto files = corpus_pdfs();
  if (files.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  // All documents are read and opened before timing and stay in memory together. The page count
  // comes from the corpus entry; the cast cannot wrap because corpus_pdfs keeps only counts above
  // zero.
  std::vector<std::pair<Document, std::size_t>> docs;
  for (const auto& f : files)
    if (auto d = Document::open(buffer(quarn_testkit::read_file(f.path))))
      docs.emplace_back(std::move(*d), static_cast<std::size_t>(f.pages));
  std::size_t found = 0;
  for (auto _ : state) {
    // Reset on each pass so that the counter reports one pass over the corpus, not the sum of all.
    // A page whose listing fails adds nothing and does not stop the run.
    found = 0;
    for (const auto& [d, pages] : docs)
      for (std::size_t page = 0; page < pages; ++page)
        if (auto list = images::reading_images(d, page)) found += list->size();
  }
  state.counters["images"] = static_cast<double>(found);
  state.counters["files"] = static_cast<double>(docs.size());
}

void BM_PdfimagesListCorpus(benchmark::State& state) {
  const auto files = corpus_pdfs();
  if (files.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  // One process per file. The result of run is ignored, so a file the tool rejects does not end
  // the pass.
  for (auto _ : state)
    for (const auto& f : files) run("pdfimages -list '" + f.path.string() + "' >/dev/null 2>&1");
}

void BM_FlattenTwoThousandAnnotations(benchmark::State& state) {
  auto doc = Document::open(buffer(annotated_page()));
  if (!doc) {
    state.SkipWithError(doc.error().message().c_str());
    return;
  }
  const std::vector<std::size_t> pages{0};
  std::size_t drawn = 0;
  for (auto _ : state) {
    // Flattening changes the document it is given. Without a fresh clone, later passes would work
    // on a page that had already been flattened.
    auto copy = doc->clone();
    auto flattened = quarn_edit::flatten::flatten(copy, pages, true, true);
    if (!flattened) {
      state.SkipWithError(flattened.error().message().c_str());
      return;
    }
    drawn = *flattened;
    benchmark::DoNotOptimize(copy);
  }
  state.counters["drawn"] = static_cast<double>(drawn);
}

void BM_QpdfFlattenTwoThousandAnnotations(benchmark::State& state) {
  // Input and output are separate files, so each run of qpdf reads the same unflattened page and
  // replaces the previous output.
  const auto in = scratch("annots.pdf"), out = scratch("annots-flat.pdf");
  write_file(in, annotated_page());
  const std::string command =
      "qpdf --flatten-annotations=all '" + in.string() + "' '" + out.string() + "' 2>/dev/null";
  for (auto _ : state)
    if (!run(command)) {
      state.SkipWithError("qpdf failed");
      break;
    }
  std::filesystem::remove(in);
  std::filesystem::remove(out);
}

// 0: move and resize, 1: crop, 2: bring to front.
void BM_ChangeImageOnLongPage(benchmark::State& state) {
  auto doc = Document::open(buffer(long_page()));
  if (!doc) {
    state.SkipWithError(doc.error().message().c_str());
    return;
  }
  images::ImageChange change;
  switch (state.range(0)) {
    // This matrix scales by 1.5 and takes the point (200, 300), the picture's lower left corner,
    // to (260, 470).
    case 0: change = images::change::Transform{quarn_content::Matrix{1.5, 0, 0, 1.5, -40, 20}}; break;
    // Read as two corners, the rectangle lies inside the picture, which covers 200 to 300 across
    // and 300 to 380 up.
    case 1: change = images::change::Crop{images::Rect{220, 310, 280, 370}}; break;
    default:
      change = images::change::Arrange{static_cast<std::uint8_t>(images::Stacking::BringToFront)};
      break;
  }
  for (auto _ : state) {
    auto copy = doc->clone();
    // The page and the picture are each the only one, so both indexes are 0.
    auto changed = images::change_image(copy, 0, 0, change);
    if (!changed) {
      state.SkipWithError(changed.error().message().c_str());
      return;
    }
    benchmark::DoNotOptimize(copy);
  }
}

// What every preview does before it draws: copy the open document, change
// the copy and write it. The change here removes a paragraph of GeoTopo's
// first page of text.
void BM_PreviewCopyAndWriteGeoTopo(benchmark::State& state) {
  // Stays empty when no corpus name matches; with several matches the last one wins.
  std::filesystem::path path;
  for (const auto& f : quarn_testkit::corpus_files())
    if (f.name.find("GeoTopo") != std::string::npos) path = f.path;
  if (path.empty()) {
    state.SkipWithError("corpus not present");
    return;
  }
  auto bytes = quarn_testkit::read_file(path);
  quarn_engine::session::Session session;
  auto id = session.open("GeoTopo.pdf", std::nullopt,
                         std::make_shared<const quarn_cos::Contents>(bytes.begin(), bytes.end()));
  if (!id) {
    state.SkipWithError(id.error().message().c_str());
    return;
  }
  // The pointer is borrowed from the session, which therefore has to outlive the loop. It is
  // const, and the previews are taken through it without replacing the open document.
  const auto* d = session.get(*id);
  for (auto _ : state) {
    auto preview = d->text_edit_preview(0, 0);
    if (!preview) {
      state.SkipWithError(preview.error().c_str());
      return;
    }
    benchmark::DoNotOptimize(preview);
  }
}

}  // namespace

BENCHMARK(BM_ReadingImagesTenThousand)->Unit(benchmark::kMillisecond);
// The count is fixed because each pass starts a process. The work happens in the child, so compare
// the wall time; the CPU column covers this process only.
BENCHMARK(BM_PdfimagesListTenThousand)->Unit(benchmark::kMillisecond)->Iterations(5);
// Both corpus benchmarks make three passes, so they are compared over equal work.
BENCHMARK(BM_ReadingImagesCorpus)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_PdfimagesListCorpus)->Unit(benchmark::kMillisecond)->Iterations(3);
BENCHMARK(BM_FlattenTwoThousandAnnotations)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QpdfFlattenTwoThousandAnnotations)->Unit(benchmark::kMillisecond)->Iterations(5);
// Each Arg registers a separate run, and its value selects the case in the switch.
BENCHMARK(BM_ChangeImageOnLongPage)->Arg(0)->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PreviewCopyAndWriteGeoTopo)->Unit(benchmark::kMillisecond);
