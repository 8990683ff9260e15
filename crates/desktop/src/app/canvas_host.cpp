#include "canvas_host.hpp"

#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop {

canvas::DocView* CanvasHost::view(std::size_t tab) {
  return tab < app_.views.size() ? &app_.views[tab] : nullptr;
}

const quarn_engine::document::Document* CanvasHost::document(DocId doc) const {
  return app_.docs.session.get(doc);
}

void CanvasHost::notify(std::string text) { app_.docs.notices.notify(std::move(text)); }

void CanvasHost::notify_error(std::string text) { app_.docs.notices.notify_error(std::move(text)); }

bool CanvasHost::command_enabled(std::string_view id) const { return app_.command_enabled(id); }

void CanvasHost::execute(std::string_view id) { app_.run_command(id); }

bool CanvasHost::has_selected_text(std::size_t tab) const {
  if (tab >= app_.views.size()) return false;
  const auto& selection = app_.views[tab].selection;
  return !selection.text_selection.is_none() || selection.all_pages_selected;
}

bool CanvasHost::go_to_dest(std::size_t tab, const quarn_render::inspect::model::Destination& dest) {
  if (tab >= app_.views.size()) return false;
  const auto* doc = app_.docs.session.get(app_.views[tab].doc);
  if (!doc || dest.page >= doc->info.pages.size()) return false;
  app_.views[tab].go_to_dest(dest.page, dest.view, doc->info.pages);
  return true;
}

}  // namespace quarn_desktop
