/*
 * Builds command tips by looking up the command's shortcut and putting its text into the
 * translated template; the clipboard read reports no text.
 */
#include "needs/cmenu.hpp"

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::commands {

std::string shortcut_label(const weft_ui::tk::Context&, const quarn_engine::commands::Shortcut& shortcut) {
  return shortcut.label(false);
}

std::string command_tip(const weft_ui::tk::Context& ctx, std::string_view tmpl, std::string_view id) {
  std::string key;
  // An unknown id, or a command without a shortcut, leaves the key empty and the tip is still
  // produced.
  if (const auto* spec = quarn_engine::commands::command(id); spec && spec->shortcut)
    key = shortcut_label(ctx, *spec->shortcut);
  return i18n::fmt(tmpl, {{"key", key}});
}

}  // namespace quarn_desktop::commands

namespace quarn_platform::os_clipboard {
std::optional<std::string> read_text() { return std::nullopt; }
}  // namespace quarn_platform::os_clipboard
