#pragma once
// What the home screen's own files share beyond the public header.

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::home {

namespace tk = weft_ui::tk;

// The "Open file" card at the cursor; true when it was clicked.
bool open_file_card(tk::Ui& ui, const theme::Tokens& tokens);

}  // namespace quarn_desktop::home
