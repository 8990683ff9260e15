/*
 * Answers each canvas request by passing it to the application's session, views, tools or dialogs.
 * Methods that take a tab mostly check it against the views or the active tab first, because a
 * request can name a tab that has since closed or is not in front. Some requests act at once,
 * while others, such as a reload, a dialog or a link to another file, are stored in the
 * application's state for a later step to pick up. A result of true therefore often means that the
 * request was taken, not that its work succeeded.
 */
#include "canvas_host.hpp"

#include "canvas_services.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/app/parts.hpp"
#include "quarn_desktop/tools/text_copy/text_copy.hpp"
#include "quarn_desktop/tools/comments/comments.hpp"
#include "quarn_desktop/tools/images/images.hpp"
#include "quarn_desktop/tools/link_ui/links.hpp"
#include "quarn_desktop/dialogs/duplicate_field.hpp"
#include "quarn_desktop/dialogs/page_boxes_dialog.hpp"
#include "quarn_desktop/tools/prepare/draft.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"
#include "quarn_desktop/tools/redact_ui/redaction.hpp"
#include "quarn_desktop/canvas/form_buttons.hpp"
#include "quarn_desktop/canvas/image_requests.hpp"
#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_desktop/workflows/ocr_ui/recognition.hpp"
#include "quarn_desktop/links/links.hpp"
#include "quarn_desktop/open/attachments.hpp"

namespace quarn_desktop {

canvas::DocView* CanvasHost::view(std::size_t tab) {
  // Points into the views vector, so the pointer must not be kept across anything that opens,
  // closes or rebuilds views.
  return tab < app_.view_state.views.size() ? &app_.view_state.views[tab] : nullptr;
}

const quarn_engine::document::Document* CanvasHost::document(DocId doc) const {
  return app_.docs.session.get(doc);
}

void CanvasHost::notify(std::string text) { app_.docs.notices.notify(std::move(text)); }

void CanvasHost::notify_error(std::string text) { app_.docs.notices.notify_error(std::move(text)); }

bool CanvasHost::command_enabled(std::string_view id) const { return app_.command_enabled(id); }

void CanvasHost::execute(std::string_view id) { app_.run_command(id); }

bool CanvasHost::has_selected_text(std::size_t tab) const {
  if (tab >= app_.view_state.views.size()) return false;
  const auto& selection = app_.view_state.views[tab].selection;
  // Selecting all pages is a flag of its own, so it counts as selected text even when no text
  // range is set.
  return !selection.text_selection.is_none() || selection.all_pages_selected;
}

bool CanvasHost::go_to_dest(std::size_t tab, const quarn_render::inspect::model::Destination& dest) {
  if (tab >= app_.view_state.views.size()) return false;
  const auto* doc = app_.docs.session.get(app_.view_state.views[tab].doc);
  // Page numbers start at 0: a document of 5 pages accepts 0 to 4, and a destination of 5 is
  // refused with the view left where it was.
  if (!doc || dest.page >= doc->info().pages.size()) return false;
  app_.view_state.views[tab].go_to_dest(dest.page, dest.view, doc->info().pages);
  return true;
}

bool CanvasHost::copy_image_file(std::size_t page, std::size_t image) {
  app_.parts().images().copy_page_image_file(page, image);
  return true;
}

bool CanvasHost::open_link_dialog(std::size_t page, std::array<double, 4> rect) {
  // open_props serves both link methods: this one gives a rectangle, false and index 0, while
  // open_link_properties gives no rectangle, true and the index of the annotation.
  app_.parts().links().open_props(page, rect, false, 0);
  return true;
}

bool CanvasHost::open_link_properties(std::size_t page, std::size_t annotation) {
  app_.parts().links().open_props(page, std::nullopt, true, annotation);
  return true;
}

bool CanvasHost::press_button(std::size_t tab, const canvas::ButtonPressRequest& press) {
  canvas::area::run_button(app_, tab, canvas::area::ButtonPress{press.field, press.action});
  return true;
}

bool CanvasHost::paste_comments(std::size_t tab, canvas::PagePoint at) {
  // The paste call below is given a point but no tab, so a request from a tab that is not the
  // active one is refused here.
  if (!app_.docs.active || *app_.docs.active != tab) return false;
  app_.parts().comments().paste(at);
  return true;
}

bool CanvasHost::has_copied_comments() const { return app_.parts().comments().clipboard.has_value(); }

bool CanvasHost::attachment_action(DocId doc, std::size_t attachment, bool open) {
  open::attachment_action(app_.docs, doc, attachment, open);
  return true;
}

bool CanvasHost::attach_file_comment(std::size_t page, double x, double y) {
  app_.parts().comments().attach_file(page, {x, y});
  return true;
}

bool CanvasHost::make_comment_default(std::size_t page, std::size_t index) {
  app_.parts().comments().make_default(page, index);
  return true;
}

bool CanvasHost::open_comment_props(std::size_t page, std::size_t index) {
  app_.parts().comments().open_props(page, index);
  return true;
}

bool CanvasHost::colour_selected_comments(std::array<double, 3> rgb) {
  app_.parts().comments().colour_selected(rgb);
  return true;
}

// Opened even when the user closed the comments before: the menu's
// "Reply" and "Comments panel" ask for them by name.
bool CanvasHost::show_comments_panel() {
  app_.choose_right_panel(state::RightPanel::Comments);
  return true;
}

bool CanvasHost::mark_image_for_redaction(std::size_t tab, const canvas::TextMarkRequest& mark) {
  // The edit goes to the front document: only the active tab shows a menu.
  if (!app_.docs.active || *app_.docs.active != tab) return false;
  return app_.parts().redaction().mark_image(mark.page, mark.quads);
}

// The view is handed over along with the mark, so the tab needs to exist but, unlike for an image,
// need not be the active one.
bool CanvasHost::mark_for_redaction(std::size_t tab, const canvas::TextMarkRequest& mark) {
  if (tab >= app_.view_state.views.size()) return false;
  return app_.parts().redaction().text_mark(app_.view_state.views[tab], mark);
}

}  // namespace quarn_desktop

namespace quarn_desktop {

state::QuickTool CanvasHost::quick_tool() const { return app_.tools.quick_tool; }

bool CanvasHost::open_field_props(const std::string& name, std::size_t widget) {
  app_.parts().field_sheets().open_props(name, widget);
  return true;
}

bool CanvasHost::open_field_formula(const std::string& name) {
  tools::prepare::FieldSheets& sheets = app_.parts().field_sheets();
  // Cleared first so that the check after open_props cannot pass on a draft left from an earlier
  // opening of the same field.
  sheets.field_draft.reset();
  sheets.open_props(name, 0);
  // The draft is how open_props shows that it worked: no draft, or one for another field, means
  // the sheet did not open for this name, and its tab is left alone.
  if (!sheets.field_draft || sheets.field_draft->full_name != name) return false;
  sheets.field_draft->tab = 6;  // Calculate
  return true;
}

bool CanvasHost::open_duplicate_field(const std::string& name) { return app_.parts().duplicate_field().open(name); }

bool CanvasHost::open_field_table(canvas::FieldTableDraft draft) { return app_.parts().field_sheets().open_table(draft); }

// Gives the laid-out table for the one page its draft belongs to, and null for other pages, other
// documents or when no table is being drafted. The shared pointer lets the caller go on drawing
// this layout even if the draft is replaced meanwhile.
std::shared_ptr<const tools::field_table_ui::Laid> CanvasHost::field_table_preview(DocId doc, std::size_t page) const {
  const auto& draft = app_.parts().field_sheets().table_draft;
  if (!draft || draft->document != doc.value || draft->page != page) return nullptr;
  return draft->laid;
}

bool CanvasHost::set_quick_tool(const state::QuickTool& tool) {
  app_.tools.quick_tool = tool;
  return true;
}

bool CanvasHost::select_tool(std::string_view tool) {
  app_.select_tool(tool);
  return true;
}

// Read from disk and reloaded by the next frame's file watch, whether or
// not changed files are reloaded by themselves.
bool CanvasHost::request_reload(DocId doc) {
  // Holds one document at a time, so a second request made before the first is picked up replaces
  // it.
  app_.docs.watch.reload_request = doc.value;
  return true;
}

// New views start from the preferences, so the highlight toggle of one
// form's bar becomes the preference itself (the one Preferences shows), and
// it is saved with the others.
void CanvasHost::set_highlight_default(bool on) { app_.prefs.highlight_fields = on; }

bool CanvasHost::open_dialog(state::Dialog dialog) {
  app_.dialog_state.dialog = dialog;
  return true;
}

void CanvasHost::page_boxes_on_current_page() {
  // Sets just the page choice in the dialog's draft; showing the dialog is a separate request
  // through open_dialog.
  app_.parts().page_boxes().draft.pages.kind = dialogs::pageboxes::BoxPages::Kind::Current;
}

bool CanvasHost::rotate_view(std::size_t tab, bool clockwise) {
  if (tab >= app_.view_state.views.size()) return false;
  canvas::DocView& view = app_.view_state.views[tab];
  // A turn to the left adds 270 instead of taking away 90, which keeps the sum from going below
  // zero before the remainder: from 0 it gives 270, and a right turn from 270 gives 360, so 0.
  view.rotation = static_cast<std::uint16_t>((view.rotation + (clockwise ? 90 : 270)) % 360);
  // Turning changes the pages' width and height on screen, so the old scroll offset would no
  // longer show the same place; the view is sent back to the page it was on.
  view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f};
  view.motion.reset_wheel();
  return true;
}

bool CanvasHost::request_document_url(std::string_view url) {
  // kLink marks the address as coming from a link; a form button's address takes the same route
  // with kButton.
  links::request_document_url(app_.docs, url, links::kLink);
  return true;
}

bool CanvasHost::link_confirmation_waiting() const {
  // Two prompts are held separately, one for a link and one for a file elsewhere, and either one
  // counts as waiting.
  return app_.docs.link_prompt.has_value() || app_.docs.remote_link.has_value();
}

// A link to a file named by its full path waits for the user to confirm it;
// the prompt of the dialogs layer shows it while it is held.
bool CanvasHost::hold_remote_link(open::PendingRemoteLink link) {
  // While one link is held, a later one is dropped and the answer is still true, so the file the
  // user is being asked about does not change under the prompt.
  if (app_.docs.remote_link) return true;
  app_.docs.remote_link = std::move(link);
  return true;
}

bool CanvasHost::open_resolved_remote_link(const std::filesystem::path& path,
                                           const RemoteDestination& destination) {
  links::open_resolved_remote_link(app_.docs, path, destination);
  return true;
}

// A link's layer changes: none for a document no longer open; otherwise
// whether any layer's visibility changed.
std::optional<bool> CanvasHost::set_layer_state(DocId doc,
                                                const quarn_render::inspect::model::LinkTarget::Layers& layers) {
  using quarn_engine::session::LayerAction;
  // Empty is kept apart from false: false means that the document is open but no layer changed.
  if (!app_.docs.session.get(doc)) return std::nullopt;
  std::vector<std::pair<LayerAction, quarn_cos::object::ObjRef>> changes;
  changes.reserve(layers.changes.size());
  for (const auto& change : layers.changes) {
    // 0 turns a layer on, 1 turns it off, and any other number toggles it. The entries keep the
    // order they have in the link.
    const LayerAction action = change.action == 0   ? LayerAction::On
                               : change.action == 1 ? LayerAction::Off
                                                    : LayerAction::Toggle;
    changes.emplace_back(action, change.layer);
  }
  // The changes go to the session in a single call, along with the link's preserve_rb flag,
  // instead of layer by layer.
  return app_.docs.session.set_layer_state(doc, changes, layers.preserve_rb);
}

void CanvasHost::invalidate_content(std::size_t tab) {
  // A tab that no longer exists is ignored without a notice, as it has no content left to refresh.
  if (tab < app_.view_state.views.size()) canvas::cache::invalidate_content(app_.view_state.views[tab]);
}

bool CanvasHost::run_image_action(std::size_t tab, const canvas::ImageAction& action) {
  // Copying, cutting, pasting and replacing go through the application's
  // image commands, which keep the last image and the picked files.
  using canvas::ImageKind;
  switch (action.kind) {
    case ImageKind::Copy: app_.parts().images().copy_page_image(action.page, action.image); return true;
    case ImageKind::Cut: app_.parts().images().cut_page_image(action.page, action.image); return true;
    case ImageKind::Replace: app_.parts().images().replace_image_request(action.page, action.image); return true;
    case ImageKind::RecogniseText: app_.parts().recognition().recognize_text_on_page(action.page); return true;
    case ImageKind::Paste: {
      // Left empty on purpose: the paste is given the position from the action instead of a ready
      // rectangle. The target page wins over the action's own page, so an action on page 2 with
      // target page 4 pastes on 4, and without a target on 2.
      std::optional<quarn_engine::edit::Rect> placement;
      app_.parts().images().paste_image_internal(action.target_page.value_or(action.page), placement, action.position);
      return true;
    }
    // The remaining kinds are handled by the canvas's own code, which gets this host so that it
    // can call back for views, documents and notices.
    default: return canvas::image_requests::run_image_action(*this, tab, action);
  }
}

bool CanvasHost::write_file(std::string proposed_name, std::shared_ptr<const quarn_cos::Contents> bytes,
                            std::string title) {
  // True means that the save picker was asked for, not that a file exists. The bytes are written
  // once a path is chosen, and a failed write is reported then as a notice. Null bytes give false
  // and no picker.
  return app::canvas_services::write_file(app_, std::move(proposed_name), std::move(bytes), std::move(title));
}

bool CanvasHost::system_clipboard() const { return app::canvas_services::system_clipboard_on(app_); }

std::expected<void, std::string> CanvasHost::copy_image(const canvas::snapshot::SnapshotImage& image) {
  auto copied = canvas::snapshot::copy_to_clipboard(image, quarn_platform::os_clipboard::Tools::system());
  // The picture is newer than a document's text still being gathered, which
  // would otherwise replace it on the clipboard when it comes.
  if (copied) app_.parts().text_copy().cancel();
  return copied;
}

}  // namespace quarn_desktop
