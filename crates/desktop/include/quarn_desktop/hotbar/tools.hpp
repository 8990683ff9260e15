#pragma once
// The fixed row of core tools at the head of the hotbar (Select, Hand, the
// three comment-tool groups, text editing, Fill & Sign) and the controls of
// the active tool behind it, with the tables of comment and Fill & Sign
// tools they show.

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"

namespace quarn_desktop::hotbar {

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

void core_tool_buttons(tk::Ui& ui, Frame& frame, float size, Flyout flyout, const theme::Tokens& tokens);
void active_tool_controls(tk::Ui& ui, Frame& frame, tk::Color32 divider, bool vertical);
// The border of a Fill & Sign text box: width, colour and shape.
void fill_text_border_controls(tk::Ui& ui, Frame& frame, bool vertical);

// ---- The controls' values (pure) ----

// A border colour as it is stored and as an edit carries it: every
// component finite and clamped to 0..1, else no colour at all.
std::optional<prefs::Color> sanitized_colour(const std::optional<prefs::Color>& colour);

// The border widths offered and their text ("None", "0.5 pt", …).
inline constexpr std::array<float, 6> kBorderWidths = {0, 0.5f, 1, 1.5f, 2, 3};
std::string width_text(float width);

// The changes that turn a selected text's border `from` into `to`, in the
// order width, colour, shape; the colour already sanitised.
std::vector<PropertyChange> border_changes(const Border& from, Border to);
// Whether a font size edit is needed: sizes equal to three decimals are.
bool font_size_differs(std::optional<double> current, double chosen);

}  // namespace quarn_desktop::hotbar
