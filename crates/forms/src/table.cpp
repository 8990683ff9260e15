/*
 * Lays out a grid of equally high rows and weighted columns inside an area and names each cell
 * from its column's pattern. column_pattern writes patterns that cell_name later fills with
 * numbers, and free_base proposes a base whose table number no field uses yet. FieldTable::cells
 * validates the settings, computes the edges and returns either the full grid or the first error
 * met. Error texts are kept as English templates, translated first and given their values
 * afterwards.
 */
#include "quarn_forms/table.hpp"
#include "quarn_platform/ascii.hpp"

#include <charconv>
#include <cmath>
#include <set>
#include <system_error>
#include <string>

#include "quarn_forms/error.hpp"
#include "text.hpp"

namespace quarn_forms::table {

namespace {

// Smallest cell width or height accepted; the comparisons are strict, so exactly 4 passes.
constexpr double kMinExtent = 4;

bool separator(char c) { return c == '-' || c == '/' || c == ':' || c == '_'; }

// NaN fails both halves and is refused along with negative and infinite values. Zero lets
// neighbouring cells touch.
bool usable_spacing(double g) { return g == 0 || (std::isfinite(g) && g > 0); }

}  // namespace

// The first column gets no column part: base Table1 gives Table1_N, then Table1_c2_N. cell_name
// replaces the closing N with the row, so row 3 of the second column becomes Table1_c2_3.
std::string column_pattern(std::string_view base, std::size_t number) {
  if (number <= 1) return std::string(base) + "_N";
  return std::string(base) + "_c" + std::to_string(number) + "_N";
}

// Finds the lowest number from 1 up that no field name carries right after the prefix, whatever
// follows the digits. With Table1_1, Table1_c2_1 and Table3 the answer is 2.
std::uint64_t free_table_number(std::span<const Field> fields) {
  static constexpr std::string_view kPrefix = "Table";
  std::set<std::uint64_t> taken;
  for (const auto& field : fields) {
    std::string_view name = field.name;
    if (!name.starts_with(kPrefix)) continue;
    name.remove_prefix(kPrefix.size());
    std::size_t digits = 0;
    while (digits < name.size() && name[digits] >= '0' && name[digits] <= '9') ++digits;
    if (digits == 0) continue;
    std::uint64_t n = 0;
    // A run too long for 64 bits names no table number.
    const auto [end, ec] = std::from_chars(name.data(), name.data() + digits, n);
    if (ec != std::errc{} || end != name.data() + digits) continue;
    taken.insert(n);
  }
  std::uint64_t n = 1;
  while (taken.contains(n)) ++n;
  return n;
}

std::string free_base(std::span<const Field> fields) { return "Table" + std::to_string(free_table_number(fields)); }

std::string TableError::message() const {
  return said([](std::string_view english) { return std::string(english); });
}

// translate receives the template with its placeholder still inside, so the text to look up is the
// same for every value and a translation can put the placeholder elsewhere in the sentence.
std::string TableError::said(const std::function<std::string(std::string_view)>& translate) const {
  switch (kind()) {
    case Kind::Rows:
      return say(translate("a table has 1 to {max} rows"), "{max}", std::to_string(kMaxRows));
    case Kind::Columns:
      return say(translate("a table has 1 to {max} columns"), "{max}", std::to_string(kMaxColumns));
    case Kind::FirstNumber:
      return say(translate("the first row number can be at most {max}"), "{max}", std::to_string(kMaxFirstRow));
    case Kind::Numbers:
      return translate(
          "the area, the spacing and the column widths must be numbers, the spacing 0 or more and each width "
          "more than 0");
    case Kind::RowsTooShort:
      return translate("the rows are too short: make the area taller, or use fewer rows or less row spacing");
    case Kind::ColumnTooNarrow:
      return translate(
          "a column is too narrow: make the area wider, give the column more of it, or use fewer columns or "
          "less column spacing");
    case Kind::PeriodInName:
      return say(translate("field names can't contain a period: {name}"), "{name}", quoted(text()));
    case Kind::DuplicateName:
      return say(translate("two cells would both be named {name}"), "{name}", quoted(text()));
    case Kind::NameExists:
      return say(translate("a field named {name} already exists"), "{name}", quoted(text()));
  }
  return text();
}

// Replaces each occurrence of placeholder, braces included, in one pass. Inserted values aren't
// scanned again, so a field named {name} can't set off another replacement. Other tokens and an
// unclosed brace are copied unchanged.
std::string say(std::string_view text, std::string_view placeholder, std::string_view value) {
  std::string out;
  std::size_t at = 0;
  while (at < text.size()) {
    const auto open = text.find('{', at);
    if (open == std::string_view::npos) break;
    const auto close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    out.append(text.substr(at, open - at));
    const auto token = text.substr(open, close - open + 1);
    if (token == placeholder)
      out.append(value);
    else
      out.append(token);
    at = close + 1;
  }
  out.append(text.substr(std::min(at, text.size())));
  return out;
}

// Tokens are filled first, in either letter case; square brackets work like braces but stay in the
// name, so qty[r] in row 3 becomes qty[3]. If that places neither a row nor a sequence number, the
// row replaces a lone n or else goes at the end: Item_N gives Item_3 and Total gives Total3.
std::string cell_name(std::string_view pattern, std::uint64_t row, std::uint64_t column, std::uint64_t sequence) {
  const std::string_view text = detail::trim(pattern);
  std::string out;
  bool placed_row = false;
  for (std::size_t i = 0; i < text.size();) {
    const char c = text[i];
    if (c == '#') {
      out += std::to_string(row);
      placed_row = true;
      ++i;
      continue;
    }
    if (c == '{' || c == '[') {
      const char close = c == '{' ? '}' : ']';
      const auto end = text.find(close, i + 1);
      if (end != std::string_view::npos) {
        const std::string word = quarn_platform::ascii::lower(text.substr(i + 1, end - i - 1));
        std::optional<std::uint64_t> number;
        if (word == "r" || word == "n" || word == "row") {
          number = row;
          placed_row = true;
        } else if (word == "c" || word == "col") {
          number = column;
        } else if (word == "seq") {
          number = sequence;
          // A sequence number already differs from row to row, so no row is added. A column number
          // doesn't, which is why that case leaves placed_row false.
          placed_row = true;
        }
        if (number) {
          if (c == '[') out += '[';
          out += std::to_string(*number);
          if (c == '[') out += ']';
          i = end + 1;
          continue;
        }
      }
    }
    // Unknown words are copied one character at a time, so a token inside them is still found:
    // {x#} in row 3 gives {x3}.
    out += c;
    ++i;
  }
  if (placed_row) return out;
  if (out == "n" || out == "N") return std::to_string(row);
  std::string named;
  bool replaced = false;
  for (std::size_t i = 0; i < out.size(); ++i) {
    const char c = out[i];
    // A leading n doesn't count, so N_x in row 3 becomes N_x3. Neighbours are read from out, which
    // this loop leaves unchanged, so both letters in a_n_n are replaced.
    const bool alone = (c == 'n' || c == 'N') && i > 0 && separator(out[i - 1]) &&
                       (i + 1 == out.size() || separator(out[i + 1]));
    if (alone) {
      named += std::to_string(row);
      replaced = true;
    } else {
      named += c;
    }
  }
  if (!replaced) named += std::to_string(row);
  return named;
}

FieldTable FieldTable::new_(std::array<double, 4> area, std::string_view base) {
  FieldTable t;
  t.area = area;
  t.columns.push_back(Column{column_pattern(base, 1), 1});
  return t;
}

// Clamps count to 1 through kMaxColumns. Shrinking drops columns from the end; growing keeps
// existing names and weights and uses base just for the new ones.
void FieldTable::set_columns(std::size_t count, std::string_view base) {
  const std::size_t c = std::min<std::size_t>(std::max<std::size_t>(count, 1), kMaxColumns);
  if (columns.size() >= c) {
    columns.resize(c);
    return;
  }
  double sum = 0;
  for (const auto& col : columns) sum += col.weight;
  // The mean gives a new column an average share: weights 1 and 3 grown to three columns add a 2,
  // a third of the total 6.
  const double mean = columns.empty() ? 0 : sum / static_cast<double>(columns.size());
  const double weight = std::isfinite(mean) && mean > 0 ? mean : 1;
  while (columns.size() < c) columns.push_back(Column{column_pattern(base, columns.size() + 1), weight});
}

std::expected<std::vector<Cell>, TableError> FieldTable::cells() const {
  // These checks come before the arithmetic: zero rows would divide by zero, and an empty column
  // list would leave total at 0.
  if (rows < 1 || rows > kMaxRows) return std::unexpected(TableError::rows());
  if (columns.empty() || columns.size() > kMaxColumns) return std::unexpected(TableError::columns());
  if (first_number > kMaxFirstRow) return std::unexpected(TableError::first_row());
  for (double v : area)
    if (!std::isfinite(v)) return std::unexpected(TableError::not_numbers());
  if (!usable_spacing(row_spacing) || !usable_spacing(column_spacing))
    return std::unexpected(TableError::not_numbers());
  double total = 0;
  for (const auto& col : columns) {
    if (!std::isfinite(col.weight) || !(col.weight > 0)) return std::unexpected(TableError::not_numbers());
    total += col.weight;
  }
  // The area may be given by any two opposite corners.
  const double left = std::min(area[0], area[2]), right = std::max(area[0], area[2]);
  const double bottom = std::min(area[1], area[3]), top = std::max(area[1], area[3]);
  const auto count = static_cast<double>(columns.size());
  // Width left for cells once the gaps are taken out. Too much spacing makes it negative, and the
  // width test in the loop then refuses the first column.
  const double shared = right - left - (count - 1) * column_spacing;
  const double height = (top - bottom - (rows - 1) * row_spacing) / rows;
  // Finite inputs can still overflow when summed or multiplied, so the results are tested as well.
  if (!std::isfinite(shared) || !std::isfinite(height) || !std::isfinite(total))
    return std::unexpected(TableError::not_numbers());
  if (height < kMinExtent) return std::unexpected(TableError::rows_too_short());

  std::vector<std::pair<double, double>> xs;
  double before = 0;
  for (std::size_t j = 0; j < columns.size(); ++j) {
    const double after = before + columns[j].weight;
    // Edges come from the running weight, not from the previous edge, so rounding doesn't build
    // up, and the last one is exactly right. From 0 to 210 with spacing 10 and weights 1 and 3,
    // shared is 200 and the columns span 0 to 50 and 60 to 210.
    const double x0 = left + static_cast<double>(j) * column_spacing + shared * before / total;
    const double x1 = j + 1 == columns.size() ? right
                                              : left + static_cast<double>(j) * column_spacing + shared * after / total;
    if (x1 - x0 < kMinExtent) return std::unexpected(TableError::column_too_narrow());
    xs.emplace_back(x0, x1);
    before = after;
  }
  std::vector<std::pair<double, double>> ys;
  for (std::uint32_t k = 0; k < rows; ++k) {
    const double y0 = bottom + k * (height + row_spacing);
    const double y1 = k + 1 == rows ? top : y0 + height;
    if (y1 - y0 < kMinExtent) return std::unexpected(TableError::rows_too_short());
    ys.emplace_back(y0, y1);
  }
  std::vector<Cell> out;
  out.reserve(static_cast<std::size_t>(rows) * columns.size());
  for (std::uint32_t k = 0; k < rows; ++k) {
    for (std::size_t j = 0; j < columns.size(); ++j) {
      const std::uint64_t row = std::uint64_t{first_number} + k;
      // The sequence runs on across rows: starting from 5 with three columns, the second row is
      // number 6 and its first cell has sequence 8. Widening to 64 bits first keeps the sums from
      // wrapping.
      const std::uint64_t sequence = std::uint64_t{first_number} + std::uint64_t{k} * columns.size() + j;
      out.push_back(Cell{cell_name(columns[j].name, row, j + 1, sequence),
                         quarn_geom::Rect{xs[j].first, ys[k].first, xs[j].second, ys[k].second}});
    }
  }
  return out;
}

}  // namespace quarn_forms::table
