#pragma once
// The turning ring of dots shown while background work runs; it asks for
// the next frame itself.

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

// 18 points square at the cursor, in `colour` fading round the ring.
void spinner(tk::Ui& ui, tk::Color32 colour);

}  // namespace quarn_desktop::widgets
