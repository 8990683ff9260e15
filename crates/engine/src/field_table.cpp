#include "quarn_engine/field_table.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_set>

namespace quarn_engine::field_table {

namespace {

using quarn_render::inspect::model::PageInfo;

// Every name an existing field occupies: its full name and each parent
// above it (a.b.c takes a.b.c, a.b and a).
std::unordered_set<std::string> taken_names(std::span<const std::string> existing) {
  std::unordered_set<std::string> taken;
  for (const auto& full : existing) {
    taken.insert(full);
    for (auto dot = full.find('.'); dot != std::string::npos; dot = full.find('.', dot + 1)) {
      taken.insert(full.substr(0, dot));
    }
  }
  return taken;
}

std::expected<void, TableError> check_names(std::span<const Cell> cells, std::span<const std::string> existing) {
  auto taken = taken_names(existing);
  std::unordered_set<std::string> used;
  for (const auto& cell : cells) {
    if (cell.name.find('.') != std::string::npos) return std::unexpected(TableError::name_with_period(cell.name));
    if (!used.insert(cell.name).second) return std::unexpected(TableError::duplicate_name(cell.name));
    if (taken.contains(cell.name)) return std::unexpected(TableError::name_exists(cell.name));
  }
  return {};
}

constexpr double kMinExtent = 4.0;

}  // namespace

std::expected<std::vector<PlacedField>, TableError> place_cells(std::span<const Cell> cells, const PageInfo& page,
                                                                std::span<const std::string> existing) {
  if (auto named = check_names(cells, existing); !named) return std::unexpected(named.error());
  // Rows run down the screen: along the page's height when upright or
  // upside down, along its width when turned a quarter.
  const bool quarter = page.rotation == 90 || page.rotation == 270;
  std::vector<PlacedField> placed;
  placed.reserve(cells.size());
  for (const auto& cell : cells) {
    // In double precision, so a cell of exactly four points stays four and
    // the saved rectangle carries no single-precision noise.
    auto [ax, ay] = page.view_to_user_exact(cell.rect.x0, cell.rect.y0);
    auto [bx, by] = page.view_to_user_exact(cell.rect.x1, cell.rect.y1);
    // Checked before min and max, which would pass a NaN over.
    for (double v : {ax, ay, bx, by}) {
      if (!std::isfinite(v)) return std::unexpected(TableError::not_numbers());
    }
    quarn_geom::Rect rect(std::min(ax, bx), std::min(ay, by), std::max(ax, bx), std::max(ay, by));
    const double across = rect.x1 - rect.x0;
    const double up = rect.y1 - rect.y0;
    if ((quarter ? across : up) < kMinExtent) return std::unexpected(TableError::rows_too_short());
    if ((quarter ? up : across) < kMinExtent) return std::unexpected(TableError::column_too_narrow());
    placed.push_back(PlacedField{cell.name, rect});
  }
  return placed;
}

std::expected<edit::Edit, TableError> edit(const FieldTable& table, std::size_t page_index, const PageInfo& page,
                                           std::span<const std::string> existing) {
  auto cells = table.cells();
  if (!cells) return std::unexpected(cells.error());
  auto placed = place_cells(*cells, page, existing);
  if (!placed) return std::unexpected(placed.error());
  std::vector<edit::Edit> adds;
  adds.reserve(placed->size());
  for (auto& cell : *placed) {
    adds.emplace_back(edit::AddField{std::move(cell.name), quarn_forms::author::NewField{}, page_index, cell.rect});
  }
  return edit::Edit(edit::Batch{"Add text field table", std::move(adds)});
}

}  // namespace quarn_engine::field_table
