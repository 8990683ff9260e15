/*
 * Spells a shortcut in the UI language, modifiers first and then the key, joined by plus signs.
 */
#include "crail.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::commands {

std::string shortcut_label(const weft_ui::tk::Context&, const quarn_engine::commands::Shortcut& shortcut) {
  std::string out;
  // Either flag, or both, gives a single Ctrl.
  if (shortcut.command || shortcut.ctrl) out += i18n::key_name("Ctrl") + "+";
  if (shortcut.shift) out += i18n::key_name("Shift") + "+";
  out += i18n::key_name(shortcut.key);
  return out;
}

}  // namespace quarn_desktop::commands
