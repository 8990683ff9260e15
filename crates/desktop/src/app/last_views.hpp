#pragma once
// The view a tab shows of its file, remembered when the tab closes and when
// preferences are written, and given back to the file when it opens again.

#include <cstddef>
#include <optional>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/prefs/last_session.hpp"

namespace quarn_desktop {

// The tab's view (the settings kept aside while a temporary layout shows);
// none for a document without a file path.
std::optional<prefs::last_view::LastView> view_to_remember(const QuarnApp& app, std::size_t tab);

// The document's opening view (its page layout and magnification unless
// "always_default_view" is on) and the page it opens on: its open
// destination, else its opening view's page.
void apply_initial_view(QuarnApp& app, std::size_t tab);

// A document opened with focus: the right panel, full-screen request,
// organise grid and mode that come with showing it.
void show_focused_document(QuarnApp& app, std::size_t tab);

// With "restore_last_view" on, the first remembered view of the tab's file
// goes to its view: display, cover, zoom and a page below the page count.
void apply_remembered_view(QuarnApp& app, std::size_t tab);

}  // namespace quarn_desktop
