// Where two renderings of a page differ: 8×8 cells with a pixel past the
// threshold, grouped into regions that bridge one-cell gaps.
#include <algorithm>
#include <cstdlib>
#include <utility>
#include <vector>

#include "quarn_compare/compare.hpp"

namespace quarn_compare {
namespace {

// Side of a cell in pixels. Both the marking of cells and the region bounds rest on it.
constexpr std::uint32_t kCell = 8;

// Coordinates are in the first raster; the second is read at the scaled position, rounded down.
// With widths 20 and 10, x = 18 and x = 19 both read column 9, so sx stays below second.width.
bool differs(const Raster& first, const Raster& second, std::uint32_t x, std::uint32_t y, std::uint8_t threshold) {
  const std::uint64_t sx = std::uint64_t(x) * second.width / first.width;
  const std::uint64_t sy = std::uint64_t(y) * second.height / first.height;
  const std::uint64_t a = (std::uint64_t(y) * first.width + x) * 4;
  const std::uint64_t b = (sy * second.width + sx) * 4;
  // A pixel counts only when all four of its bytes are in both buffers.
  if (a + 4 > first.pixels.size() || b + 4 > second.pixels.size()) return false;
  // Only the first three bytes are compared, and a difference equal to the threshold does not
  // count.
  for (int c = 0; c < 3; ++c)
    if (std::abs(int(first.pixels[a + c]) - int(second.pixels[b + c])) > threshold) return true;
  return false;
}

}  // namespace

std::vector<Region> visual_regions(const Raster& first, const Raster& second, std::uint8_t threshold) {
  std::vector<Region> out;
  // The scaling in differs divides by the first raster's sides, and rows - 1 below would wrap at
  // zero.
  if (first.width == 0 || first.height == 0 || second.width == 0 || second.height == 0) return out;
  const std::uint32_t cols = (first.width + kCell - 1) / kCell;
  const std::uint32_t rows = (first.height + kCell - 1) / kCell;
  std::vector<std::uint8_t> marked(std::size_t(cols) * rows, 0);
  for (std::uint32_t y = 0; y < first.height; ++y)
    for (std::uint32_t x = 0; x < first.width; ++x)
      if (differs(first, second, x, y, threshold)) marked[std::size_t(y / kCell) * cols + x / kCell] = 1;

  std::vector<std::uint8_t> visited(marked.size(), 0);
  for (std::uint32_t row = 0; row < rows; ++row) {
    for (std::uint32_t col = 0; col < cols; ++col) {
      const std::size_t seed = std::size_t(row) * cols + col;
      if (!marked[seed] || visited[seed]) continue;
      // Cells are flagged when pushed, not when popped, so each enters the stack at most once.
      visited[seed] = 1;
      std::uint32_t c0 = col, c1 = col, r0 = row, r1 = row;
      std::vector<std::pair<std::uint32_t, std::uint32_t>> stack{{col, row}};
      while (!stack.empty()) {
        const auto [c, r] = stack.back();
        stack.pop_back();
        c0 = std::min(c0, c);
        c1 = std::max(c1, c);
        r0 = std::min(r0, r);
        r1 = std::max(r1, r);
        // Reaching two cells each way, diagonals included, is what bridges a one-cell gap. The r
        // >= 2 test keeps the unsigned subtraction from wrapping.
        for (std::uint32_t nr = r >= 2 ? r - 2 : 0; nr <= std::min(rows - 1, r + 2); ++nr) {
          for (std::uint32_t nc = c >= 2 ? c - 2 : 0; nc <= std::min(cols - 1, c + 2); ++nc) {
            const std::size_t at = std::size_t(nr) * cols + nc;
            if (marked[at] && !visited[at]) {
              visited[at] = 1;
              stack.emplace_back(nc, nr);
            }
          }
        }
      }
      // c1 and r1 are inclusive, hence the + 1. Columns 3 to 5 at width 44 give 24 to 48, clipped
      // to 44.
      out.push_back({c0 * kCell, r0 * kCell, std::min(first.width, (c1 + 1) * kCell),
                     std::min(first.height, (r1 + 1) * kCell)});
    }
  }
  return out;
}

}  // namespace quarn_compare
