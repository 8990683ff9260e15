#pragma once
// One spreadsheet grid: the cells of a table recognised on a scanned page,
// the input of the spreadsheet writers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

}  // namespace quarn_export::table
