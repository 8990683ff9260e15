#pragma once
// The spreadsheet writers: one workbook, XLSX or ODS, with a sheet per
// grid. Header rows are bold (and frozen in XLSX), doubtful cells have a
// light yellow fill.

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_export/table.hpp"

namespace quarn_export::sheet {

// At most 31 characters, []:*?/\ as "_", "Table" for a blank name.
std::string sheet_name(std::string_view name);
// Text for XML content and attributes; tabs, control characters and
// U+FFFE/U+FFFF as spaces, line breaks kept, bytes that are no UTF-8 as
// U+FFFD.
std::string esc(std::string_view text);
// The text's pieces between line feeds.
std::vector<std::string> lines(std::string_view text);

// `source` names the document the tables came from; it goes into a comment.
std::vector<std::uint8_t> xlsx(std::span<const table::TableSheet> sheets, std::string_view source);
std::vector<std::uint8_t> ods(std::span<const table::TableSheet> sheets, std::string_view source);

}  // namespace quarn_export::sheet
