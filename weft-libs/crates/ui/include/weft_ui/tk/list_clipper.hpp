#pragma once
// Long lists of rows of one height: only the rows that meet the visible
// clip rectangle are drawn, each in a rectangle of its own at the place it
// would have in the whole list, and the list's full height is taken from
// the layout, so the scroll range and every row's position stay right
// however many rows there are. Nothing is kept between frames. For rows of
// different heights see virtual_list.hpp.

#include <cstddef>
#include <functional>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

// Rows [begin, end) of a list.
struct RowRange {
  std::size_t begin = 0;
  std::size_t end = 0;
  std::size_t size() const { return end - begin; }
  friend constexpr bool operator==(RowRange, RowRange) = default;
};

// The rows of a list of `count` rows, each `row_height` tall, laid from
// `top` down, that meet the vertical span [clip_top, clip_bottom). A height
// that is not positive and finite shows no rows.
RowRange visible_rows(std::size_t count, float row_height, float top, float clip_top, float clip_bottom);

// Lays the list out at the cursor across the available width and calls
// `row` for each visible row with a UI over that row's rectangle. Answers
// the rows drawn.
RowRange list_clipper(Ui& ui, std::size_t count, float row_height,
                      const std::function<void(Ui& row, std::size_t index)>& row);

}  // namespace weft_ui::tk
