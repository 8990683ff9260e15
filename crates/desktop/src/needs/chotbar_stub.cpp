/*
 * Draws a working row of choices for the hotbar, while the two colour controls draw nothing and
 * report no change.
 */
#include "chotbar.hpp"

#include "quarn_desktop/app/app.hpp"


namespace quarn_desktop::dialogs::preferences {

bool segmented_pill_choice_a11y_query(weft_ui::tk::Ui& ui, std::optional<std::string>& current,
                                      const std::vector<std::pair<std::optional<std::string>, std::string>>& options) {
  bool picked = false;
  ui.horizontal([&](weft_ui::tk::Ui& row) {
    for (const auto& [value, label] : options)
      if (row.selectable(current == value, label).clicked && current != value) {
        // Written at once, so options drawn later in this row already compare with the new value;
        // those drawn earlier catch up on the next pass.
        current = value;
        picked = true;
      }
  });
  return picked;
}

}  // namespace quarn_desktop::dialogs::preferences

namespace quarn_desktop::tools::comments::menu {

std::optional<prefs::Color> quick_bar_colour(weft_ui::tk::Ui&, const prefs::Color&) { return std::nullopt; }

std::optional<std::optional<prefs::Color>> border_colour_button(weft_ui::tk::Ui&, const std::optional<prefs::Color>&,
                                                                prefs::Color&) {
  // The outer none means unchanged; an inner none would mean no border colour.
  return std::nullopt;
}

}  // namespace quarn_desktop::tools::comments::menu
