#pragma once
// The measure tool on a drawn page: clicks collect the vertices (snapped to
// the drawing, or kept to 45-degree steps with Shift), keys finish, take
// back and cancel, and the measurement so far is drawn over the page.

#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/measure_ui.hpp"

namespace quarn_desktop::tools::measure_ui {

// Whether the pointer lies within 6 screen points of `vertex` (user space)
// on the page drawn by `xf`.
bool near_vertex(const canvas::xform::PageXform& xf, const quarn_render::inspect::model::PageInfo& page,
                 Point vertex, weft_ui::tk::Vec2 pointer);

// One page's input for the measure tool; answers whether it took the pointer.
bool page_input(weft_ui::tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
                const canvas::page_input::PageGeom& geom, Tool tool);

// The measurement being drawn on this page, up to the pointer.
void overlay(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const canvas::DocView& view,
             const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

}  // namespace quarn_desktop::tools::measure_ui
