#pragma once
// A focus-only widget standing for a region drawn of many widgets (a list
// whose keys act on its selection). It claims no pointer press, so the
// region's own widgets keep theirs; they hand it the keyboard focus when
// clicked, and the region's keys are read while it holds the keyboard.

#include <string_view>

#include "weft_ui/tk/ui.hpp"

namespace weft_ui::tk {

struct KeyboardTarget {
  Id id;
  bool focused = false;  // the target holds the keyboard focus
  // Focused, or the pointer is over the region (in its layer) while no text
  // field takes the keys.
  bool has_keyboard = false;
};

// Registers the target over `rect` with an accessibility node of `label`
// and answers whether the region has the keyboard this frame.
KeyboardTarget keyboard_target(Ui& ui, Id id, Rect rect, std::string_view label);

}  // namespace weft_ui::tk
