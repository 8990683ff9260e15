#pragma once
// The calculation-order panel's drawing, kept apart from its data so the
// document view can hold that without the panels' headers.

#include "quarn_desktop/tools/tool_pane.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::calc_order_ui {

// Draws the panel for the pane's document and carries out the frame's act.
void panel(weft_ui::tk::Ui& ui, tool_pane::Pane& pane, const theme::Tokens& tokens);

}  // namespace quarn_desktop::tools::calc_order_ui
