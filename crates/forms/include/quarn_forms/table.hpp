#pragma once
// A table of text fields drawn by the user: its cells, each a field name
// and a rectangle in displayed page coordinates (the page as shown at its
// rotation, origin top left, y down). Laying the cells out from the drawn
// area is not built yet: a table answers that it is not available.

#include <cstdint>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quarn_geom/rect.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_forms::table {

inline constexpr std::uint32_t kMaxRows = 100;
inline constexpr std::uint32_t kMaxColumns = 50;
inline constexpr std::uint32_t kMaxFirstRow = 99999;

enum class TableErrorKind : std::uint8_t {
  Rows,
  Columns,
  FirstRow,
  NotNumbers,
  RowsTooShort,
  ColumnTooNarrow,
  NameWithPeriod,
  DuplicateName,
  NameTaken,
  // A part of field tables this build does not carry; the text names it.
  Unavailable,
};

class TableError : public quarn_platform::Error<TableErrorKind> {
 public:
  using Kind = TableErrorKind;

  static TableError rows() { return TableError(Kind::Rows, {}); }
  static TableError columns() { return TableError(Kind::Columns, {}); }
  static TableError first_row() { return TableError(Kind::FirstRow, {}); }
  static TableError not_numbers() { return TableError(Kind::NotNumbers, {}); }
  static TableError rows_too_short() { return TableError(Kind::RowsTooShort, {}); }
  static TableError column_too_narrow() { return TableError(Kind::ColumnTooNarrow, {}); }
  static TableError name_with_period(std::string name) { return TableError(Kind::NameWithPeriod, std::move(name)); }
  static TableError duplicate_name(std::string name) { return TableError(Kind::DuplicateName, std::move(name)); }
  static TableError name_taken(std::string name) { return TableError(Kind::NameTaken, std::move(name)); }
  static TableError unavailable(std::string what) { return TableError(Kind::Unavailable, std::move(what)); }

  std::string message() const {
    switch (kind()) {
      case Kind::Rows:
        return fmt::format("a table has 1 to {} rows", kMaxRows);
      case Kind::Columns:
        return fmt::format("a table has 1 to {} columns", kMaxColumns);
      case Kind::FirstRow:
        return fmt::format("the first row number can be at most {}", kMaxFirstRow);
      case Kind::NotNumbers:
        return "the area, the spacing and the column widths must be numbers, the spacing 0 or more and each width "
               "more than 0";
      case Kind::RowsTooShort:
        return "the rows are too short: make the area taller, or use fewer rows or less row spacing";
      case Kind::ColumnTooNarrow:
        return "a column is too narrow: make the area wider, give the column more of it, or use fewer columns or "
               "less column spacing";
      case Kind::NameWithPeriod:
        return "field names can't contain a period: " + text();
      case Kind::DuplicateName:
        return "two cells would both be named " + text();
      case Kind::NameTaken:
        return "a field named " + text() + " already exists";
      case Kind::Unavailable:
        return text() + " is not available in this build";
    }
    return text();
  }

 private:
  using Error::Error;
};

struct Cell {
  std::string name;
  quarn_geom::Rect rect;  // x0, y0, x1, y1 in displayed coordinates
  bool operator==(const Cell&) const = default;
};

// The table the user drew. Its layout settings arrive with the table tool;
// until then it has no cells to give.
class FieldTable {
 public:
  std::expected<std::vector<Cell>, TableError> cells() const {
    return std::unexpected(TableError::unavailable("laying out a field table"));
  }
};

}  // namespace quarn_forms::table
