// Stand-ins until the view's zoom, navigation and request slots and the
// application services they name are built.

#include <map>

#include "csnap.hpp"
#include "quarn_desktop/app/app.hpp"

namespace quarn_desktop::canvas {

namespace {

struct Extra {
  snapshot::SnapshotState snapshot;
  std::uint32_t rotation = 0;
};

// Keyed by the view's address and created on first use, so even reading the rotation of a const
// view may add an entry. Map nodes do not move, so the reference snapshot_state hands out stays
// valid when other views are added.
Extra& extra(const DocView& view) {
  static std::map<const DocView*, Extra> extras;
  return extras[&view];
}

}  // namespace

float view_zoom(const DocView&) {
  return 1.0f;
}
void zoom_at(DocView&, float, weft_ui::tk::Vec2) {}
void zoom_to_rect(DocView&, weft_ui::tk::Rect) {}
void step_page(DocView&, bool) {}
void go_to_page(DocView&, std::size_t) {}
void invalidate_content(DocView& view) {
  // This one reaches the real view: it raises the view's own flag, and nothing here lowers it
  // again.
  view.document_changed = true;
}
std::uint32_t view_rotation(const DocView& view) {
  return extra(view).rotation;
}
void set_view_rotation(DocView& view, std::uint32_t degrees) {
  // Stored as given, without wrapping to a full turn, so view_rotation returns exactly the number
  // passed in.
  extra(view).rotation = degrees;
}
void set_pending_edit(DocView&, quarn_engine::edit::Edit) {}
snapshot::SnapshotState& snapshot_state(DocView& view) {
  return extra(view).snapshot;
}
void close_form_focus(DocView&) {}
bool has_selected_text(const DocView&) {
  return false;
}
std::optional<std::pair<std::size_t, std::array<double, 2>>> context_point(const DocView&) {
  return std::nullopt;
}
void clear_selected_comment(DocView&) {}

}  // namespace quarn_desktop::canvas

namespace quarn_desktop::needs {

std::optional<float> pixels_per_point(const QuarlApp&) {
  // None means the scale is not known, so callers need a fallback of their own.
  return std::nullopt;
}
bool system_clipboard_on(const QuarlApp&) {
  return true;
}
void set_snapshot_image(QuarlApp&, canvas::snapshot::SnapshotImage) {}
void open_print(QuarlApp& app) {
  // The services from here on carry nothing out; each shows a notice with its own command id
  // filled into the shared template.
  app.notify_fmt("`{command}` is not available yet", {{"command", "file.print"}});
}
void write_files(QuarlApp& app, std::string, std::shared_ptr<const std::vector<std::uint8_t>>, std::string) {
  app.notify_fmt("`{command}` is not available yet", {{"command", "file.save_image"}});
}
void request_document_url(QuarlApp& app, const std::string&) {
  app.notify_fmt("`{command}` is not available yet", {{"command", "links.open"}});
}
void choose_field_image(QuarlApp& app, const std::string&) {
  app.notify_fmt("`{command}` is not available yet", {{"command", "forms.button_image"}});
}
void run_button_script(QuarlApp& app, quarn_engine::doc_state::DocId, const std::string&,
                       const std::string&) {
  app.notify_fmt("`{command}` is not available yet", {{"command", "forms.script"}});
}

}  // namespace quarn_desktop::needs
