#pragma once
// The per-frame entry point of the canvas: draws the page area of one
// document tab into `ui` and handles everything that happens in it. Keeps
// nothing between calls: what must survive lives in the tab's view.

#include <cstddef>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::canvas {

void document_area(QuarnApp& app, std::size_t view, weft_ui::tk::Ui& ui);

}  // namespace quarn_desktop::canvas
