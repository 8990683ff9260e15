#pragma once
// The camera tool on a drawn page: the sheet's four corners are placed and
// dragged, and shown with the photo outside them darkened.

#include "quarn_desktop/canvas/page_tool.hpp"

namespace quarn_desktop::tools::camera_ui::corner_input {

using canvas::DocView;

// The camera tool's pointer input on one drawn page; true when it used the
// pointer.
bool page_input(DocView& view, const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

// The corners on this page, the darkened surround, the outline and the
// handles.
void overlay(const weft_ui::tk::Painter& painter, const DocView& view, const canvas::page_input::PageToolCx& cx,
             const canvas::page_input::PageGeom& geom);

}  // namespace quarn_desktop::tools::camera_ui::corner_input
