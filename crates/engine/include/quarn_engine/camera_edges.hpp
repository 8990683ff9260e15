#pragma once
// Finding a photographed sheet of paper in a picture: a small grey grid,
// its strong straight edges (gradient and Hough transform), the best
// quadrilateral of two near-horizontal and two near-vertical lines, refined
// against the edge cells along its sides.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quarn_geom/perspective.hpp"

namespace quarn_engine::camera_edges {

struct Grid {
  std::size_t cols = 0, rows = 0;
  std::vector<float> cells;  // row by row, 0 black to 255 white
};

struct Edge {
  float magnitude = 0;
  float angle = 0;  // radians, of the gradient
};

// Each cell the 1 2 1 / 2 4 2 / 1 2 1 mean of its neighbourhood, edges repeated.
Grid blur(const Grid& grid);

// The sheet's four corners in pixels of the picture (x right, y down, pixel
// centres at half-integers), top-left first and clockwise on screen; none
// when no sheet is found or the samples do not fit the size.
std::optional<quarn_geom::perspective::Quad> detect_document(std::span<const std::uint8_t> rgba, std::size_t width,
                                                             std::size_t height);

}  // namespace quarn_engine::camera_edges
