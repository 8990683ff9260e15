// Recognising page 1 of the 004 corpus file rendered at 300 dpi (grey), the
// models loaded once beforehand (their load is timed apart), beside
// `tesseract page.png - -l eng` on the same picture; the ratio of the two
// is the goal (at most 1.5).
//   build/<dir>/bench/bench_ocr

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "quarn_ocr/lumo.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace {

const std::string kSource = std::string(QUARN_CORPUS_DIR) + "/sample-files/004-pdflatex-4-pages/pdflatex-4-pages.pdf";

struct Page {
  quarn_testkit::TempDir dir;
  std::optional<quarn_ocr::OcrImage> image;
};

// The page is rendered on the first call and shared by later ones. The Page is never deleted, so
// its folder, with the page.png that BM_Tesseract reads, stays in place after this returns.
const Page& page() {
  static const Page* p = [] {
    auto* out = new Page;
    const auto base = (out->dir / "page").string();
    // The PGM gives raw grey bytes to parse below, and the PNG is the same page for the tesseract
    // command. With -singlefile the names carry no page number, so they are exactly page.pgm and
    // page.png.
    quarn_testkit::command_run("pdftoppm -r 300 -gray -f 1 -l 1 -singlefile '" + kSource + "' '" + base + "' && " +
                               "pdftoppm -r 300 -gray -png -f 1 -l 1 -singlefile '" + kSource + "' '" + base + "'");
    std::ifstream in(base + ".pgm", std::ios::binary);
    std::string magic;
    std::uint32_t w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    // One whitespace byte separates the PGM header from the pixels; left unread, it would shift
    // every pixel by one.
    in.get();
    std::vector<std::uint8_t> gray(std::size_t{w} * h), rgba(std::size_t{w} * h * 4, 255);
    in.read(reinterpret_cast<char*>(gray.data()), static_cast<std::streamsize>(gray.size()));
    // Only the three colour bytes are written, so alpha keeps its 255 fill: grey pixel 2 goes to
    // bytes 8, 9 and 10, and byte 11 stays opaque.
    for (std::size_t i = 0; i < gray.size(); ++i) rgba[i * 4] = rgba[i * 4 + 1] = rgba[i * 4 + 2] = gray[i];
    if (auto image = quarn_ocr::OcrImage::make(w, h, std::move(rgba))) out->image = std::move(*image);
    return out;
  }();
  return *p;
}

void BM_LoadModels(benchmark::State& state) {
  for (auto _ : state) {
    auto ocr = quarn_ocr::lumo::Ocr::load(*quarn_ocr::lumo::Models::in_dir(QUARN_OCR_MODELS));
    if (!ocr) state.SkipWithError(ocr.error().message().c_str());
    benchmark::DoNotOptimize(ocr);
  }
}
BENCHMARK(BM_LoadModels)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RecognizePage(benchmark::State& state) {
  // This first use of page() renders outside the timed loop.
  if (!page().image) return state.SkipWithError("the page could not be rendered");
  auto ocr = quarn_ocr::lumo::Ocr::load(*quarn_ocr::lumo::Models::in_dir(QUARN_OCR_MODELS));
  if (!ocr) return state.SkipWithError(ocr.error().message().c_str());
  for (auto _ : state) benchmark::DoNotOptimize(ocr->recognize_in("en", *page().image));
}
BENCHMARK(BM_RecognizePage)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_Tesseract(benchmark::State& state) {
  if (!page().image) return state.SkipWithError("the page could not be rendered");
  const std::string png = (page().dir / "page.png").string();
  // Each iteration starts a new process, so its start-up and PNG decoding are timed too.
  for (auto _ : state) quarn_testkit::command_run("tesseract '" + png + "' - -l eng >/dev/null 2>&1");
}
BENCHMARK(BM_Tesseract)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
