#include "quarn_desktop/tools/comments/menu.hpp"

namespace quarn_desktop::tools::comments::menu {

// The colour chooser these buttons open comes with the comment tools'
// menus, which this build does not have yet: until then the buttons draw
// nothing and nothing is ever chosen, so the settings keep their values.
std::optional<prefs::Color> quick_bar_colour(weft_ui::tk::Ui&, const prefs::Color&) { return std::nullopt; }

std::optional<std::optional<prefs::Color>> border_colour_button(weft_ui::tk::Ui&, const std::optional<prefs::Color>&,
                                                                prefs::Color&) {
  return std::nullopt;
}

}  // namespace quarn_desktop::tools::comments::menu
