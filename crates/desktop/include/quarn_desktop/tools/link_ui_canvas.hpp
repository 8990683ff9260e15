#pragma once
// The link tool on a drawn page: a rectangle dragged on the page asks for
// a new link there, and the drag box is drawn while it runs.

#include "quarn_desktop/canvas/page_tool.hpp"

namespace quarn_desktop::tools::link_ui {

// Answers whether the drag took the pointer; a finished rectangle of at
// least 4 × 4 screen points becomes the view's new-link request.
bool link_drag(weft_ui::tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
               const canvas::page_input::PageGeom& geom);

void link_overlay(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const canvas::DocView& view,
                  const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

}  // namespace quarn_desktop::tools::link_ui
