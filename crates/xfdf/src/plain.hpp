#pragma once
// Cell and element-name rules shared by the plain writers and the merged table.

#include <string>
#include <string_view>

namespace quarn_xfdf {

// Doubles quotation marks and encloses the text when it holds a tab, line
// break, quotation mark or comma.
std::string quote_cell(std::string text);
// Formula guard (looking past leading apostrophes), then quoting.
std::string csv_cell(std::string_view text);
// An XML element name for a field name: characters that cannot stand in a
// name become "_", and "_" leads when the first cannot start one.
std::string element_name(std::string_view field_name);

}  // namespace quarn_xfdf
