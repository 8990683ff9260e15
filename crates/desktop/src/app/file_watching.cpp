// The application's side of the file watch: the views and their files as
// the watch sees them, and a view's document reloaded from the bytes another
// program wrote.

#include <algorithm>

#include "hosts.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/selection.hpp"
#include "quarn_desktop/workflows/js_ui/scripts.hpp"

namespace quarn_desktop::app {

void forget_view_input(canvas::DocView& view) {
  view.field_editors = {};
  view.form_toggle_focus.reset();
  view.requests.pending_edit.reset();
  view.requests.typed_edits.clear();
  canvas::selection::clear(view.selection);
  view.selection.clicks = {};
  view.gesture_owner = {};
  view.cancel_pointer_gestures();
}

std::vector<WatchHost::View> WatchHost::views() const {
  std::vector<View> out;
  const auto& views = app.view_state.views;
  for (std::size_t i = 0; i < views.size(); ++i) {
    const auto* doc = app.docs.session.get(views[i].doc);
    if (doc == nullptr) continue;
    View v;
    v.index = i;
    v.doc = views[i].doc.value;
    if (doc->path()) v.path = std::filesystem::path(*doc->path());
    v.display_name = doc->display_name();
    out.push_back(std::move(v));
  }
  return out;
}

bool WatchHost::reload_changed_files() const { return app.prefs.reload_changed_files; }

bool WatchHost::has_gui_context() const { return app.docs.gui != nullptr; }

std::function<void()> WatchHost::repaint_handle() const {
  return [gui = app.docs.gui] {
    if (gui) gui->request_repaint();
  };
}

bool WatchHost::has_unsaved_work(std::size_t view) const { return app.has_unsaved_work(view); }

bool WatchHost::current_bytes_equal(platform::file_watch::DocId doc, std::span<const std::uint8_t> bytes) const {
  const auto* d = app.docs.session.get(quarn_engine::doc_state::DocId{doc});
  if (d == nullptr) return false;
  const auto saved = d->saved_bytes();
  return saved && std::ranges::equal(saved->span(), bytes);
}

void WatchHost::set_disk_changed(std::size_t view) {
  if (view < app.view_state.views.size()) app.view_state.views[view].changed_on_disk = true;
}

void WatchHost::reload_view(std::size_t index, platform::file_watch::SharedBytes bytes) {
  if (index >= app.view_state.views.size()) return;
  const quarn_engine::doc_state::DocId doc = app.view_state.views[index].doc;
  const auto* before = app.docs.session.get(doc);
  const std::string name = before ? before->display_name() : app.view_state.views[index].name;
  if (auto reloaded = app.docs.session.reload(doc, std::move(bytes)); !reloaded) {
    app.notify_fmt("Couldn't reload {name}: {e}", {{"name", name}, {"e", reloaded.error().message()}});
    return;
  }
  app.recovery.forget_recovery(doc.value);
  const auto* fresh = app.docs.session.get(doc);
  for (auto& view : app.view_state.views) {
    if (view.doc != doc) continue;
    // A new view of the new version: typed text, waiting edits and tool
    // state of the old one go with it (the watch reloads by itself only
    // without unsaved work, and the notice's Reload says it drops it).
    // What the notice offered to reload is what the view now shows.
    if (fresh) {
      canvas::cache::document_replaced(view, fresh->info());
    } else {
      forget_view_input(view);
      view.changed_on_disk = false;
    }
  }
  app.parts().scripts().handle_js(doc, app.docs.session.take_js_output(doc));
}

void WatchHost::notify(std::string text, std::vector<std::pair<std::string, std::string>> args) {
  app.notify_fmt(text, args);
}

}  // namespace quarn_desktop::app
