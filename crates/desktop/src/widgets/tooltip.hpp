#pragma once
// Hover text: a small themed box under a widget once the pointer has rested
// on it for the theme's tooltip delay.

#include <string_view>

#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

void hover_text(tk::Ui& ui, const tk::Response& response, std::string_view text);
// The same for a widget drawn straight on the context (the menu bar's rows).
void hover_text(tk::Context& ctx, const tk::Response& response, std::string_view text);
// The same for a widget that may be disabled: the toolkit hovers no
// disabled widget, so the pointer being over it stands in.
void hover_text_always(tk::Ui& ui, const tk::Response& response, std::string_view text);

}  // namespace quarn_desktop::widgets
