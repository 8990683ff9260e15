// The snapshot tool's application side: the marked area taken up once the
// frame has drawn, the area rendered over the tab's document and the
// picture handed to the clipboard services with its toast.

#include "canvas_services.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/text_copy/text_copy.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"

namespace quarn_desktop::canvas::snapshot {

namespace services = app::canvas_services;

namespace {

DocView* view_of(QuarnApp& app, std::size_t tab) {
  return tab < app.view_state.views.size() ? &app.view_state.views[tab] : nullptr;
}

}  // namespace

std::expected<std::pair<std::uint32_t, std::uint32_t>, std::string> snapshot(
    QuarnApp& app, std::size_t tab, std::size_t page, const std::array<float, 4>& page_rect,
    const quarn_platform::os_clipboard::Tools& tools) {
  DocView* view = view_of(app, tab);
  const quarn_engine::document::Document* doc = view ? app.docs.session.get(view->doc) : nullptr;
  if (!doc) return std::unexpected(std::string("no document"));
  const float m = scale_for(services::pixels_per_point(app), view->zoom);
  auto image = take(doc->display_bytes() ? doc->display_bytes() : doc->current_bytes(), page, page_rect, m,
                    services::system_clipboard_on(app), tools);
  if (!image) return std::unexpected(image.error());
  const std::pair<std::uint32_t, std::uint32_t> size{image->width, image->height};
  // The area's picture is on the clipboard: a document's text still being
  // gathered must not replace it when it comes.
  app.parts().text_copy().cancel();
  services::set_snapshot_image(app, std::move(*image));
  return size;
}

void handle_marked_area(QuarnApp& app, std::size_t tab) {
  DocView* view = view_of(app, tab);
  if (!view) return;
  SnapshotState& state = view->snapshot;
  if (!state.marked) return;
  MarkedArea area = *state.marked;
  state.marked.reset();
  MarkedAction action = marked_action(area, app.tools.quick_tool, view->zoom);
  if (auto* wanted = std::get_if<TakeSnapshot>(&action)) {
    auto taken = snapshot(app, tab, wanted->page, wanted->page_rect);
    if (!taken) {
      app.notify_fmt("Couldn't take the snapshot: {e}", {{"e", taken.error()}});
      return;
    }
    app.notify_fmt("The selected area has been copied ({w} × {h} pixels)",
                   {{"w", std::to_string(taken->first)}, {"h", std::to_string(taken->second)}});
  } else if (auto* at = std::get_if<ZoomAt>(&action)) {
    view->zoom_at(at->zoom, at->at.x, at->at.y);
  } else if (auto* fit = std::get_if<ZoomToRect>(&action)) {
    view->zoom_to_rect(fit->rect);
  }
}

}  // namespace quarn_desktop::canvas::snapshot
