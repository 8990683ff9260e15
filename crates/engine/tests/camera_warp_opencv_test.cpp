// The straightening warp against OpenCV's warpPerspective (bilinear, white
// outside) on the generated desk photos: every sample within 1.
//
// OpenCV rounds its sampling positions to 1/32 pixel, so where a picture
// changes by more than about 64 levels a pixel (both directions together)
// its result alone strays by 2 from the exact one; the photos here take two
// more blur passes, keeping their edges below that, while a misplaced sample
// (half a pixel off, a swapped corner) still differs by tens of levels.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "camera_photos.hpp"
#include "quarn_engine/camera.hpp"
#include "quarn_testkit/command.hpp"
#include "quarn_testkit/temp_dir.hpp"

namespace QUARN_TEST_FILE {

namespace {

using namespace quarn_engine;
using namespace engine_test::camera_photos;

// OpenCV puts pixel centres on integers, the warp on half-integers: both
// the sheet's corners and the output rectangle move by half a pixel.
constexpr const char* kOracle = R"(import sys
import numpy as np
import cv2
for line in open(sys.argv[1]):
    f = line.split()
    name, (w, h, ow, oh), c = f[0], map(int, f[1:5]), [float(v) - 0.5 for v in f[5:13]]
    src = np.fromfile(name + '.in', np.uint8).reshape(h, w, 3)
    quad = np.array([[c[0], c[1]], [c[2], c[3]], [c[4], c[5]], [c[6], c[7]]], np.float32)
    rect = np.array([[-0.5, -0.5], [ow - 0.5, -0.5], [ow - 0.5, oh - 0.5], [-0.5, oh - 0.5]], np.float32)
    m = cv2.getPerspectiveTransform(quad, rect)
    out = cv2.warpPerspective(src, m, (ow, oh), flags=cv2.INTER_LINEAR,
                              borderMode=cv2.BORDER_CONSTANT, borderValue=(255, 255, 255))
    out.tofile(name + '.out')
)";

void write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::vector<std::uint8_t> read(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The system's Python holds the Debian package even when another python3
// comes first on the path.
std::string python_with_opencv() {
  for (const char* python : {"python3", "/usr/bin/python3"})
    if (quarn_testkit::command_run(std::string(python) + " -c 'import cv2' >/dev/null 2>&1").status == 0) return python;
  return {};
}

TEST(CameraWarpOracle, AgreesWithOpenCvWithinOne) {
  const auto python = python_with_opencv();
  if (python.empty()) GTEST_SKIP() << "python3-opencv is not installed, so the warp is not compared with OpenCV";
  quarn_testkit::TempDir dir;
  const std::size_t w = 600, h = 800;
  std::vector<camera::Warped> ours;
  std::string list;
  for (int i = 0; i < 20; ++i) {
    const Quad sheet = skewed_sheet(i);
    const auto p = photo(w, h, sheet, static_cast<std::uint32_t>(i), true, 3);
    auto warped = camera::warp(p.rgba, w, h, sheet);
    ASSERT_TRUE(warped) << "photo " << i << ": " << warped.error();
    std::vector<std::uint8_t> rgb;
    rgb.reserve(w * h * 3);
    for (std::size_t k = 0; k < w * h; ++k) rgb.insert(rgb.end(), p.rgba.begin() + 4 * k, p.rgba.begin() + 4 * k + 3);
    const auto name = (dir / ("photo" + std::to_string(i))).string();
    write(name + ".in", rgb);
    list += name + " " + std::to_string(w) + " " + std::to_string(h) + " " + std::to_string(warped->width) + " " +
            std::to_string(warped->height);
    for (const auto& c : sheet) list += " " + std::to_string(c.x) + " " + std::to_string(c.y);
    list += "\n";
    ours.push_back(std::move(*warped));
  }
  const auto script = (dir / "oracle.py").string(), cases = (dir / "cases.txt").string();
  write(script, std::vector<std::uint8_t>(kOracle, kOracle + std::char_traits<char>::length(kOracle)));
  write(cases, std::vector<std::uint8_t>(list.begin(), list.end()));
  auto run = quarn_testkit::command_run(python + " '" + script + "' '" + cases + "' 2>&1");
  ASSERT_EQ(run.status, 0) << run.out;
  for (int i = 0; i < 20; ++i) {
    const auto theirs = read((dir / ("photo" + std::to_string(i) + ".out")).string());
    const auto& mine = ours[static_cast<std::size_t>(i)].rgb;
    ASSERT_EQ(theirs.size(), mine.size()) << "photo " << i;
    std::size_t off = 0, first = 0;
    int worst = 0;
    for (std::size_t k = 0; k < mine.size(); ++k) {
      const int d = std::abs(int{mine[k]} - int{theirs[k]});
      if (d > 1 && off++ == 0) first = k;
      worst = std::max(worst, d);
    }
    EXPECT_EQ(off, 0u) << "photo " << i << ": " << off << " samples differ by more than 1 (at most " << worst
                       << "), the first at pixel (" << first / 3 % ours[static_cast<std::size_t>(i)].width << ", "
                       << first / 3 / ours[static_cast<std::size_t>(i)].width << "): " << int{mine[first]} << " against "
                       << int{theirs[first]};
  }
}

}  // namespace

}  // namespace QUARN_TEST_FILE
