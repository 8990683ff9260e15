#pragma once
// The question asked before a tab with unsaved work closes: save it, keep
// it open, or close it without saving. Like the other prompts it changes
// nothing itself; the close flow acts on the answer.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/dialogs/save_answer.hpp"
#include "weft_ui/tk.hpp"

namespace quarn_desktop::dialogs::prompts {

// The keyboard selection's start: the Save button.
inline constexpr std::uint8_t kSaveChoiceStart = 2;

// The document name as the prompt's title shows it: a name of more than 80
// characters becomes its first 59, "…" and its last 20.
std::string shown_name(std::string_view name);

// The prompt's keys, taken out of this frame's input: Enter or Space press
// the selected button (0 Don't save, 1 Cancel, 2 Save), Escape cancels,
// Ctrl+D, Alt+D and Alt+N answer Don't save, Tab and Shift+Tab move the
// selection round, the arrows move it up to either end.
std::optional<SaveAnswer> save_prompt_keys(weft_ui::tk::InputState& input, std::uint8_t& choice);

// "Save changes to “{name}” before closing?" with the buttons Save (the
// primary one), Cancel and Don't save; the button at `choice` carries the
// focus mark. Escape or a click outside answers Cancel.
std::optional<SaveAnswer> save_prompt(weft_ui::tk::Context& ctx, std::string_view name, std::uint8_t choice);

}  // namespace quarn_desktop::dialogs::prompts
