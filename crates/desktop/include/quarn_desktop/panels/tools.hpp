#pragma once
// The Tools pane's shared drawing: the header row and the one-line row
// label of every tools panel, a tool group's item list, the compact All
// tools list, and the small rules for entering and leaving a group.

#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_engine/catalog.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::panels::tools {

namespace tk = weft_ui::tk;

// The optional button before a header's title; both texts are English.
struct HeaderButton {
  std::string_view icon;
  std::string_view tooltip;
};
struct HeaderClicks {
  bool leading = false;
  bool close = false;
};

// The title row of a tools panel (title in English), then a separator.
HeaderClicks panel_header(tk::Ui& ui, const theme::Tokens& tokens, std::string_view title,
                          std::optional<HeaderButton> leading);

// One line of text with its left edge at x and its middle at y, cut with
// "…" beyond `max_width`; true when it was cut.
bool row_label(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 colour, float x,
               float y, float max_width);

// The group's ready items by section; the command chosen this frame.
std::optional<std::string> tool_detail(tk::Ui& ui, const quarn_engine::catalog::ToolGroup& group,
                                       const theme::Tokens& tokens, QuarnApp& app);

// The compact list of every group with ready items, with pin toggles and
// "View more"; it changes the application's state itself.
void all_tools(tk::Ui& ui, QuarnApp& app, const theme::Tokens& tokens);

// The group the mode shows in the Tools pane: "edit", "export",
// "fill_sign"; none (the All tools list) for the other modes.
std::optional<std::string_view> mode_group(state::Mode mode);

// Back to the All tools list: no group, the All tools mode (set directly),
// and text editing left.
void back_to_all_tools(QuarnApp& app);
// Ends adding or editing text: the page tool goes back to Select.
void leave_text_editing(QuarnApp& app);

// ---- Small drawing helpers of the tools panels ----

// The named family's font ("semibold", "medium"), or the proportional one
// when the context has no such family.
tk::FontId family_font(const tk::Context& ctx, float size, std::string_view family);
// "{label} — Planned" in the UI language (`label` already translated).
std::string planned_text(std::string_view label);
// The hover text of a control drawn disabled because its feature is not
// built yet; it is also the control's accessible description.
void planned_hover(tk::Ui& ui, const tk::Response& response, std::string_view label);
// A disabled line standing for a panel that is not built yet.
void planned_line(tk::Ui& ui, const theme::Tokens& tokens, std::string_view label);
// A vertical scroll area over `rect` whose content height is measured each
// frame and kept under `id`.
void scroll_column(tk::Ui& ui, tk::Id id, tk::Rect rect, const std::function<void(tk::Ui&)>& body);

}  // namespace quarn_desktop::panels::tools
