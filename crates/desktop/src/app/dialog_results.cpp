// What the application does for the dialogs that work on the active
// document: a revision opened in a tab of its own, and the forwarders to the
// dialogs' parts.

#include "hosts.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"

namespace quarn_desktop {

namespace {

const canvas::DocView* shown_view(const QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size() ||
      *app.docs.active >= app.view_state.views.size())
    return nullptr;
  const canvas::DocView& view = app.view_state.views[*app.docs.active];
  return view.doc == app.docs.tabs[*app.docs.active].doc ? &view : nullptr;
}

}  // namespace

// ---- Document Properties (dialogs/properties_dialog.cpp) ----

// The file as it was saved at that revision, in a tab of its own without a
// file: saving it asks where.
void app::open_revision(QuarnApp& app, OpenHost& open_host, std::size_t revision) {
  open::AppState& docs = app.docs;
  const canvas::DocView* view = shown_view(app);
  if (!view) return;
  auto opened = docs.session.open_revision(view->doc, revision);
  if (!opened) {
    app.notify_fmt("Couldn't open revision {n}: {e}", {{"n", std::to_string(revision)}, {"e", opened.error()}});
    return;
  }
  const auto* doc = docs.session.get(*opened);
  if (!doc) return;
  const std::string source = view->name;
  docs.tabs.push_back(open::Tab{*opened, doc->display_name()});
  docs.active = docs.tabs.size() - 1;
  open_host.tab_added(*docs.active, true);
  // The tab says it is a snapshot of an earlier revision, in its bar and
  // its label.
  if (*docs.active < app.view_state.views.size())
    app.view_state.views[*docs.active].snapshot_of = canvas::SnapshotOf{source, revision, true};
}

// ---- Bookmarks from text styles (dialogs/bookmark_styles_dialog.cpp) ----


}  // namespace quarn_desktop
