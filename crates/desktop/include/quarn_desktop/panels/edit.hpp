#pragma once
// The Edit panel of the Tools pane (the tool group "edit"): its header, the
// quick page actions, the rows of content to add and of related groups, the
// drop-down of a row that offers several commands, and the stamp palette of
// the group "stamp". None of them runs anything: they fill slots the Tools
// pane carries out after drawing.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_engine/catalog.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::panels::edit {

namespace tk = weft_ui::tk;

// What the Edit panel asks for this frame; a later choice replaces an
// earlier one.
struct Slots {
  std::optional<std::string> command;  // run through QuarnApp::run_command
  std::optional<std::string> group;    // opened in the Tools pane
};

// The header row: the way back when `offer_back` (then the translated
// `title`, else "Edit"), Preferences and Close. Back and Close change the
// tool state; Preferences fills the command slot.
void edit_panel_header(tk::Ui& ui, tools::Pane& pane, bool offer_back, std::string_view title,
                       const theme::Tokens& tokens, std::optional<std::string>& command);

// The rotate, insert, delete and extract tiles of the catalogue's items,
// sharing the width: each shows its item's icon and label and is enabled
// while its command can run.
void quick_page_actions(tk::Ui& ui, const tools::Pane& pane,
                        std::span<const quarn_engine::catalog::ToolSection> sections,
                        std::optional<std::string>& command);

// One clickable 34-point row of a tools list; a planned row is drawn in the
// weaker colours but still answers clicks.
tk::Response edit_row(tk::Ui& ui, const theme::Tokens& tokens, std::string_view icon, std::string_view label,
                      bool planned);

// Turns `row` into a drop-down of the commands `ids` (a triangle at `at`);
// the id picked this frame.
std::optional<std::string> actions_menu(const tools::Pane& pane, tk::Ui& ui, const tk::Response& row,
                                        std::span<const std::string_view> ids, tk::Vec2 at,
                                        tk::Color32 colour);

// The Edit panel's list under its header and format section.
void edit_panel(tk::Ui& ui, const tools::Pane& pane, const theme::Tokens& tokens,
                std::span<const quarn_engine::catalog::ToolSection> sections, Slots& slots);

// The standard stamps by group, then the custom stamps.
void stamp_palette(tk::Ui& ui, tools::Pane& pane, const theme::Tokens& tokens);

}  // namespace quarn_desktop::panels::edit
