#pragma once
// A vertical scroll area that measures what it holds: the content height
// drawn in one frame is kept under the area's identifier (its
// "content-height" child) and sizes the scrolled content in the next.

#include <functional>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

// A vertical scroll area over `rect` whose content height is measured each
// frame and kept under `id`; another frame is asked for when it changed.
void scroll_column(tk::Ui& ui, tk::Id id, tk::Rect rect, const std::function<void(tk::Ui&)>& body);

// A list at the cursor, as wide as the space left, that scrolls once it is
// taller than `max_height`; its height is the one it measured last frame
// (none before its first). One that follows its end, as an output log does,
// keeps its newest content in view while it was scrolled to the end, and
// stays where it is once the user scrolls up.
void capped_scroll_list(tk::Ui& ui, tk::Id id, float max_height, const std::function<void(tk::Ui&)>& body,
                        bool follow_end = false);

}  // namespace quarn_desktop::widgets
