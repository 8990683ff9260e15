#pragma once
// The side-by-side page area of a comparison: the older document on the
// left and the active, newer one on the right, each with its shading, their
// zoom, layout and scrolling kept in step; and the panel's choice between
// that and the new file alone.

#include <cstddef>
#include <optional>
#include <utility>

#include "quarn_desktop/workflows/compare_ui.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::workflows::compare_ui {

// The views of the old and the new document while the comparison is shown
// side by side: the active tab shows the new document and another tab the
// old one. Nothing otherwise.
std::optional<std::pair<std::size_t, std::size_t>> side_by_side_views(QuarnApp& app);

// Draws both halves in the space left; the new (right) side leads.
void compare_area(QuarnApp& app, std::size_t old_view, std::size_t new_view, weft_ui::tk::Ui& ui);

// Shows both documents side by side or the new one alone, the new side
// leading the scrolling from where it stands.
void set_side_by_side(QuarnApp& app, bool on);

// What the comparison view's buttons asked for: a difference brought into
// view, the differences marked as comments on the new document (one undo
// step), the report opened as a new unsaved document, the layout or the
// shading changed, or the comparison put away.
void compare_command(QuarnApp& app, const CompareAction& action);

}  // namespace quarn_desktop::workflows::compare_ui
