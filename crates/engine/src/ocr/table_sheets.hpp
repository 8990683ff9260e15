#pragma once
// The sheets of a table export after they are built: header rows, the
// comparable form of a row, tables side by side joined into one sheet, the
// summary sheet of similar tables and the count of doubtful cells.

#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "case_fold.hpp"
#include "quarn_engine/ocr/tables.hpp"
#include "quarn_export/table.hpp"

namespace quarn_engine::ocr::tables {

using quarn_export::table::TableSheet;

// 1 to 3: the rows from the first filled one that hold two or more short
// texts, none of them a number.
std::size_t detect_header_rows(const TableSheet& sheet);
// One text per column: white space runs as single spaces, lower-cased.
std::vector<std::string> normalized_row(const TableSheet& sheet, std::uint32_t row);
// The sheets sharing header rows and column count stacked into a last sheet
// "Сводная", with repeated headers dropped; none when no two sheets match.
std::optional<std::pair<TableSheet, std::vector<TableMergeGroup>>> summary_sheet(std::span<const TableSheet> sheets);
using BoxedSheet = std::pair<TableSheet, PixelRect>;
// Left to right with a narrow spacer column between them, when every pair
// of neighbours overlaps by at least half the smaller height.
std::optional<TableSheet> join_side_by_side(std::vector<BoxedSheet> tables);
std::size_t count_uncertain_cells(std::span<const TableSheet> sheets);

// Whether the whole trimmed text reads as a plain decimal number (or inf,
// infinity, nan).
bool is_number(std::string_view text);
// Maximal runs of characters that are not Unicode white space.
std::size_t count_words(std::string_view text);
std::string_view trim_text(std::string_view text);
// Trimmed of Unicode white space, then lower-cased with the full mapping.
std::string key_of(std::string_view text);

}  // namespace quarn_engine::ocr::tables
