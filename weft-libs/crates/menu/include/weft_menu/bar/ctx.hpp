#pragma once
// The toolkit types the in-window menu bar works with, under the names the
// bar's code uses: identifiers, geometry, the per-window context (input,
// temporary memory, pass numbers, accessibility tree, layers, window commands).

#include <weft_ui/tk.hpp>

#include <cstdint>

namespace weft_menu::bar {

namespace tk = weft_ui::tk;

using Id = tk::Id;
using Vec2 = tk::Vec2;
using Rect = tk::Rect;
using Ctx = tk::Context;
using Modifiers = tk::Modifiers;

// The frame-pass marker test shared by the focus and open markers: the
// component wrote its pass number within the last two passes.
bool marker_live(const Ctx& ctx, Id key);

// Seconds since the pointer last moved, kept by the bar (the toolkit's input has no such clock).
float since_pointer_moved(Ctx& ctx);

}  // namespace weft_menu::bar
