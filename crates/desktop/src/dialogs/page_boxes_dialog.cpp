/*
 * Draws the dialog that changes a document's page boxes and turns a confirmed draft into a single
 * edit. In each pass draw() gets the boxes through a cache kept in the draft, passes them to the
 * body with the view's page and unit preference, and records a confirmation in confirmed_. The
 * results callback clears that flag and calls apply(), which looks the front view up again before
 * it edits. Closing the dialog drops the cached boxes.
 */
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/page_boxes_dialog.hpp"

#include <utility>

#include "quarn_desktop/dialogs/dialogs.hpp"

namespace quarn_desktop::dialogs::pageboxes {

namespace pb = dialogs::pageboxes;

namespace {

// The document's boxes, read again only after the document changed.
const std::vector<pb::EffectiveBoxes>* document_boxes(services::Services& app, pb::BoxesDraft& draft,
                                                      const canvas::DocView& view) {
  const auto* doc = app.documents().session.get(view.doc);
  if (!doc) return nullptr;
  auto& read = draft.read;
  if (!read || read->doc != view.doc || read->changes != doc->changes()) {
    auto boxes = doc->page_boxes();
    if (!boxes) {
      // A failed read leaves no cache behind, so the next call tries again instead of returning
      // boxes of an earlier state.
      read.reset();
      return nullptr;
    }
    read = pb::BoxesDraft::Read{view.doc, doc->changes(), std::move(*boxes)};
  }
  // Points into draft.read, so it is good only until the next reread or reset.
  return &read->boxes;
}

}  // namespace

void PageBoxesDialog::register_dialogs(Registry& registry) {
  Entry entry;
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog, Pending& pending) { draw(ui, pending); };
  entry.results = [this](state::Dialog, Pending&) {
    // The flag is cleared before the edit runs, so one confirmation gives one edit.
    if (std::exchange(confirmed_, false)) apply();
  };
  entry.closed = [this] { draft.read.reset(); };
  registry.add(kDialogs, entry);
}

void PageBoxesDialog::draw(weft_ui::tk::Ui& ui, Pending& pending) {
  const canvas::DocView* view = app_.front_view();
  // Nothing to set boxes on: the dialog goes as if cancelled.
  if (!view || !app_.documents().session.get(view->doc)) {
    pending.close = true;
    return;
  }
  const auto* boxes = document_boxes(app_, draft, *view);
  pb::BodyInput input;
  input.current_page = view->current_page;
  input.page_count = view->page_count;
  input.unit_preference = app_.preferences().units;
  // If the boxes can't be read or the page lies past their end, input.current is left unset.
  if (boxes && view->current_page < boxes->size()) input.current = &(*boxes)[view->current_page];
  const pb::BodyResult result = pb::body(ui, draft, input);
  if (result.confirm) confirmed_ = pending.apply = true;
  if (result.confirm || result.cancel) pending.close = true;
}

void PageBoxesDialog::apply() {
  const canvas::DocView* view = app_.front_view();
  if (!view || !app_.documents().session.get(view->doc)) return;
  app_.apply_edit(pb::edit_for(draft, view->current_page, view->page_count));
  // The margins are read again from the changed page.
  draft.loaded_box.reset();
}

}  // namespace quarn_desktop::dialogs::pageboxes
