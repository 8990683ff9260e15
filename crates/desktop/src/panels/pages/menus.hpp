#pragma once
// The context menu of a page thumbnail, drawn by the list while it is open.

#include <cstddef>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}  // namespace quarn_desktop::canvas

namespace quarn_desktop::panels::pages {

// The entries for page `page`; a chosen entry leaves its page command or
// pending edit in the view and closes `popup`.
void page_menu(weft_ui::tk::Ui& ui, canvas::DocView& view, std::size_t page, bool editable, std::size_t page_count,
               weft_ui::tk::Id popup);

}  // namespace quarn_desktop::panels::pages
