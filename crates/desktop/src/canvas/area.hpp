#pragma once
// The per-frame entry point of the canvas: draws the page area of one
// document tab into `ui` and handles everything that happens in it. Keeps
// nothing between calls: what must survive lives in the tab's view.

#include <cstddef>
#include <optional>

#include "quarn_desktop/canvas/bars.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::canvas {

// Draws the area and asks the application for its actions (an `AreaAsk`)
// instead of carrying them out while the frame draws.
void document_area(QuarnApp& app, std::size_t view, weft_ui::tk::Ui& ui);

// What the area asked for, carried out once the frame has drawn: the notice
// bar's pressed button, and, when the pages were drawn, the area marked
// with the snapshot or zoom tool and a finished snapshot render.
struct AreaAsk {
  DocId doc;
  std::optional<bars::BarAction> bar_action;
  bool pages = false;
};
// Carries it out on the view of `ask.doc`; nothing is done when that view
// has gone by then. While a snapshot renders, the window keeps polling.
void carry_out(QuarnApp& app, weft_ui::tk::Context& ctx, const AreaAsk& ask);

}  // namespace quarn_desktop::canvas
