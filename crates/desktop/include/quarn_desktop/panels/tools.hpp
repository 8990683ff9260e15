#pragma once
// The Tools pane's shared drawing: the header row and the one-line row
// label of every tools panel, a tool group's item list, the compact All
// tools list, and the small rules for entering and leaving a group.

#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/panels/tool_asks.hpp"
#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/panel_header.hpp"
#include "quarn_desktop/widgets/scroll.hpp"
#include "quarn_engine/catalog.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}
namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::panels::tools {

namespace tk = weft_ui::tk;

// What the Tools pane's panels read and change for a frame, and what they
// asked for. The tool state is theirs to change (a group shown, the pane
// closed, a page tool chosen); commands and changes of mode are asked, and
// carried out once the frame has drawn.
struct Pane {
  state::ToolState& tools;
  canvas::DocView* view = nullptr;                        // the active tab's view
  const quarn_engine::document::Document* doc = nullptr;  // its document
  bool document = false;                                  // a document tab is active
  std::span<const std::string> pinned_tools;              // groups pinned to the home screen
  // Whether a command can run now.
  std::function<bool(const quarn_engine::commands::CommandSpec&)> enabled;
  // Asked while drawing, in the order asked.
  std::vector<panels::ToolAsk> tool_asks;
  std::vector<std::string> commands;  // catalogue commands
  // The custom stamps, and what the stamp palette asked of them.
  std::vector<prefs::CustomStamp>* custom_stamps = nullptr;
  bool create_stamp = false;
  // Fill & Sign's saved signature and initials, for their entries.
  const prefs::SavedSig* signature = nullptr;
  const prefs::SavedSig* initials = nullptr;
  // The unit measurements start in.
  prefs::Unit units = prefs::Unit::Inches;
  // Draws the scanned-table screen (the application's).
  std::function<void(tk::Ui&, const theme::Tokens&)> ocr_tables;
};

// The group's ready items by section; the command chosen this frame.
std::optional<std::string> tool_detail(tk::Ui& ui, const quarn_engine::catalog::ToolGroup& group,
                                       const theme::Tokens& tokens, const Pane& pane);

// The compact list of every group with ready items, with pin toggles and
// "View more"; the group opened or pinned is asked for.
void all_tools(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens);

// The group the mode shows in the Tools pane: "edit", "export",
// "fill_sign"; none (the All tools list) for the other modes.
std::optional<std::string_view> mode_group(state::Mode mode);

// Back to the All tools list: no group, the All tools mode (set directly),
// and text editing left.
void back_to_all_tools(state::ToolState& tools);
// Ends adding or editing text: the page tool goes back to Select.
void leave_text_editing(state::ToolState& tools);

// ---- Small drawing helpers of the tools panels (widgets/panel_header.hpp) ----

using widgets::family_font;
using widgets::HeaderButton;
using widgets::HeaderClicks;
using widgets::panel_header;
using widgets::planned_hover;
using widgets::planned_line;
using widgets::planned_text;
using widgets::row_label;
// A vertical scroll area over `rect` whose content height is measured each
// frame and kept under `id`.
using widgets::scroll_column;

}  // namespace quarn_desktop::panels::tools
