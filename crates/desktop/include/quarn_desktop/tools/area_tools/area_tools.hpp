#pragma once
// The page tools that answer a drag with a rectangle: Crop turns it into a
// crop of that page, MarqueeZoom and Snapshot leave it as the view's marked
// area for the canvas to zoom to or copy after drawing.

#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"

namespace quarn_desktop::tools::area_tools {

using canvas::DocView;
namespace snapshot = canvas::snapshot;
namespace xform = canvas::xform;

// The tool's pointer input on one drawn page; true when it used the pointer.
bool page_input(weft_ui::tk::Context& ctx, DocView& view, const canvas::page_input::PageToolCx& cx,
                const canvas::page_input::PageGeom& geom);

// A screen rectangle on a drawn page as the marked area: the same
// rectangle in points of the page, origin at its top left, before the
// view's own turn (the page's rotation applied).
snapshot::MarkedArea marked_area(const xform::PageXform& xf, std::size_t page, weft_ui::tk::Rect screen);

// The rectangle being dragged on this page: Crop dims what falls outside
// it, the area tools outline it.
void overlay(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const DocView& view,
             const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

}  // namespace quarn_desktop::tools::area_tools
