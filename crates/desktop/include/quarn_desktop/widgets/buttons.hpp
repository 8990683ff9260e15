#pragma once
// The ghost, pill and icon-pill buttons of the chrome and the home screen.
// A button in a disabled region paints dimmed and reports no click.

#include <functional>
#include <string_view>

#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

tk::Response ghost_button_sized(tk::Ui& ui, std::string_view icon, std::string_view label, float height);
tk::Response pill_button_marked(tk::Ui& ui, std::string_view label, bool marked, bool focus);
// The width a pill button with `label` takes, for laying buttons out from the right.
float pill_button_width(tk::Ui& ui, std::string_view label);
// `label` is already translated.
tk::Response icon_pill(tk::Ui& ui, std::string_view icon, std::string_view label, bool active);
// One row of a menu: `text` (translated) as a selectable line announced as a
// menu item; a disabled entry dims and reports no click.
tk::Response menu_entry(tk::Ui& ui, std::string_view text, bool enabled = true);
// The popup `sub` of the open menu `menu`, beside its entry `opener`: it
// opens while the entry is pointed at or when it is clicked, and `body`
// draws it while it is open. Closing `menu` closes it too. The entry's
// accessible node tells whether it is open.
void sub_menu(tk::Context& ctx, tk::Id menu, tk::Id sub, const tk::Response& opener,
              const std::function<void(tk::Ui&)>& body);

}  // namespace quarn_desktop::widgets
