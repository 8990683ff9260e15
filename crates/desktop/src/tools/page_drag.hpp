#pragma once
// A rectangle dragged on one drawn page: the redaction tool's area and the
// link tool's new link share it. The drag lives in the toolkit's memory
// under the view and a salt, from its start to the release.

#include <array>
#include <optional>
#include <string_view>

#include "quarn_desktop/canvas/page_tool.hpp"

namespace quarn_desktop::tools::page_drag {

struct Outcome {
  bool active = false;  // a drag runs (or ended) on this page this frame
  // The finished rectangle, clipped to the page, in user space (x0, y0,
  // x1, y1 normalised); none while dragging or when it was too small.
  std::optional<std::array<double, 4>> rect;
  // The same finished rectangle on the screen, clipped to the page.
  std::optional<weft_ui::tk::Rect> screen;
};

// Where the drag begins: at the press (the rectangle then runs from the
// press point, and one too small when released counts as a click), or at
// the toolkit's drag start, once the pointer has moved several points.
enum class Begin { AtPress, AtDragStart };

// `may_start`: whether a drag starting at the press point is this tool's.
// A rectangle narrower or lower than `min_side` screen points is dropped.
Outcome drag(weft_ui::tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
             const canvas::page_input::PageGeom& geom, std::string_view salt, float min_side,
             bool (*may_start)(const canvas::DocView&, const canvas::page_input::PageGeom&, weft_ui::tk::Vec2),
             Begin begin = Begin::AtDragStart);

// The drag box under way on this page, when there is one: start and pointer.
std::optional<weft_ui::tk::Rect> shown(weft_ui::tk::Context& ctx, const canvas::DocView& view,
                                       const canvas::page_input::PageToolCx& cx,
                                       const canvas::page_input::PageGeom& geom, std::string_view salt);

// Whether a drag runs on any page of the view.
bool running(weft_ui::tk::Context& ctx, const canvas::DocView& view, std::string_view salt);

// Whether the drag of this page ended in this frame (asked once: the answer
// is taken).
bool take_ended(weft_ui::tk::Context& ctx, const canvas::DocView& view, const canvas::page_input::PageGeom& geom,
                std::string_view salt);

}  // namespace quarn_desktop::tools::page_drag
