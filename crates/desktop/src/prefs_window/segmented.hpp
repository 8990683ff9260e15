#pragma once
// Controls of the preferences window that other screens use too.

#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::preferences {

// The segmented choice: one row of options, the current one marked. True
// when the user picked another option, which is written into `current`.
bool segmented_pill_choice_a11y_query(weft_ui::tk::Ui& ui, std::optional<std::string>& current,
                                      const std::vector<std::pair<std::optional<std::string>, std::string>>& options);

}  // namespace quarn_desktop::dialogs::preferences
