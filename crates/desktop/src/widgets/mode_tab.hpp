#pragma once
// One tab of a row of tabs: the mode tabs, and the tab rows of dialogs and
// workflow screens.

#include <string_view>

#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

// One tab of a row of tabs (the mode tabs, and the tab rows of dialogs and
// workflow screens); the caller acts on a click.
weft_ui::tk::Response mode_tab(weft_ui::tk::Ui& ui, std::string_view label, bool selected);

}  // namespace quarn_desktop::widgets
