#pragma once
// A table of text fields drawn by the user: its rows, columns, spacing and
// naming, laid out into cells, each a field name and a rectangle in the
// coordinates the area was drawn in (the engine's tools use the page as
// shown: origin top left, y down, so the first row is the top one).

#include <array>
#include <cstdint>
#include <functional>
#include <span>
#include <string_view>
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <fmt/format.h>

#include "quarn_geom/rect.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_platform/error.hpp"

namespace quarn_forms::table {

inline constexpr std::uint32_t kMaxRows = 100;
inline constexpr std::uint32_t kMaxColumns = 50;
inline constexpr std::uint32_t kMaxFirstRow = 99999;

enum class TableErrorKind : std::uint8_t {
  Rows,
  Columns,
  FirstNumber,
  Numbers,
  RowsTooShort,
  ColumnTooNarrow,
  PeriodInName,
  DuplicateName,
  NameExists,
};

class TableError : public quarn_platform::Error<TableErrorKind> {
 public:
  using Kind = TableErrorKind;

  static TableError rows() { return TableError(Kind::Rows, {}); }
  static TableError columns() { return TableError(Kind::Columns, {}); }
  static TableError first_row() { return TableError(Kind::FirstNumber, {}); }
  static TableError not_numbers() { return TableError(Kind::Numbers, {}); }
  static TableError rows_too_short() { return TableError(Kind::RowsTooShort, {}); }
  static TableError column_too_narrow() { return TableError(Kind::ColumnTooNarrow, {}); }
  static TableError name_with_period(std::string name) { return TableError(Kind::PeriodInName, std::move(name)); }
  static TableError duplicate_name(std::string name) { return TableError(Kind::DuplicateName, std::move(name)); }
  static TableError name_exists(std::string name) { return TableError(Kind::NameExists, std::move(name)); }

  // The English sentence.
  std::string message() const;
  // The sentence through the caller's text lookup, which receives the
  // English template with its placeholder; the placeholder is filled after.
  std::string said(const std::function<std::string(std::string_view)>& translate) const;

 private:
  using Error::Error;
};

// The smallest number from 1 that no field name "Table<digits>..." carries
// (a run of digits too long for 64 bits carries none).
std::uint64_t free_table_number(std::span<const Field> fields);
// A base name for a new table that no existing field's name uses: "Table"
// and free_table_number.
std::string free_base(std::span<const Field> fields);
// The naming pattern of column `number` (the first being 1) of a table
// named `base`: "<base>_N" for the first, "<base>_c<number>_N" after it.
std::string column_pattern(std::string_view base, std::size_t number);

struct Cell {
  std::string name;
  quarn_geom::Rect rect;  // x0 < x1, y0 < y1, in the area's coordinates
  bool operator==(const Cell&) const = default;
};

// A column's naming pattern and its width relative to the other columns.
struct Column {
  std::string name;
  double weight = 1;
  bool operator==(const Column&) const = default;
};

struct FieldTable {
  std::vector<Column> columns;
  // Two opposite corners, in any order.
  std::array<double, 4> area{};
  std::uint32_t rows = 4;
  double row_spacing = 0;
  double column_spacing = 0;
  // The number of the first row; the others count up from it.
  std::uint32_t first_number = 1;

  // One column named base_N, four rows, no spacing, numbered from 1.
  static FieldTable new_(std::array<double, 4> area, std::string_view base);
  // Clamped to 1..50; new columns are named base_cK_N and get the mean
  // weight of the existing ones.
  void set_columns(std::size_t count, std::string_view base);
  // Row by row from the first, each from left to right; the last row and
  // column end exactly at the area's edges.
  std::expected<std::vector<Cell>, TableError> cells() const;

  bool operator==(const FieldTable&) const = default;
};

// The full field name of one cell from its column's pattern: "#", {r},
// {n}, {row}, {c}, {col}, {seq} (or in square brackets, kept) are replaced;
// without a row or sequence token a standalone N takes the row number, or
// it goes at the end.
std::string cell_name(std::string_view pattern, std::uint64_t row, std::uint64_t column, std::uint64_t sequence);
// The template with every occurrence of the placeholder replaced.
std::string say(std::string_view text, std::string_view placeholder, std::string_view value);

}  // namespace quarn_forms::table
