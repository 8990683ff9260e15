// The row layout of list boxes and the choice of the first visible row.

#include <algorithm>
#include <cmath>
#include <limits>

#include "appearance/internal.hpp"
#include "quarn_forms/appearance.hpp"

namespace quarn_forms::appearance {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// Rows are this many times the font size apart.
constexpr double kRowLeading = 1.15;
// The size of rows when the default appearance asks for automatic size.
constexpr double kAutoRowSize = 12;

// /TI as a whole number: an integer, or a real without fraction (saturated).
std::optional<std::int64_t> top_index(const Document& document, const Dict& dict) {
  auto entry = dict.get("TI");
  if (!entry) return std::nullopt;
  auto held = document.resolve(*entry);
  if (held->kind() == Object::Kind::Integer) return held->as_int();
  if (held->kind() != Object::Kind::Real) return std::nullopt;
  const double d = *held->as_f64();
  if (std::isnan(d) || d != std::trunc(d)) return std::nullopt;
  if (d >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (d <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(d);
}

}  // namespace

ListRows list_rows_of(const Document& document, std::string_view field_da, const Dict* field,
                      const Dict& widget) {
  const Da da = parse_da(widget_da(document, widget, field_da));
  auto ti = top_index(document, widget);
  if (!ti && field) ti = top_index(document, *field);
  ListRows rows;
  rows.top = ti && *ti > 0 ? static_cast<std::size_t>(*ti) : 0;
  rows.pad = border_width(document, widget) + 2;
  rows.size = da.size > 0 ? da.size : kAutoRowSize;
  rows.row_height = kRowLeading * rows.size;
  return rows;
}

std::size_t top_showing(const ListRows& rows, std::span<const std::size_t> selected, std::size_t visible,
                        std::size_t options) {
  const std::size_t v = std::max<std::size_t>(visible, 1);
  std::size_t t = rows.top;
  if (!selected.empty()) {
    const auto [lo_at, hi_at] = std::minmax_element(selected.begin(), selected.end());
    const std::size_t lo = *lo_at;
    const std::size_t hi = *hi_at;
    const std::size_t end =
        t > std::numeric_limits<std::size_t>::max() - v ? std::numeric_limits<std::size_t>::max() : t + v;
    if (lo < t || hi >= end) {
      if (lo < t || hi - lo >= v) {
        t = lo;
      } else {
        // The last selected option in the last row.
        t = hi >= v - 1 ? hi - (v - 1) : 0;
      }
    }
  }
  const std::size_t last = options > v ? options - v : 0;
  return std::min(t, last);
}

}  // namespace quarn_forms::appearance
