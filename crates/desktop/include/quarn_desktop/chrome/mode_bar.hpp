#pragma once
// The mode bar: the band below the document tab strip with the main menu,
// the mode tabs, the document buttons and the command-search box. It keeps
// nothing of its own between frames; it reads and sets the application's
// mode, dialog slot and palette flag.

#include <string_view>

#include "weft_ui/tk/response.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::chrome {

inline constexpr float kModeBarHeight = 48.0f;

// Draws the band as a top panel of `ui`.
void mode_bar(weft_ui::tk::Ui& ui, QuarnApp& app);

}  // namespace quarn_desktop::chrome

namespace quarn_desktop::widgets {

// One tab of a row of tabs (the mode tabs, and the tab rows of dialogs and
// workflow screens); the caller acts on a click.
weft_ui::tk::Response mode_tab(weft_ui::tk::Ui& ui, std::string_view label, bool selected);

}  // namespace quarn_desktop::widgets
