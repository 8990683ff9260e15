#pragma once
// The window's own path field: a small dialog with one text field that
// stands in for a file dialog when no picker could be started, so a file
// can always be opened or saved under a name the user types.

#include "quarn_desktop/platform/pickers/pickers.hpp"
#include "weft_ui/tk.hpp"

namespace quarn_desktop::dialogs {

enum class PathFieldAnswer { None, Ok, Cancel };

// Draws the field of the request waiting in it (typing edits its text, and
// clears an error once the text changed) and answers what the user asked
// for this frame: OK (the button, or Enter in the field), Cancel (the
// button, Escape or a click beside the dialog), or nothing yet.
PathFieldAnswer path_field(weft_ui::tk::Ui& ui, platform::pickers::PathField& field);

}  // namespace quarn_desktop::dialogs
