#pragma once
// A row of controls that goes on to further lines where its space is
// narrower than the row: the full-window screens' toolbars keep every
// control in sight and in reach down to the window's smallest size.

#include <functional>
#include <span>
#include <string_view>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

// One control (or a few that belong together) of a flowing row, under a
// key of its own, so that a control that comes and goes (a Cancel shown
// only while something runs) leaves the others' identities alone.
struct FlowItem {
  std::string_view key;
  std::function<void(tk::Ui&)> draw;
};

// Lays the items out left to right from the cursor, starting a further
// line when the next one does not fit beside the others, each centred on
// its line's height. Items are placed by the size they took in the last
// frame (a change asks for another frame); an item that draws nothing
// takes no room. Advances the cursor past the row; answers its height.
float flow_row(tk::Ui& ui, std::string_view salt, std::span<const FlowItem> items);

}  // namespace quarn_desktop::widgets
