#pragma once
// Stand-ins for what the hotbar calls of modules still being built.

#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/prefs/nested.hpp"
#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"


namespace quarn_desktop::dialogs::preferences {
// The segmented choice: true when the user picked another option, which is
// written into `current`.
bool segmented_pill_choice_a11y_query(weft_ui::tk::Ui& ui, std::optional<std::string>& current,
                                      const std::vector<std::pair<std::optional<std::string>, std::string>>& options);
}  // namespace quarn_desktop::dialogs::preferences

namespace quarn_desktop::tools::comments::menu {
std::optional<prefs::Color> quick_bar_colour(weft_ui::tk::Ui& ui, const prefs::Color& colour);
// The new border colour (a colour or none) when the user changed it.
std::optional<std::optional<prefs::Color>> border_colour_button(weft_ui::tk::Ui& ui,
                                                                const std::optional<prefs::Color>& current,
                                                                prefs::Color& swatch);
}  // namespace quarn_desktop::tools::comments::menu
