#include "app/active.hpp"

namespace quarn_desktop {

std::optional<quarn_engine::doc_state::DocId> active_doc(const QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size()) return std::nullopt;
  return app.docs.tabs[*app.docs.active].doc;
}

const canvas::DocView* active_view(const QuarnApp& app) {
  const auto doc = active_doc(app);
  if (!doc) return nullptr;
  const auto& views = app.view_state.views;
  // The view at the tab's own index, as it almost always is; else the one
  // that shows the document.
  if (*app.docs.active < views.size() && views[*app.docs.active].doc == *doc) return &views[*app.docs.active];
  for (const auto& view : views)
    if (view.doc == *doc) return &view;
  return nullptr;
}

canvas::DocView* active_view(QuarnApp& app) {
  return const_cast<canvas::DocView*>(active_view(static_cast<const QuarnApp&>(app)));
}

canvas::DocView* QuarnApp::view_showing(DocId doc) {
  for (auto& view : view_state.views)
    if (view.doc == doc) return &view;
  return nullptr;
}

}  // namespace quarn_desktop
