#pragma once
// The arrow keys in Edit mode: they move the selected objects, or else the
// selected page image, one screen point a press (ten with Shift), as one
// edit a frame.

#include "weft_ui/tk/geom.hpp"

namespace weft_ui::tk {
class Context;
class InputState;
}  // namespace weft_ui::tk
namespace quarn_engine::document {
class Document;
}
namespace quarn_desktop::canvas {
struct DocView;
}

namespace quarn_desktop::tools::object_ui {

// Takes the frame's arrow presses that carry no modifier but Shift out of
// the input and sums them in screen points: Left and Up negative, ten a
// press with Shift.
weft_ui::tk::Vec2 take_arrows(weft_ui::tk::InputState& input);

// With the Edit tool: the arrows move the object selection, or the selected
// page image, by their sum in screen points. True when they were taken;
// otherwise they are left for the comment nudge and the page view.
bool nudge_keys(weft_ui::tk::Context& ctx, canvas::DocView& view, const quarn_engine::document::Document& doc);

}  // namespace quarn_desktop::tools::object_ui
