#pragma once
// The navigation rail beside the side panes, drawn for the panes' host: a
// view chosen on it opens or closes the side panel, its commands join the
// frame's.

#include "quarn_desktop/panels/side_panels.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::chrome {

void side_rail(weft_ui::tk::Ui& ui, panels::side_panels::Frame& frame);

}  // namespace quarn_desktop::chrome
