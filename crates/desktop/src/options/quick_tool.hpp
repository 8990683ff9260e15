#pragma once
// Reading a quick tool from its option name.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>

#include "quarn_desktop/options/state.hpp"

namespace quarn_desktop::options {

// The quick tool a name selects, or the refusal naming the whole value.
// `custom_stamps` is the number of custom stamps the user has.
std::expected<state::QuickTool, std::string> parse_quick_tool(std::string_view value, std::size_t custom_stamps);

// The group whose remembered member a comment tool becomes.
enum class CommentGroup { Notes, Markup, Drawing };
CommentGroup comment_group(state::comments::CommentTool tool);

}  // namespace quarn_desktop::options
