#pragma once
// A table: a fixed header row of column headings above a vertically
// scrolling body of striped rows. Columns have an initial, a minimum and a
// maximum width; dragging the edge right of a heading resizes its column.
// The widths are kept in the context's memory under the table's id, read
// back with `widths`, and dropped with `forget` so that a table started
// over takes its initial widths again and nothing of the old one lingers.

#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::table {

struct Column {
  std::string heading;
  float initial = 100.0f;
  float min = 40.0f;
  float max = 4000.0f;
  bool movable = true;       // its heading can be dragged onto another
  std::string access_label;  // the heading's name for assistive tools; the heading when empty
  std::optional<tk::Color32> heading_colour;  // the title's colour; the weak text colour when none
};

// How the headings are drawn; the defaults are the toolkit's own look.
struct HeadingLook {
  float size = 13.0f;
  std::string family;       // the proportional family when empty
  float inset = 8.0f;       // the title's left edge inside its cell
  float rounding = 0.0f;
  std::optional<tk::Color32> hover;    // the hovered heading's fill; the widget hover fill when none
  std::optional<tk::Color32> pressed;  // the fill while held or dragged; none: no fill of its own

  tk::FontId font() const {
    return family.empty() ? tk::FontId::proportional(size) : tk::FontId{size, tk::FontFamily::named(family)};
  }
};

struct TableOptions {
  float header_height = 28.0f;
  float row_height = 32.0f;
  float handle_width = 6.0f;  // the grab area of a column edge
  std::optional<std::size_t> scroll_to_row;
  HeadingLook heading;
};

// A heading dragged onto another: the column, the one it was let go on, and
// whether on that one's right half.
struct HeadingMove {
  std::size_t column = 0;
  std::size_t target = 0;
  bool after = false;
};

struct TableOutput {
  std::vector<float> widths;                 // in force after this frame
  std::optional<std::size_t> heading_clicked;
  std::optional<HeadingMove> moved;
  bool resized = false;                      // an edge was dragged this frame
  std::optional<std::size_t> heading_hovered;  // the heading under the pointer
  std::optional<std::size_t> heading_dragged;  // the heading being dragged onto another
  tk::Rect body;                             // the body's viewport
  float scroll_x = 0;  // how far the columns are scrolled sideways, the header with them
};

// The cells of one row: the row's region and each column's rectangle.
struct RowCells {
  tk::Ui& ui;
  std::size_t row;
  tk::Rect rect;
  std::span<const tk::Rect> cells;
};

// Widths clamped to each column's bounds; missing or unusable values take
// the column's initial width.
std::vector<float> clamp_widths(std::span<const Column> columns, std::span<const float> widths);

// The widths the table with that id holds, when it has been shown.
std::optional<std::vector<float>> widths(const tk::Context& ctx, tk::Id id);
// Sets the widths the table starts its next frame with (clamped).
void set_widths(tk::Context& ctx, tk::Id id, std::span<const Column> columns, std::span<const float> widths);
// Drops everything the table keeps, its scroll offset included.
void forget(tk::Context& ctx, tk::Id id);

// Draws the table into `rect`; a heading that is clicked sorts, one that is
// dragged onto another movable heading reports the move. `row` draws the content of each visible row.
TableOutput show(tk::Ui& ui, tk::Id id, tk::Rect rect, std::span<const Column> columns, std::size_t rows,
                 const TableOptions& options, const std::function<void(RowCells&)>& row);

}  // namespace weft_ui::table
