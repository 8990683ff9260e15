// Scans and photos of paper, on generated pictures:
//   - cleaning a 2480 × 3508 RGB scan at level 50 with every stage (goal
//     under 250 ms), beside `unpaper` and ImageMagick's `-lat` on the same
//     PNG (and ImageMagick only reading it, its own cost; its results are
//     thrown away unwritten);
//   - finding the sheet in a photo rendered at 1200 px (under 60 ms);
//   - straightening an A4 photo at 300 dpi, beside ImageMagick's
//     `-distort Perspective` on the same PNG (ours no slower);
//   - lifting the ink off a 2400 px signature photo (under 150 ms).
// The outside tools are skipped, saying so, when they are not installed.
//   build/<dir>/bench/bench_scans

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "camera_photos.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_engine/camera_clean.hpp"
#include "quarn_engine/camera_edges.hpp"
#include "quarn_engine/scan_clean_settings.hpp"
#include "quarn_engine/signature_scan.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace {

using namespace quarn_engine;
using namespace engine_test::camera_photos;
using Bytes = std::vector<std::uint8_t>;

struct Noise {
  std::uint32_t state;
  int operator()(int spread) {
    state = state * 1664525u + 1013904223u;
    return static_cast<int>((state >> 24) % static_cast<std::uint32_t>(2 * spread + 1)) - spread;
  }
};

std::uint8_t clip(int v) { return static_cast<std::uint8_t>(std::clamp(v, 0, 255)); }

// A scanned page: greyish paper, a copier's shadow along the left edge and
// the top, lines of text-like marks, lone specks and noise.
struct Scan {
  static constexpr std::uint32_t w = 2480, h = 3508;
  Bytes rgb = Bytes(std::size_t{w} * h * 3);
  Scan() {
    Noise noise{7};
    for (std::uint32_t y = 0; y < h; ++y)
      for (std::uint32_t x = 0; x < w; ++x) {
        int v = 205;
        if (x < 150) v -= static_cast<int>((150 - x) * 0.8);
        if (y < 100) v -= static_cast<int>((100 - y) * 0.6);
        const std::uint32_t row = y % 60, col = x % 90;
        if (x > 250 && x < 2230 && y > 300 && y < 3200 && row > 20 && row < 34 && col > 8 && col < 76) v = 40;
        if ((x * 7 + y * 13) % 9973 == 0) v = 30;
        v += noise(6);
        auto* p = rgb.data() + (std::size_t{y} * w + x) * 3;
        p[0] = clip(v + 4), p[1] = clip(v + 2), p[2] = clip(v - 3);
      }
  }
};

const Scan& scan() {
  static const Scan* s = new Scan;
  return *s;
}

// A photo of a sheet on a desk, `w` × `h`, the sheet a skewed sheet of the
// tests' 600 × 800 photos scaled up.
Photo desk_photo(std::size_t w, std::size_t h, Quad* sheet) {
  Quad q = skewed_sheet(7);
  for (auto& c : q) c = Point{c.x * static_cast<double>(w) / 600, c.y * static_cast<double>(h) / 800};
  *sheet = q;
  return photo(w, h, q, 7);
}

struct A4Photo {
  Quad sheet{};
  Photo photo = desk_photo(2480, 3508, &sheet);
};

const A4Photo& a4_photo() {
  static const A4Photo* p = new A4Photo;
  return *p;
}

// Files for the outside tools, written once.
struct Files {
  quarn_testkit::TempDir dir;
  std::string scan_png, photo_png;
  Files() {
    scan_png = (dir / "scan.png").string();
    photo_png = (dir / "photo.png").string();
    const auto& s = scan();
    save(scan_png, quarn_filters::codec::png::encode(Scan::w, Scan::h, 3, s.rgb));
    const auto& p = a4_photo().photo;
    Bytes rgb;
    rgb.reserve(p.w * p.h * 3);
    for (std::size_t k = 0; k < p.w * p.h; ++k) rgb.insert(rgb.end(), p.rgba.begin() + 4 * k, p.rgba.begin() + 4 * k + 3);
    save(photo_png, quarn_filters::codec::png::encode(static_cast<std::uint32_t>(p.w), static_cast<std::uint32_t>(p.h), 3, rgb));
  }
  template <class Encoded>
  static void save(const std::string& path, const Encoded& png) {
    if (!png) return;
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
  }
};

const Files& files() {
  static const Files* f = new Files;
  return *f;
}

bool have(const char* tool) {
  return quarn_testkit::command_run(std::string("command -v ") + tool + " >/dev/null 2>&1").status == 0;
}

void run_tool(benchmark::State& state, const char* tool, const std::string& command) {
  if (!have(tool)) {
    state.SkipWithError((std::string(tool) + " is not installed").c_str());
    return;
  }
  if (quarn_testkit::command_run(command + " >/dev/null 2>&1").status != 0) {
    state.SkipWithError((std::string(tool) + " failed on the picture").c_str());
    return;
  }
  for (auto _ : state) quarn_testkit::command_run(command + " >/dev/null 2>&1");
}

void BM_CleanScan(benchmark::State& state) {
  const auto& s = scan();
  const scan_clean::ScanCleanSettings all{true, true, 50};
  for (auto _ : state) {
    auto cleaned = camera_clean::clean_samples(s.rgb, 3, Scan::w, Scan::h, all);
    if (!cleaned) state.SkipWithError("the scan was not cleaned");
    benchmark::DoNotOptimize(cleaned);
  }
}
BENCHMARK(BM_CleanScan)->Unit(benchmark::kMillisecond);

void BM_CleanScanUnpaper(benchmark::State& state) {
  const auto& f = files();
  run_tool(state, "unpaper", "unpaper --overwrite '" + f.scan_png + "' '" + (f.dir / "unpaper.ppm").string() + "'");
}
BENCHMARK(BM_CleanScanUnpaper)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_CleanScanMagickLat(benchmark::State& state) {
  const auto& f = files();
  run_tool(state, "convert",
           "convert '" + f.scan_png + "' -lat 25x25-5% null:");
}
BENCHMARK(BM_CleanScanMagickLat)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ScanMagickRead(benchmark::State& state) {
  const auto& f = files();
  run_tool(state, "convert", "convert '" + f.scan_png + "' null:");
}
BENCHMARK(BM_ScanMagickRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_DetectSheet(benchmark::State& state) {
  // What a page of A4 proportions renders at for detection: 1200 px down.
  const std::size_t w = 849, h = 1200;
  Quad sheet{};
  const auto p = desk_photo(w, h, &sheet);
  for (auto _ : state) {
    auto found = camera_edges::detect_document(p.rgba, w, h);
    if (!found) state.SkipWithError("the sheet was not found");
    benchmark::DoNotOptimize(found);
  }
}
BENCHMARK(BM_DetectSheet)->Unit(benchmark::kMillisecond);

void BM_StraightenA4(benchmark::State& state) {
  const auto& a4 = a4_photo();
  for (auto _ : state) {
    auto warped = camera::warp(a4.photo.rgba, a4.photo.w, a4.photo.h, a4.sheet);
    if (!warped) state.SkipWithError(warped.error().c_str());
    benchmark::DoNotOptimize(warped);
  }
}
BENCHMARK(BM_StraightenA4)->Unit(benchmark::kMillisecond);

void BM_StraightenA4Magick(benchmark::State& state) {
  const auto& a4 = a4_photo();
  const auto& f = files();
  auto warped = camera::warp(a4.photo.rgba, a4.photo.w, a4.photo.h, a4.sheet);
  if (!warped) {
    state.SkipWithError(warped.error().c_str());
    return;
  }
  const double W = warped->width, H = warped->height;
  const Point to[4] = {{0, 0}, {W, 0}, {W, H}, {0, H}};
  std::string pairs;
  for (std::size_t i = 0; i < 4; ++i)
    pairs += std::to_string(a4.sheet[i].x) + "," + std::to_string(a4.sheet[i].y) + " " + std::to_string(to[i].x) +
             "," + std::to_string(to[i].y) + " ";
  run_tool(state, "convert",
           "convert '" + f.photo_png + "' -define distort:viewport=" + std::to_string(warped->width) + "x" +
               std::to_string(warped->height) + "+0+0 -distort Perspective '" + pairs + "' null:");
}
BENCHMARK(BM_StraightenA4Magick)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_PhotoMagickRead(benchmark::State& state) {
  const auto& f = files();
  run_tool(state, "convert", "convert '" + f.photo_png + "' null:");
}
BENCHMARK(BM_PhotoMagickRead)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ExtractInk(benchmark::State& state) {
  // A signature photo 2400 px across: unevenly lit paper with noise, and a
  // looping pen stroke about 7 px wide.
  const std::size_t w = 2400, h = 1600;
  Bytes grey(w * h);
  Noise noise{3};
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x)
      grey[y * w + x] = clip(190 + static_cast<int>(x * 30 / w) - static_cast<int>(y * 20 / h) + noise(5));
  for (double t = 0; t < 1; t += 0.00002) {
    const double cx = 300 + t * 1800, cy = 800 + 300 * std::sin(t * 25) * std::cos(t * 3);
    for (int dy = -3; dy <= 3; ++dy)
      for (int dx = -3; dx <= 3; ++dx)
        grey[static_cast<std::size_t>(cy + dy) * w + static_cast<std::size_t>(cx + dx)] = 45;
  }
  for (auto _ : state) {
    auto ink = signature_scan::extract_ink(grey, w, h, {});
    if (!ink.found) state.SkipWithError("no ink was found");
    benchmark::DoNotOptimize(ink);
  }
}
BENCHMARK(BM_ExtractInk)->Unit(benchmark::kMillisecond);

}  // namespace
