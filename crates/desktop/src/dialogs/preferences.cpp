/*
 * Draws one selectable per option in a row, stores a newly clicked value in current, and returns
 * true only when the choice changed.
 */
#include "dialogs/preferences.hpp"

namespace quarn_desktop::dialogs::preferences {

bool segmented_pill_choice_a11y_query(weft_ui::tk::Ui& ui, std::optional<std::string>& current,
                                      const std::vector<std::pair<std::optional<std::string>, std::string>>& options) {
  bool picked = false;
  ui.horizontal([&](weft_ui::tk::Ui& row) {
    // An option may hold no value; it shows as selected while current is empty.
    for (const auto& [value, label] : options)
      if (row.selectable(current == value, label).clicked && current != value) {
        current = value;
        picked = true;
      }
  });
  return picked;
}

}  // namespace quarn_desktop::dialogs::preferences
