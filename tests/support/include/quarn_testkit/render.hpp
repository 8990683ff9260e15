#pragma once
// Rendering saved pages with the public tools (mutool, pdftoppm) and
// checking files with qpdf, for the tests that hold generated appearances
// against what an independent renderer draws. Every tool is optional: a
// caller asks `installed` first and leaves out what is missing.

#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_testkit/temp_dir.hpp"

namespace quarn_testkit::render {

inline bool installed(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

using quarn_testkit::TempDir;

inline void write_file(const std::filesystem::path& path, std::span<const std::uint8_t> bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline std::string read_text(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// An RGB raster, rows from the top.
struct Image {
  int width = 0;
  int height = 0;
  std::vector<std::uint8_t> rgb;

  std::array<int, 3> at(int x, int y) const {
    std::size_t i = (static_cast<std::size_t>(y) * width + x) * 3;
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// A binary PPM ("P6", maximum 255, no comments: what both tools write).
inline std::optional<Image> parse_ppm(const std::string& data) {
  Image image;
  int max = 0;
  int consumed = 0;
  if (std::sscanf(data.c_str(), "P6 %d %d %d%n", &image.width, &image.height, &max, &consumed) != 3 ||
      max != 255 || image.width <= 0 || image.height <= 0) {
    return std::nullopt;
  }
  std::size_t start = static_cast<std::size_t>(consumed) + 1;  // one blank after the maximum
  std::size_t size = static_cast<std::size_t>(image.width) * image.height * 3;
  if (data.size() < start + size) return std::nullopt;
  image.rgb.assign(data.begin() + static_cast<std::ptrdiff_t>(start),
                   data.begin() + static_cast<std::ptrdiff_t>(start + size));
  return image;
}

enum class Tool { Mutool, Pdftoppm };

inline const char* tool_name(Tool tool) {
  return tool == Tool::Mutool ? "mutool" : "pdftoppm";
}

// The first page of the file at 72 dpi; none when the tool fails.
inline std::optional<Image> render(Tool tool, const std::filesystem::path& pdf) {
  const std::filesystem::path out = pdf.string() + "." + tool_name(tool);
  std::string command;
  if (tool == Tool::Mutool) {
    command = "mutool draw -q -r 72 -o '" + out.string() + ".ppm' '" + pdf.string() + "' 1";
  } else {
    command = "pdftoppm -r 72 -f 1 -l 1 -singlefile '" + pdf.string() + "' '" + out.string() + "'";
  }
  if (std::system((command + " >/dev/null 2>&1").c_str()) != 0) return std::nullopt;
  auto image = parse_ppm(read_text(out.string() + ".ppm"));
  std::filesystem::remove(out.string() + ".ppm");
  return image;
}

// Whether `qpdf --check` accepts the file without errors or warnings.
inline bool qpdf_check(const std::filesystem::path& pdf) {
  return std::system(("qpdf --check '" + pdf.string() + "' >/dev/null 2>&1").c_str()) == 0;
}

// Renderers smooth edges a little differently when the same path arrives
// through a form; a channel may move this far on an edge pixel, and only a
// few pixels of a page may, where the whole mark would show as hundreds.
inline constexpr int kTolerance = 80;
inline constexpr std::size_t kStrayPixels = 12;

// How far two rasters of one size are apart: the largest channel
// difference, and the number of pixels off by more than `tolerance`.
struct Difference {
  int worst = 0;
  std::size_t beyond = 0;
  // The first pixel beyond the tolerance, for the failure message.
  int x = -1;
  int y = -1;
};

inline Difference compare(const Image& a, const Image& b, int tolerance) {
  Difference d;
  if (a.width != b.width || a.height != b.height) {
    d.worst = 255;
    d.beyond = static_cast<std::size_t>(std::max(a.width * a.height, b.width * b.height));
    return d;
  }
  for (int y = 0; y < a.height; ++y) {
    for (int x = 0; x < a.width; ++x) {
      auto p = a.at(x, y);
      auto q = b.at(x, y);
      int off = 0;
      for (int c = 0; c < 3; ++c) off = std::max(off, std::abs(p[c] - q[c]));
      d.worst = std::max(d.worst, off);
      if (off > tolerance) {
        if (d.beyond++ == 0) {
          d.x = x;
          d.y = y;
        }
      }
    }
  }
  return d;
}

}  // namespace quarn_testkit::render
