/*
 * Lays cells out in rows and columns whose widths are learnt from the frame before. A cell is
 * placed by the stored column widths and measured as it draws, and the widest cell of a column
 * gives its new width. When the new widths differ from the stored ones, show saves them and asks
 * for another frame.
 */
#include "weft_ui/grid.hpp"

#include <algorithm>
#include <utility>

#include "weft_ui/tk/context.hpp"

namespace weft_ui::grid {

namespace {

struct Widths {
  std::vector<float> columns;
};

}  // namespace

Grid::Grid(tk::Ui& ui, tk::Id id, tk::Vec2 spacing, std::vector<float> widths)
    : ui_(ui), id_(id), spacing_(spacing), widths_(std::move(widths)), origin_(ui.cursor()) {
  row_top_ = row_bottom_ = origin_.y;
  right_ = origin_.x;
}

// With stored widths 40 and 60 and a spacing of 8, column 2 starts 40 + 8 + 60 + 8 = 116 past the
// origin. A column with no stored width counts as 0, so on the first frame the cells crowd
// together until the repaint.
void Grid::cell(const std::function<void(tk::Ui&)>& add) {
  float x = origin_.x;
  for (std::size_t i = 0; i < column_; ++i) x += (i < widths_.size() ? widths_[i] : 0.0f) + spacing_.x;
  const tk::Rect max = ui_.max_rect();
  tk::Ui inner = ui_.child_with_id(tk::Rect::from_min_max({x, row_top_}, {std::max(x, max.max.x), std::max(row_top_, max.max.y)}),
                                   id_.with(static_cast<std::uint64_t>(row_)).with(static_cast<std::uint64_t>(column_)));
  add(inner);
  const tk::Rect used = inner.min_rect();
  // A cell that drew nothing covers nothing.
  const bool drew = used.min.x <= used.max.x && used.min.y <= used.max.y;
  const float width = drew ? std::max(0.0f, used.max.x - x) : 0.0f;
  const float bottom = drew ? used.max.y : row_top_;
  if (measured_.size() <= column_) measured_.resize(column_ + 1, 0.0f);
  measured_[column_] = std::max(measured_[column_], width);
  row_bottom_ = std::max(row_bottom_, bottom);
  right_ = std::max(right_, x + width);
  ++column_;
}

void Grid::end_row() {
  // An empty row is dropped, so ending a row twice adds no gap.
  if (column_ == 0) return;
  row_top_ = row_bottom_ + spacing_.y;
  row_bottom_ = row_top_;
  column_ = 0;
  ++row_;
}

void show(tk::Ui& ui, tk::Id id, tk::Vec2 spacing, const std::function<void(Grid&)>& add) {
  tk::Context& ctx = ui.ctx();
  Grid g(ui, id, spacing, ctx.memory().read<Widths>(id).value_or(Widths{}).columns);
  add(g);
  // The last row needs no end of its own; an ended one leaves no gap below.
  const float bottom = g.column_ != 0 ? g.row_bottom_ : std::max(g.origin_.y, g.row_top_ - spacing.y);
  ui.advance_past(tk::Rect::from_min_max(g.origin_, {g.right_, bottom}));
  if (g.measured_ != g.widths_) {
    ctx.memory().insert(id, Widths{g.measured_});
    ctx.request_repaint();
  }
}

}  // namespace weft_ui::grid
