#pragma once
// Room for the hotbar beside the pages: a floating bar the user never
// placed sits in the margin left of the pages, and where it is wider than
// that margin the pages make way for it instead of lying under it.

namespace weft_ui::tk {
class Context;
}
namespace quarn_desktop::prefs {
struct Hotbar;
}

namespace quarn_desktop::hotbar {

// The points the left margin of the pages grows by so that a bar of
// `bar_width` at its default spot stays off them: none for a docked or
// placed bar, and none while the bar fits the usual margin.
float hotbar_room(const prefs::Hotbar& bar, float bar_width);

// The same for the bar as it was last drawn; the first frame counts the
// bar's first size.
float hotbar_room(const weft_ui::tk::Context& ctx, const prefs::Hotbar& bar);

}  // namespace quarn_desktop::hotbar
