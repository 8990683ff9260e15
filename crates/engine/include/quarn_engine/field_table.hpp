#pragma once
// A table of text fields drawn by the user, turned into one undoable edit
// that adds a text field for every cell. Names are checked before any
// geometry; nothing is changed here, the edit is only returned.

#include <cstddef>
#include <expected>
#include <span>
#include <string>
#include <vector>

#include "quarn_engine/edit.hpp"
#include "quarn_forms/table.hpp"
#include "quarn_geom/rect.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::field_table {

using quarn_forms::table::Cell;
using quarn_forms::table::FieldTable;
using quarn_forms::table::TableError;

// A cell placed on the page: its field name and rectangle in PDF user space.
struct PlacedField {
  std::string name;
  quarn_geom::Rect rect;
  bool operator==(const PlacedField&) const = default;
};

// Checks the cells' names against each other and the existing fields'
// full names (and their parents), then places every cell on the page as
// shown at its rotation; the first failing cell decides.
std::expected<std::vector<PlacedField>, TableError> place_cells(std::span<const Cell> cells,
                                                                const quarn_render::inspect::model::PageInfo& page,
                                                                std::span<const std::string> existing);

// The edit that adds the table's fields to page `page_index`.
std::expected<edit::Edit, TableError> edit(const FieldTable& table, std::size_t page_index,
                                           const quarn_render::inspect::model::PageInfo& page,
                                           std::span<const std::string> existing);

}  // namespace quarn_engine::field_table
