#pragma once
// Boxes and underlines found in a rendered page image, for scanned pages
// whose rules exist only as pixels.

#include <cstdint>
#include <span>
#include <vector>

#include "quarn_forms/detect.hpp"

namespace quarn_forms::detect::raster {

enum class Direction : std::uint8_t { Horizontal, Vertical };

// The rules of an image: `pixels` are 8-bit RGBA, row-major, without row
// padding; `scale` is pixels per point. Coordinates come out in points from
// the image's bottom-left corner. Images outside the limits (scale 0.25 to
// 20, at least 8 pixels each way, at most 12,000,000 pixels, data of exactly
// 4 bytes a pixel) give nothing.
Shapes shapes(std::span<const std::uint8_t> pixels, std::uint32_t width, std::uint32_t height, double scale);

// The straight runs of a mask (one byte a pixel, non-zero dark) along rows or
// columns: a run of at least `min_run` positions, at least three quarters
// dark, whose dark positions lie at most `max_gap` apart, is marked whole
// (1) in the result, gaps included.
std::vector<std::uint8_t> runs(std::span<const std::uint8_t> mask, std::uint32_t width, std::uint32_t height,
                               std::uint32_t min_run, std::uint32_t max_gap, Direction direction);

}  // namespace quarn_forms::detect::raster
