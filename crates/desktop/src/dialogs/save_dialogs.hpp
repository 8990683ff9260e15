#pragma once
// The two questions of the save and revert commands, drawn in the dialog
// frame: they record the user's choice in the frame's Pending record and
// change nothing themselves.

#include <string_view>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "weft_ui/tk.hpp"

namespace quarn_desktop::dialogs {

// "Revert to the previously saved version of “{name}”? …": Revert sets
// `revert` and `close`, Cancel `close` only.
void dialog_revert(weft_ui::tk::Ui& ui, std::string_view name, Pending& pending);

// "Save over the changed file?": Save anyway sets `overwrite`, Save as…
// `save_as_instead`, each with `close`; Cancel `close` only.
void dialog_overwrite_changed(weft_ui::tk::Ui& ui, std::string_view name, Pending& pending);

}  // namespace quarn_desktop::dialogs
