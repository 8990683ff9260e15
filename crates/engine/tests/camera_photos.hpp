#pragma once
// Generated photographs of a sheet of paper on a desk, for the camera
// tests and benches: a light sheet with rows of text-like marks on a dark
// textured desk, softened and with noise.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <utility>
#include <vector>

#include "quarn_geom/perspective.hpp"

namespace engine_test::camera_photos {

using quarn_geom::perspective::Point;
using quarn_geom::perspective::Quad;

struct Photo {
  std::size_t w, h;
  std::vector<std::uint8_t> rgba;  // opaque, so premultiplied as it stands
};

inline bool inside(const Quad& q, double x, double y) {
  for (std::size_t i = 0; i < 4; ++i) {
    const Point a = q[i], b = q[(i + 1) % 4];
    if ((b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x) < 0) return false;
  }
  return true;
}

// `sheet` clockwise on screen; `desk` false gives blank paper all over;
// `softening` is the number of blur passes (a less sharp lens); `marks`
// false leaves the sheet blank.
inline Photo photo(std::size_t w, std::size_t h, const Quad& sheet, std::uint32_t seed, bool desk = true,
                   int softening = 1, bool marks = true) {
  std::vector<float> grey(w * h);
  std::uint32_t state = seed * 2654435761u + 1;
  auto noise = [&] {
    state = state * 1664525u + 1013904223u;
    return static_cast<float>((state >> 24) % 17) - 8.0f;
  };
  for (std::size_t y = 0; y < h; ++y)
    for (std::size_t x = 0; x < w; ++x) {
      const double cx = x + 0.5, cy = y + 0.5;
      float v = desk ? 60.0f + static_cast<float>((x / 7 + y / 5) % 3) * 6.0f : 235.0f;
      if (inside(sheet, cx, cy)) {
        v = 232.0f;
        const std::size_t row = y % 24, col = x % 50;
        if (marks && row > 8 && row < 12 && col > 10 && col < 42) v = 70.0f;
      }
      grey[y * w + x] = v + noise();
    }
  // Each pass a 3 × 3 mean, cut at the picture's edges.
  for (int pass = 0; pass < softening; ++pass) {
    std::vector<float> soft(w * h);
    for (std::size_t y = 0; y < h; ++y)
      for (std::size_t x = 0; x < w; ++x) {
        float sum = 0;
        int n = 0;
        for (int dy = -1; dy <= 1; ++dy)
          for (int dx = -1; dx <= 1; ++dx) {
            const auto X = static_cast<std::ptrdiff_t>(x) + dx, Y = static_cast<std::ptrdiff_t>(y) + dy;
            if (X < 0 || Y < 0 || X >= static_cast<std::ptrdiff_t>(w) || Y >= static_cast<std::ptrdiff_t>(h)) continue;
            sum += grey[static_cast<std::size_t>(Y) * w + static_cast<std::size_t>(X)];
            ++n;
          }
        soft[y * w + x] = sum / static_cast<float>(n);
      }
    grey = std::move(soft);
  }
  Photo p{w, h, std::vector<std::uint8_t>(w * h * 4, 255)};
  for (std::size_t k = 0; k < w * h; ++k)
    std::fill_n(p.rgba.begin() + static_cast<std::ptrdiff_t>(k * 4), 3,
                static_cast<std::uint8_t>(std::clamp(grey[k], 0.0f, 255.0f)));
  return p;
}

// The i-th of the skewed sheets the camera tests photograph at 600 × 800.
inline Quad skewed_sheet(int i) {
  const double j = i * 3.0, k = (i % 5) * 9.0;
  return Quad{Point{80 + j, 90 + k}, Point{520 - k, 70 + j}, Point{540 - j, 720 - k}, Point{60 + k, 700 + j}};
}

// A 400 × 400 photo of a blank sheet whose right side is half under a
// round blob of the desk's colour, as a hand holding the page hides it: the
// blob's rim is no straight edge either. (Rows of marks would offer a
// smaller sheet above the hand, their row standing in for a bottom edge.)
// `hand` false gives the same photo without the blob.
inline Photo hand_over_right_side(std::uint32_t seed, bool hand = true) {
  const Quad sheet{Point{60, 50}, Point{340, 55}, Point{335, 355}, Point{65, 350}};
  Photo p = photo(400, 400, sheet, seed, true, 1, false);
  for (std::size_t y = 0; hand && y < 400; ++y)
    for (std::size_t x = 0; x < 400; ++x) {
      const double dx = x + 0.5 - 380.0, dy = y + 0.5 - 205.0;
      if (dx * dx + dy * dy > 80.0 * 80.0) continue;
      const auto v = static_cast<std::uint8_t>(60 + ((x / 7 + y / 5) % 3) * 6);
      std::fill_n(p.rgba.begin() + static_cast<std::ptrdiff_t>((y * 400 + x) * 4), 3, v);
    }
  return p;
}

}  // namespace engine_test::camera_photos
