#pragma once
// The ghost, pill and icon-pill buttons of the chrome and the home screen.
// A button in a disabled region paints dimmed and reports no click.

#include <string_view>

#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

tk::Response ghost_button_sized(tk::Ui& ui, std::string_view icon, std::string_view label, float height);
tk::Response pill_button_marked(tk::Ui& ui, std::string_view label, bool marked, bool focus);
// `label` is already translated.
tk::Response icon_pill(tk::Ui& ui, std::string_view icon, std::string_view label, bool active);
// One row of a menu: `text` (translated) as a selectable line announced as a
// menu item; a disabled entry dims and reports no click.
tk::Response menu_entry(tk::Ui& ui, std::string_view text, bool enabled = true);

}  // namespace quarn_desktop::widgets
