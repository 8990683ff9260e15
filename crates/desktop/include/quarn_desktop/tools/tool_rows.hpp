#pragma once
// The tables of comment and Fill & Sign tools: each tool's icon, label and
// command, the comment groups, and the tool each group remembers.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/state/comment_tool.hpp"

namespace quarn_desktop::tools::tool_rows {

// The comment tools in their fixed order.
using CommentTool = state::comments::CommentTool;
inline constexpr std::size_t kCommentTools = 20;

enum class FillTool : std::uint8_t { Text, Check, Cross, Dot, Line, Date, Signature, Initials };
inline constexpr std::size_t kFillTools = 8;

struct ToolRow {
  std::string_view icon;
  std::string_view label;    // English; empty for the signature marks, whose label depends on state
  std::string_view command;  // its command id; the quick-tool name is the part after the prefix
  std::uint8_t group = 0;    // comment tools only: 0 notes, 1 text markup, 2 drawing
};
const ToolRow& row(CommentTool tool);
const ToolRow& row(FillTool tool);

// The tool a command id starts, or none.
std::optional<CommentTool> comment_from_command(std::string_view id);
std::optional<FillTool> fill_from_command(std::string_view id);
// The active quick tool read as one of these, or none.
std::optional<CommentTool> active_comment(const state::QuickTool& tool);
std::optional<FillTool> active_fill(const state::QuickTool& tool);
state::QuickTool quick_tool(CommentTool tool);
state::QuickTool quick_tool(FillTool tool);

// The members of a comment group in their menu order.
std::vector<CommentTool> group_members(std::uint8_t group);
// The Fill & Sign menu's marks, in order.
inline constexpr std::array<FillTool, 6> kFillMenu = {FillTool::Text, FillTool::Cross, FillTool::Check,
                                                      FillTool::Dot,  FillTool::Line,  FillTool::Date};

// The tool each group button shows and the Fill & Sign tool chosen last.
struct ToolMemory {
  std::array<CommentTool, 3> groups{CommentTool::Note, CommentTool::Highlight, CommentTool::Ink};
  FillTool last_fill = FillTool::Signature;
  // Records a tool chosen by its command or the "tool" option.
  void chose(const state::QuickTool& tool);
  bool operator==(const ToolMemory&) const = default;
};

// The Fill & Sign button's label (English, filled in) for `tool`.
std::string fill_label(FillTool tool, bool active, bool have_signature, bool have_initials);

}  // namespace quarn_desktop::tools::tool_rows
