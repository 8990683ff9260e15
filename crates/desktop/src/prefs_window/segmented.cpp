#include "prefs_window/segmented.hpp"

#include "quarn_desktop/prefs_window/window.hpp"

namespace quarn_desktop::dialogs::preferences {

// The preferences window's own pill row, so the choice looks and answers
// the same wherever it is offered.
bool segmented_pill_choice_a11y_query(weft_ui::tk::Ui& ui, std::optional<std::string>& current,
                                      const std::vector<std::pair<std::optional<std::string>, std::string>>& options) {
  std::vector<prefs_window::Pill<std::optional<std::string>>> pills;
  pills.reserve(options.size());
  for (const auto& [value, label] : options) pills.push_back({label, value, label});
  return prefs_window::segmented_pill_choice(ui, prefs_window::Colours::of(ui.ctx()), current, pills, "").changed;
}

}  // namespace quarn_desktop::dialogs::preferences
