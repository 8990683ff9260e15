/*
 * Finds the block whose rectangle shares the largest area with a given rectangle, taking corners
 * in either order and passing over blocks with non-finite coordinates.
 */
#include "quarn_edit/text/overlap.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_edit::text::blocks {

namespace {

bool finite(const std::array<double, 4>& r) {
  return std::all_of(r.begin(), r.end(), [](double v) { return std::isfinite(v); });
}

}  // namespace

std::optional<std::size_t> block_overlapping(const std::vector<TextBlock>& blocks, const std::array<double, 4>& rect) {
  if (blocks.empty() || !finite(rect)) return std::nullopt;
  const double left = std::min(rect[0], rect[2]), right = std::max(rect[0], rect[2]);
  const double bottom = std::min(rect[1], rect[3]), top = std::max(rect[1], rect[3]);
  std::optional<std::size_t> best;
  double best_area = 0;
  for (std::size_t i = 0; i < blocks.size(); ++i) {
    const auto& b = blocks[i].rect;
    if (!finite(b)) continue;
    const double w = std::min(right, std::max(b[0], b[2])) - std::max(left, std::min(b[0], b[2]));
    const double h = std::min(top, std::max(b[1], b[3])) - std::max(bottom, std::min(b[1], b[3]));
    // Edges that merely touch do not count, and the product is tested too because two tiny sides
    // can underflow to zero.
    if (!(w > 0 && h > 0) || !(w * h > 0)) continue;
    // On equal areas the later block wins.
    if (!best || w * h >= best_area) {
      best = i;
      best_area = w * h;
    }
  }
  return best;
}

}  // namespace quarn_edit::text::blocks
