#pragma once
// The link tool on a drawn page: a rectangle dragged on the page asks for
// a new link there, and the drag box is drawn while it runs.

#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/canvas/requests.hpp"

namespace quarn_desktop::tools::link_ui {

// Answers whether the drag took the pointer; a finished rectangle of at
// least 4 × 4 screen points becomes the view's new-link request.
// Clicks act on the owners the page router found: `owner` took this
// gesture's press, `right_clicked` is the hit of this frame's right click.
bool link_drag(weft_ui::tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
               const canvas::page_input::PageGeom& geom, const std::optional<canvas::page_input::Owner>& owner,
               const std::optional<canvas::page_input::Owner>& right_clicked);

// The view's reference (the link's place among the page's links of the
// document's list) of a link owner; none for another owner or a link the
// list lacks.
std::optional<canvas::LinkRef> link_ref(const quarn_engine::document::Document& doc, std::size_t page,
                                        const std::optional<canvas::page_input::Owner>& owner);

void link_overlay(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const canvas::DocView& view,
                  const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

}  // namespace quarn_desktop::tools::link_ui
