#pragma once
// One spreadsheet grid: the cells of a table recognised on a scanned page,
// the input of the spreadsheet writers.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_ocr/ocr.hpp"
#include "quarn_ocr/tables.hpp"

namespace quarn_export::table {

struct TableCell {
  std::string text;  // lines separated by line feeds
  std::uint32_t row = 0, column = 0;
  std::uint32_t column_span = 1, row_span = 1;
  bool marked = false;  // doubtful: highlighted by the writers
};

struct TableSheet {
  std::string name;                  // before sanitising
  std::vector<TableCell> cells;      // by row, then column
  std::vector<float> column_widths;  // pixels of the page image
  std::uint32_t columns = 0, rows = 0;
  std::uint32_t header_rows = 0;

  // The cell whose top-left square is at (row, column).
  const TableCell* cell(std::uint32_t row, std::uint32_t column) const;
};

// One ruled table as a sheet: every word goes to the block of the grid
// holding its centre (turned into the grid's frame), the words of a block
// are joined in reading order, and a block holding a word read below
// `threshold` is marked when `mark_doubtful` is set. Words whose centre lies
// in an ignore zone (edges included) or outside the grid are left out.
TableSheet sheet_from_grid_marked(const quarn_ocr::tables::TableGrid& grid, std::span<const quarn_ocr::Word> words,
                                  std::uint32_t width, std::uint32_t height, std::string_view name,
                                  std::span<const std::array<float, 4>> ignore_zones, bool mark_doubtful,
                                  float threshold);

}  // namespace quarn_export::table
