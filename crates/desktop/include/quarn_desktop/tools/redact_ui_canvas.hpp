#pragma once
// The redaction tool on the drawn pages: its area drag and its overlay,
// called by the page input and the overlay pass for each drawn page.

#include <array>
#include <cstdint>
#include <vector>

#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/redact_ui.hpp"

namespace quarn_desktop::tools::redact_ui {

// The area drag over empty page space: starts on a press that lands on no
// glyph, ends on release, and leaves a rectangle of at least 3 × 3 screen
// points as the view's text-mark request (the redaction tool's and the
// highlight tool's). Answers whether it claimed the
// pointer.
bool area_drag(weft_ui::tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
               const canvas::page_input::PageGeom& geom);

// The red box of an area drag under way on this page (the redaction
// tool's, or the highlight tool's over empty page space); true when one
// was drawn.
bool area_box(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const canvas::DocView& view,
              const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

// The overlay of the same tool: the red box of a drag under way, and the
// selected text taken as a mark when a text drag ends or a word is
// double-clicked.
void overlay(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, canvas::DocView& view,
             const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

// The hover preview of a redaction mark: its colour, each component of
// `rgba` (0..1) as a byte, premultiplied with rounding; and the user-space
// rectangles it fills, one per quadrilateral, else the mark's box (a
// no-rotate box turned about its top-left corner for the page rotation).
weft_ui::tk::Color32 hover_colour(std::array<double, 4> rgba);
std::vector<canvas::xform::UserRect> hover_rects(const quarn_render::inspect::model::Annotation& mark,
                                                 std::uint16_t page_rotation);

// Fills the redaction mark under the pointer in the hover colour, while no
// comment is being drawn.
void hover_preview(const weft_ui::tk::Painter& painter, const canvas::DocView& view,
                   const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom);

}  // namespace quarn_desktop::tools::redact_ui
