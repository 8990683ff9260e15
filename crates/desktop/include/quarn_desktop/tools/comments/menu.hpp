#pragma once
// The colour button of the comment tools' menus and the quick bar of the
// active comment tool, which the hotbar places beside its own controls
// (their border colour button is widgets/popup_buttons'). Neither stores
// anything: each answers what the user chose in this frame and the caller
// keeps it.

#include <optional>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::tools::comments::menu {

// The colour button showing `colour`: the colour picked this frame, if any.
std::optional<prefs::Color> quick_bar_colour(weft_ui::tk::Ui& ui, const prefs::Color& colour);

// Keep tool selected, colour, fill (tools that fill), opacity and line
// thickness (tools that draw lines) of `tool`, each change written into the
// tool's style at once. The colour picked with the colour button this frame.
std::optional<prefs::Color> quick_bar_controls(weft_ui::tk::Ui& ui, CommentTool tool, prefs::Preferences& prefs);

}  // namespace quarn_desktop::tools::comments::menu
