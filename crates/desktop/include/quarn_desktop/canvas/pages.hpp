#pragma once
// The body of the document area's scroll area: applies the frame's scroll
// movement, claims the content as one widget, draws every visible page and
// finishes the frame's pointer cursor, deferred and edge scrolling, current
// page and row rectangle.

#include <cstddef>
#include <optional>
#include <utility>
#include <vector>

#include "quarn_desktop/canvas/page_frame.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::canvas {

struct DocView;

struct PagesResult {
  std::vector<RenderWish> wishes;
  std::vector<std::size_t> on_screen;
};

PagesResult draw_pages(weft_ui::tk::ScrollBody& body, DocView& view, const FrameInputs& inputs, PageOut& out);

namespace pages {

// The vertical step of the drag-edge autoscroll for a pointer at `y` in an
// area from `top` to `bottom`, with frame time `dt`; 0 outside the bands.
float edge_scroll_step(float top, float bottom, float y, float dt);

// The current page after a frame of a continuous view.
std::size_t next_current_page(std::size_t current, std::optional<std::size_t> pressed, std::size_t best,
                              float best_visible, float current_visible, float current_height);

// The image a secondary click at `pointer` picks with the text-and-image
// tool: on the visible page under it, the topmost image whose screen
// rectangle or turned outline holds the point becomes the selection (the
// one already selected stays as it is); a click on the crop frame of the
// image being edited changes nothing; no image there clears the selection.
void pick_image(DocView& view, const FrameInputs& in, weft_ui::tk::Vec2 origin,
                std::optional<weft_ui::tk::Vec2> pointer);

}  // namespace pages

}  // namespace quarn_desktop::canvas
