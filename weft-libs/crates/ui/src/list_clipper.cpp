/*
 * Draws only the rows of an equal-height list that touch the clip rectangle, yet reserves the
 * height of the whole list, so the layout sees its full length.
 */
#include "weft_ui/tk/list_clipper.hpp"

#include <algorithm>
#include <cmath>

namespace weft_ui::tk {

// Returns a half-open range. For 100 rows of height 20 from top 0 and a clip from 50 to 130,
// floor(2.5) and ceil(6.5) give 2 to 7, which is rows 2 through 6. Degenerate or non-finite input
// gives an empty range.
RowRange visible_rows(std::size_t count, float row_height, float top, float clip_top, float clip_bottom) {
  if (count == 0 || !(row_height > 0.0f) || !std::isfinite(row_height) || !std::isfinite(top) ||
      !std::isfinite(clip_top) || !std::isfinite(clip_bottom) || !(clip_bottom > clip_top))
    return {};
  // In double: a list of millions of rows is taller than a float counts
  // exactly.
  const double h = row_height;
  const double from = std::floor((static_cast<double>(clip_top) - top) / h);
  const double to = std::ceil((static_cast<double>(clip_bottom) - top) / h);
  const double n = static_cast<double>(count);
  // Clamped before the cast, because converting a negative or too large double to size_t is
  // undefined.
  const auto begin = static_cast<std::size_t>(std::clamp(from, 0.0, n));
  const auto end = static_cast<std::size_t>(std::clamp(to, 0.0, n));
  return begin < end ? RowRange{begin, end} : RowRange{};
}

RowRange list_clipper(Ui& ui, std::size_t count, float row_height,
                      const std::function<void(Ui& row, std::size_t index)>& row) {
  if (count == 0 || !(row_height > 0.0f) || !std::isfinite(row_height)) return {};
  const Vec2 top_left = ui.cursor();
  const float width = ui.available_size().x;
  const Rect clip = ui.clip_rect();
  const RowRange shown = visible_rows(count, row_height, top_left.y, clip.min.y, clip.max.y);
  for (std::size_t i = shown.begin; i < shown.end; ++i) {
    const float y = static_cast<float>(static_cast<double>(top_left.y) + static_cast<double>(i) * row_height);
    Ui one = ui.child(Rect::from_min_size({top_left.x, y}, {width, row_height}));
    row(one, i);
  }
  const double total = static_cast<double>(count) * row_height;
  ui.advance_past(Rect::from_min_size(top_left, {width, static_cast<float>(total)}));
  return shown;
}

}  // namespace weft_ui::tk
