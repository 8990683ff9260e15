#pragma once
// What every tools panel draws with: its title row, a row label cut to its
// width, the panel fonts by family, and the line that stands for a feature
// not built yet.

#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/fonts.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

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

}  // namespace quarn_desktop::widgets
