// Exports of the corpus's GeoTopo file (QUARN_EXPORT_PDF names another),
// each beside the public tool it is held to:
//  - office export to DOCX, within 3x `pdftotext -layout`;
//  - page images at 150 dpi as PNG on one worker, within 1.2x
//    `pdftoppm -r 150 -png` (the machine's worker count timed apart), and
//    on four workers within four parallel `pdftoppm -r 150 -png` over
//    quarter slices of the pages;
//  - embedded images, within 1.5x `pdfimages -png`, of the corpus's CMYK
//    image file (QUARN_EXPORT_IMAGES_PDF names another): GeoTopo's JPEGs
//    sit inside a second filter, which extraction declines to export.
// The public tools run as child processes, so their times include starting
// and reading the file; ours start from an open document and skip writing
// files (the bytes are made all the same).
#include <benchmark/benchmark.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "quarn_engine/export.hpp"
#include "quarn_engine/session.hpp"

namespace {

namespace exports = quarn_engine::exports;
namespace fs = std::filesystem;

std::string input() {
  if (const char* p = std::getenv("QUARN_EXPORT_PDF")) return p;
  return std::string(QUARN_CORPUS_DIR) + "/sample-files/009-pdflatex-geotopo/GeoTopo-komprimiert.pdf";
}

std::string images_input() {
  if (const char* p = std::getenv("QUARN_EXPORT_IMAGES_PDF")) return p;
  return std::string(QUARN_CORPUS_DIR) + "/sample-files/023-cmyk-image/cmyk-image.pdf";
}

struct Open {
  quarn_engine::session::Session session;
  const quarn_engine::document::Document* doc = nullptr;
  std::string error;
};

// The document stays where it was opened: `doc` points into the session.
void open_file(Open& o, const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  auto bytes = std::make_shared<const quarn_cos::Contents>(std::istreambuf_iterator<char>(in),
                                                                 std::istreambuf_iterator<char>());
  if (bytes->empty()) {
    o.error = path + " is missing";
    return;
  }
  auto id = o.session.open("bench.pdf", std::nullopt, bytes);
  if (!id) o.error = id.error().message();
  else o.doc = o.session.get(*id);
}

Open& opened() {
  static Open o;
  static const bool done = (open_file(o, input()), true);
  (void)done;
  return o;
}

Open& opened_images() {
  static Open o;
  static const bool done = (open_file(o, images_input()), true);
  (void)done;
  return o;
}

std::vector<std::size_t> every_page(const quarn_engine::document::Document& d) {
  std::vector<std::size_t> pages(d.info().pages.size());
  for (std::size_t i = 0; i < pages.size(); ++i) pages[i] = i;
  return pages;
}

bool run(const std::string& command) {
  const int rc = std::system(command.c_str());
  return WIFEXITED(rc) && WEXITSTATUS(rc) == 0;
}

void tool(benchmark::State& state, const std::string& command) {
  const fs::path dir = fs::temp_directory_path() / ("quarn-bench-export-" + std::to_string(::getpid()));
  for (auto _ : state) {
    fs::remove_all(dir);
    fs::create_directories(dir);
    if (!run(command + " >/dev/null 2>&1")) {
      state.SkipWithError(("failed: " + command).c_str());
      break;
    }
  }
  fs::remove_all(dir);
}

std::string scratch() { return (fs::temp_directory_path() / ("quarn-bench-export-" + std::to_string(::getpid()))).string(); }

void BM_Docx(benchmark::State& state) {
  auto& o = opened();
  if (!o.doc) return state.SkipWithError(o.error.c_str());
  std::size_t size = 0;
  for (auto _ : state) {
    auto out = exports::Exporter(*o.doc).office(exports::OfficeFormat::Docx, {});
    size = out.bytes.size();
    benchmark::DoNotOptimize(out);
  }
  state.counters["bytes"] = static_cast<double>(size);
}

void BM_PdftotextLayout(benchmark::State& state) { tool(state, "pdftotext -layout '" + input() + "' " + scratch() + "/t.txt"); }

void BM_PageImages(benchmark::State& state) {
  auto& o = opened();
  if (!o.doc) return state.SkipWithError(o.error.c_str());
  const auto pages = every_page(*o.doc);
  const auto exporter = exports::Exporter::from_source(exports::export_source(*o.doc));
  const std::size_t workers = state.range(0) == 0 ? exporter.image_workers(pages, 150) : state.range(0);
  std::uint64_t total = 0;
  for (auto _ : state) {
    total = 0;
    auto done = exporter.images_on(pages, 150, exports::ImageFormat::Png, 85, workers,
                                   [&](std::size_t, const exports::Bytes& b) -> std::expected<void, std::string> {
                                     total += b.size();
                                     return {};
                                   });
    if (!done) return state.SkipWithError(done.error().c_str());
  }
  state.counters["workers"] = static_cast<double>(workers);
  state.counters["bytes"] = static_cast<double>(total);
}

void BM_Pdftoppm(benchmark::State& state) { tool(state, "pdftoppm -r 150 -png '" + input() + "' " + scratch() + "/p"); }

// Four `pdftoppm -r 150 -png` at once, each over a quarter of the pages: the
// peer of the page images on four workers. Each one's status is waited for,
// so a failing slice fails the row.
void BM_PdftoppmFourSlices(benchmark::State& state) {
  auto& o = opened();
  if (!o.doc) return state.SkipWithError(o.error.c_str());
  const std::size_t pages = o.doc->info().pages.size();
  if (pages < 4) return state.SkipWithError("fewer than four pages");
  std::string command;
  for (std::size_t k = 0; k < 4; ++k)
    command += "pdftoppm -r 150 -png -f " + std::to_string(k * pages / 4 + 1) + " -l " +
               std::to_string((k + 1) * pages / 4) + " '" + input() + "' " + scratch() + "/s" + std::to_string(k) +
               " & p" + std::to_string(k) + "=$!; ";
  command += "wait $p0 && wait $p1 && wait $p2 && wait $p3";
  tool(state, "sh -c '" + [&] {
    std::string quoted;
    for (char c : command) quoted += c == '\'' ? std::string("'\\''") : std::string(1, c);
    return quoted;
  }() + "'");
}

void BM_ExtractImages(benchmark::State& state) {
  auto& o = opened_images();
  if (!o.doc) return state.SkipWithError(o.error.c_str());
  const auto pages = every_page(*o.doc);
  const auto exporter = exports::Exporter(*o.doc);
  std::size_t count = 0;
  for (auto _ : state) {
    auto found = exports::extract_images(exporter.source(), pages, 0);
    if (!found) return state.SkipWithError(found.error().c_str());
    count = found->images.size();
    benchmark::DoNotOptimize(found);
  }
  state.counters["images"] = static_cast<double>(count);
}

void BM_PdfimagesPng(benchmark::State& state) { tool(state, "pdfimages -png '" + images_input() + "' " + scratch() + "/e"); }

}  // namespace

BENCHMARK(BM_Docx)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdftotextLayout)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PageImages)->Arg(1)->Arg(4)->Arg(0)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_Pdftoppm)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_PdftoppmFourSlices)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(2);
BENCHMARK(BM_ExtractImages)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_PdfimagesPng)->Unit(benchmark::kMillisecond)->UseRealTime();
