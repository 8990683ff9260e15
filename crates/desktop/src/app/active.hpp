#pragma once
// The tab in front and its view, as commands, menus, panels and tools look
// them up. The views follow the tabs, but a view is only ever taken when it
// shows the front tab's document, so a list that is being changed can never
// hand one document's view to another's command.

#include <optional>

#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop {

// The document of the tab in front; none on the home screen.
std::optional<quarn_engine::doc_state::DocId> active_doc(const QuarnApp& app);

// The view of the tab in front; null when there is no tab in front or no
// view shows its document.
const canvas::DocView* active_view(const QuarnApp& app);
canvas::DocView* active_view(QuarnApp& app);

// Shows or hides the gaps between pages on every view of the front tab's
// document and, in a side-by-side comparison, of its partner; nothing
// without a tab in front.
void set_active_page_gaps(QuarnApp& app, bool on);

}  // namespace quarn_desktop
