#pragma once
// The keyboard navigation of the page view: find next and previous, view
// rotation, zoom, view history, first and last page, page steps and
// scrolling by line and by screen. Called once per frame for the document
// tab on screen; it only leaves requests in the view for the next frame.

#include "quarn_desktop/canvas/scroll_speed.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}  // namespace quarn_desktop::canvas

namespace weft_ui::tk {
class Context;
}

namespace quarn_desktop::canvas::navigation {

// `camera_review`: the camera review of a photographed page is open on this
// view's document, so Escape ends it before anything else.
void shortcuts(DocView& view, weft_ui::tk::Context& ctx, scroll_speed::ScrollSpeed speed, bool camera_review = false);

}  // namespace quarn_desktop::canvas::navigation
