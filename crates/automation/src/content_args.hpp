#pragma once
// The alignment arguments shared by the tools that add text boxes and the
// ones that rewrite existing paragraphs.
#include <expected>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn_automation/error.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_edit/added/types.hpp"

namespace quarn_automation::content {

using Aligns = std::vector<std::optional<quarn_edit::added::types::Align>>;

// "left", "center" (or "centre"), "right" or "justify".
std::expected<quarn_edit::added::types::Align, error::ToolError> parse_align(std::string_view text);
// The optional "aligns" array: at most 4096 entries, each "inherit" or null
// (no choice for that row) or a name `parse_align` reads.
std::expected<std::optional<Aligns>, error::ToolError> opt_aligns(const json::Args& args);

}  // namespace quarn_automation::content
