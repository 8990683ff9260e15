#pragma once
// Placing the armed custom stamp on a drawn page.

#include <cstddef>
#include <string_view>

#include "quarn_desktop/canvas/page_tool.hpp"

namespace quarn_desktop::tools::stamps_ui {

// A primary click on free page space places stamp `index` of the context's
// list there, centred on the click, as the view's next edit. Answers
// whether it took the pointer.
bool place(canvas::DocView& view, const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom,
           std::size_t index);
// The same for the standard stamp of that name ("Approved",
// "TQDynApproved"...): a stamp comment of the kind's own size and colour;
// a dynamic one carries the context's by-line.
bool place_standard(canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
                    const canvas::page_input::PageGeom& geom, std::string_view kind);

}  // namespace quarn_desktop::tools::stamps_ui
