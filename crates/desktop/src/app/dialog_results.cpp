// What the dialogs confirmed, carried out once the dialog window was drawn,
// and the bodies of the dialogs that work on the active document's pages.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/dialogs/bookmark_styles_dialog.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/dialogs/summarize_comments.hpp"
#include "quarn_desktop/workflows/files_app.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"

namespace quarn_desktop {

namespace props = dialogs::properties;

namespace {

const canvas::DocView* shown_view(const QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size() ||
      *app.docs.active >= app.view_state.views.size())
    return nullptr;
  const canvas::DocView& view = app.view_state.views[*app.docs.active];
  return view.doc == app.docs.tabs[*app.docs.active].doc ? &view : nullptr;
}

}  // namespace

// ---- Document Properties ----

void QuarnApp::draw_properties(weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
  const canvas::DocView* view = shown_view(*this);
  const auto tab = static_cast<props::PropsTab>(std::min<std::uint8_t>(dialog.payload, props::kPropsTabs - 1));
  std::optional<props::Facts> facts;
  if (view) {
    // The font list is read again after a content edit, while it is shown.
    if (const auto* shown = docs.session.get(view->doc); shown && tab == props::PropsTab::Fonts && shown->fonts_stale())
      docs.session.refresh_fonts(view->doc);
    const auto* doc = docs.session.get(view->doc);
    facts = props::Facts{view->doc, view->name, doc ? doc->path() : std::nullopt, doc, prefs.units};
    // The audit is kept until the document changes, so asking every frame
    // costs nothing while the tab shows.
    if (tab == props::PropsTab::SpaceAudit) {
      screens_->refresh_space_audit();
      const auto& audit = screens_->space_audit;
      if (audit.valid && audit.of && audit.of->first == view->doc) facts->space_audit = &audit.rows;
    }
    // The drafts start from the document as it is whenever the dialog
    // shows another document than the one they were made from.
    if (!props_drafts.info || props_drafts.info->doc != view->doc) props_drafts = props::make_drafts(view->doc, doc);
  }
  if (!props::dialog_properties(ui, props_drafts, facts, tab, pending)) return;
  const auto changes = props::draft_changes(props_drafts, facts ? facts->document : nullptr);
  ui.add_space(16.0f);
  dialogs::dialog_footer(ui, dialog.kind, changes && !changes->empty(), pending);
}

void QuarnApp::apply_properties() {
  const canvas::DocView* view = shown_view(*this);
  if (!view || !props_drafts.info || props_drafts.info->doc != view->doc) return;
  auto changes = props::draft_changes(props_drafts, docs.session.get(view->doc));
  if (!changes || changes->empty()) return;
  apply_edit(quarn_engine::edit::Edit(quarn_engine::edit::Batch{"Change document properties", std::move(*changes)}));
}

// The file as it was saved at that revision, in a tab of its own without a
// file: saving it asks where.
void QuarnApp::open_revision(std::size_t revision) {
  const canvas::DocView* view = shown_view(*this);
  if (!view) return;
  auto opened = docs.session.open_revision(view->doc, revision);
  if (!opened) {
    notify_fmt("Couldn't open revision {n}: {e}", {{"n", std::to_string(revision)}, {"e", opened.error()}});
    return;
  }
  const auto* doc = docs.session.get(*opened);
  if (!doc) return;
  docs.tabs.push_back(open::Tab{*opened, doc->display_name()});
  docs.active = docs.tabs.size() - 1;
  tab_added(*docs.active, true);
}

// ---- Bookmarks from text styles (dialogs/bookmark_styles_dialog.cpp) ----

bool QuarnApp::open_text_style_bookmarks(DocId doc) { return text_style_bookmarks_->open(doc); }

// ---- Word count ----

void QuarnApp::apply_results(state::Dialog dialog, dialogs::Pending& pending) {
  if (dialog.kind == state::DialogKind::Properties && pending.apply) apply_properties();
  if (pending.revision_request) open_revision(*pending.revision_request);
}

void QuarnApp::dialog_closed() {
  props_drafts = {};
}

}  // namespace quarn_desktop
