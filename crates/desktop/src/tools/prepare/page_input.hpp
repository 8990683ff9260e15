#pragma once
// The Prepare Form tool on one drawn page: presses choose the gesture
// (draw a field, marquee, move, resize), releases turn it into the view's
// pending edit, and the overlay paints the selection, its handles, the
// marquee and the field being drawn.

#include <optional>

#include "quarn_desktop/canvas/page_tool.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::prepare {

// The field tool the page tool stands for, when it is one.
std::optional<FieldTool> field_tool(const state::QuickTool& tool);

// One page's pointer input while preparing; whether it used the pointer.
bool page_input(weft_ui::tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
                const canvas::page_input::PageGeom& geom);

// Every widget of the page as a tinted box with its name, the selection
// with the primary widget's live preview and handles, and the marquee or
// the field being drawn.
void paint(weft_ui::tk::Context& ctx, const weft_ui::tk::Painter& painter, const canvas::DocView& view,
           const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom,
           std::optional<weft_ui::tk::Vec2> pointer);

// The frame's keys while preparing and no text box has the keyboard:
// Delete or Backspace deletes the selection, Ctrl+A selects the current
// page's widgets, and the arrows nudge the primary widget (1 point, 10 with
// Shift). Whatever they yield goes into the view's pending edit.
void keys(weft_ui::tk::Context& ctx, canvas::DocView& view, const quarn_engine::document::Document& doc);

// The unit vector in the page's view coordinates that a screen direction
// maps to at `at`; zero when it has no length.
weft_ui::tk::Vec2 nudge_direction(const canvas::xform::PageXform& xf, weft_ui::tk::Vec2 at,
                                  weft_ui::tk::Vec2 direction);

}  // namespace quarn_desktop::tools::prepare
