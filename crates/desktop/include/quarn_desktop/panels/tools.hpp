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

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/tool_pane.hpp"
#include "quarn_desktop/tools/tool_asks.hpp"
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

// What the Tools pane's panels read and change for a frame (tools/tool_pane.hpp).
using ::quarn_desktop::tools::tool_pane::Pane;

// The group's ready items by section; the command chosen this frame.
std::optional<std::string> tool_detail(tk::Ui& ui, const quarn_engine::catalog::ToolGroup& group,
                                       const theme::Tokens& tokens, const Pane& pane);

// The compact list of every group with ready items, with pin toggles and
// "View more"; the group opened or pinned is asked for.
void all_tools(tk::Ui& ui, Pane& pane, const theme::Tokens& tokens);

// The group the mode shows in the Tools pane: "edit", "export",
// "fill_sign"; none (the All tools list) for the other modes.
std::optional<std::string_view> mode_group(state::Mode mode);

// Asks for the way back to the All tools list (QuarnApp::back_to_all_tools
// carries it out once the frame has drawn).
void back_to_all_tools(Pane& pane);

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
