#pragma once
// The tools that rewrite existing page text, and the reader of their style
// ranges.
#include <expected>
#include <vector>

#include "families.hpp"
#include "quarn_automation/error.hpp"
#include "quarn_edit/text/blocks.hpp"

namespace quarn_automation::json {

// The "ranges" argument: absent or null is none; at most 1024 objects, each
// with "range" [start, end) in UTF-8 bytes of the new text and optional
// formatting. Bounds and overlaps are the rewriter's to check.
std::expected<std::vector<quarn_edit::text::blocks::RangeStyle>, error::ToolError> parse_style_ranges(
    const nlohmann::json* value);

}  // namespace quarn_automation::json

namespace quarn_automation::families {

void add_text_edit(Table& t);

}  // namespace quarn_automation::families
