#pragma once
// A vertical scroll area that follows the end of its content, as an output
// log does: while it is scrolled to the end, content added later stays in
// view; once the user scrolls up (wheel, bar or a scroll request) it stays
// where it is, until it is brought back to the end. Whether it follows is
// kept in memory under the area's id; a new area starts at the end.

#include <functional>

#include "weft_ui/tk/scroll_area.hpp"

namespace weft_ui::tk {

// As scroll_area, with `options.content_size` this frame's content. An
// offset the caller gives for the vertical axis wins for that frame; while
// the area follows the end, dragging the content does not move it.
ScrollAreaOutput sticky_scroll_area(Ui& ui, Id id, Rect rect, ScrollAreaOptions options,
                                    const std::function<void(ScrollBody&)>& body);

// Whether the area followed its end after it was last shown; true for an
// area never shown.
bool sticky_scroll_follows(const Context& ctx, Id id);

}  // namespace weft_ui::tk
