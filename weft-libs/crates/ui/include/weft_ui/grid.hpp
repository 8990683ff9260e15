#pragma once
// A grid: rows of cells set in columns, each column as wide as its widest
// cell, the columns `spacing.x` apart and the rows `spacing.y` apart. A
// row is as high as its highest cell. The column widths are measured as
// the cells draw and kept in the context's memory under the grid's id, so
// a cell wider than its column last frame moves the columns after it on
// the next frame, which is asked for at once.

#include <cstddef>
#include <functional>
#include <vector>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::grid {

class Grid {
 public:
  // The next cell of the current row; `add` draws into it top-down.
  void cell(const std::function<void(tk::Ui&)>& add);
  // Ends the current row; the next cell starts a row below it.
  void end_row();

 private:
  friend void show(tk::Ui& ui, tk::Id id, tk::Vec2 spacing, const std::function<void(Grid&)>& add);
  Grid(tk::Ui& ui, tk::Id id, tk::Vec2 spacing, std::vector<float> widths);

  tk::Ui& ui_;
  tk::Id id_;
  tk::Vec2 spacing_;
  std::vector<float> widths_;    // last frame's, where the cells go
  std::vector<float> measured_;  // this frame's
  tk::Vec2 origin_;
  float row_top_ = 0;
  float row_bottom_ = 0;
  float right_ = 0;
  std::size_t row_ = 0;
  std::size_t column_ = 0;
};

void show(tk::Ui& ui, tk::Id id, tk::Vec2 spacing, const std::function<void(Grid&)>& add);

}  // namespace weft_ui::grid
