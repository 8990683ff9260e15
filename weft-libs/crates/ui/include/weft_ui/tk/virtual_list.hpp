#pragma once
// Long lists that skip what is out of sight: an item's height is kept in
// the context's temporary memory under the item's identity, and an item
// that was measured at the same width and would lie outside the visible
// clip rectangle is replaced by empty space of that height. The identity
// must change whenever the item's look does, so a changed item is drawn and
// measured again before it can be skipped.

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

// Whether the item under `id` can be left out this frame; when it can, its
// remembered space is allocated at the cursor (so the scroll range stays
// right) and true is returned.
bool skip_if_hidden(Ui& ui, Id id);
// Stores the height of the item drawn since the cursor stood at `top` (the
// vertical item spacing after it excluded), with the available width.
void remember_height(Ui& ui, Id id, float top);

}  // namespace weft_ui::tk
