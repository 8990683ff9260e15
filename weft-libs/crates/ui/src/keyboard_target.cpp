/*
 * Registers a focusable list-box area and reports whether keys should go to it: when it has the
 * focus, or when the pointer is over it and the context does not want the keyboard.
 */
#include "weft_ui/tk/keyboard_target.hpp"

#include <string>

#include "weft_ui/tk/access.hpp"

namespace weft_ui::tk {

KeyboardTarget keyboard_target(Ui& ui, Id id, Rect rect, std::string_view label) {
  const Response r = ui.interact(rect, id, Sense::focus_only());
  AccessNode& node = ui.ctx().access().node(id);
  node.role = Role::ListBox;
  node.label = std::string(label);
  KeyboardTarget out;
  out.id = id;
  out.focused = r.has_focus;
  out.has_keyboard = out.focused || (ui.rect_contains_pointer(rect) && !ui.ctx().wants_keyboard_input());
  return out;
}

}  // namespace weft_ui::tk
