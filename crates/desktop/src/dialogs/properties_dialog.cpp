#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/dialogs/properties_dialog.hpp"

#include <algorithm>

namespace quarn_desktop::dialogs::properties {

namespace props = dialogs::properties;

void PropertiesDialog::register_dialogs(Registry& registry) {
  Entry entry;
  entry.width = [](state::Dialog) { return 640.0f; };
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog dialog, Pending& pending) { draw(ui, dialog, pending); };
  entry.results = [this](state::Dialog, Pending& pending) {
    if (pending.apply) apply();
    if (pending.revision_request) neighbours_.open_revision(*pending.revision_request);
  };
  entry.closed = [this] { drafts = {}; };
  registry.add(kDialogs, entry);
}

void PropertiesDialog::draw(weft_ui::tk::Ui& ui, state::Dialog dialog, Pending& pending) {
  const canvas::DocView* view = app_.front_view();
  const auto tab = static_cast<props::PropsTab>(std::min<std::uint8_t>(dialog.payload, props::kPropsTabs - 1));
  std::optional<props::Facts> facts;
  if (view) {
    open::AppState& docs = app_.documents();
    // The font list is read again after a content edit, while it is shown.
    if (const auto* shown = docs.session.get(view->doc); shown && tab == props::PropsTab::Fonts && shown->fonts_stale())
      docs.session.refresh_fonts(view->doc);
    const auto* doc = docs.session.get(view->doc);
    facts = props::Facts{view->doc, view->name, doc ? doc->path() : std::nullopt, doc, app_.preferences().units};
    // The audit is kept until the document changes, so asking every frame
    // costs nothing while the tab shows.
    if (tab == props::PropsTab::SpaceAudit) facts->space_audit = neighbours_.space_audit(view->doc);
    // The drafts start from the document as it is whenever the dialog
    // shows another document than the one they were made from.
    if (!drafts.info || drafts.info->doc != view->doc) drafts = props::make_drafts(view->doc, doc);
  }
  if (!props::dialog_properties(ui, drafts, facts, tab, pending)) return;
  const auto changes = props::draft_changes(drafts, facts ? facts->document : nullptr);
  ui.add_space(16.0f);
  dialogs::dialog_footer(ui, dialog.kind, changes && !changes->empty(), pending);
}

void PropertiesDialog::apply() {
  const canvas::DocView* view = app_.front_view();
  if (!view || !drafts.info || drafts.info->doc != view->doc) return;
  auto changes = props::draft_changes(drafts, app_.documents().session.get(view->doc));
  if (!changes || changes->empty()) return;
  app_.apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::Batch{"Change document properties", std::move(*changes)}));
}

}  // namespace quarn_desktop::dialogs::properties
