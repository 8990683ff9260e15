#pragma once
// The colour buttons of the comment tools' menus and the quick bar of the
// active comment tool, which the hotbar places beside its own controls.
// Neither button stores anything: each answers what the user chose in this
// frame and the caller keeps it.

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
// The border colour button showing `current`, or `swatch` without one: the
// new border colour (a colour, or none to follow the text colour) when the
// user changed it.
std::optional<std::optional<prefs::Color>> border_colour_button(weft_ui::tk::Ui& ui,
                                                                const std::optional<prefs::Color>& current,
                                                                prefs::Color& swatch);

// Keep tool selected, colour, fill (tools that fill), opacity and line
// thickness (tools that draw lines) of `tool`, each change written into the
// tool's style at once. The colour picked with the colour button this frame.
std::optional<prefs::Color> quick_bar_controls(weft_ui::tk::Ui& ui, CommentTool tool, prefs::Preferences& prefs);

}  // namespace quarn_desktop::tools::comments::menu
