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
#include "quarn_desktop/tools/tool_rows.hpp"

namespace quarn_desktop::hotbar {

// The tables of tools the core buttons show (tools/tool_rows.hpp).
using tools::tool_rows::CommentTool;
using tools::tool_rows::kCommentTools;
using tools::tool_rows::FillTool;
using tools::tool_rows::kFillTools;
using tools::tool_rows::ToolRow;
using tools::tool_rows::row;
using tools::tool_rows::comment_from_command;
using tools::tool_rows::fill_from_command;
using tools::tool_rows::active_comment;
using tools::tool_rows::active_fill;
using tools::tool_rows::quick_tool;
using tools::tool_rows::group_members;
using tools::tool_rows::kFillMenu;
using tools::tool_rows::ToolMemory;
using tools::tool_rows::fill_label;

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
