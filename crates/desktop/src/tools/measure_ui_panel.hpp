#pragma once
// The measurement panel of the Tools pane: the kind of measurement, the
// reading being drawn, snapping, the drawing scale and the saved
// measurements.

#include "quarn_desktop/tools/tool_pane.hpp"

namespace quarn_desktop::tools::measure_ui {

// Draws the panel for the pane's active view and carries out what was
// asked in it this frame; the export is asked of the application.
void panel_body(weft_ui::tk::Ui& ui, tool_pane::Pane& pane, const theme::Tokens& tokens);

}  // namespace quarn_desktop::tools::measure_ui
