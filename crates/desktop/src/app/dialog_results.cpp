// What the dialogs confirmed, carried out once the dialog window was drawn,
// and the bodies of the dialogs that work on the active document's pages.

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/workflows/screens/screens.hpp"
#include "quarn_desktop/dialogs/summarize_comments.hpp"
#include "quarn_desktop/workflows/files_app.hpp"
#include "quarn_desktop/workflows/action_wizard_app.hpp"

namespace quarn_desktop {

namespace pb = dialogs::pageboxes;
namespace props = dialogs::properties;
namespace styles_ui = dialogs::bookmark_styles_ui;

namespace {

const canvas::DocView* shown_view(const QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.docs.tabs.size() ||
      *app.docs.active >= app.view_state.views.size())
    return nullptr;
  const canvas::DocView& view = app.view_state.views[*app.docs.active];
  return view.doc == app.docs.tabs[*app.docs.active].doc ? &view : nullptr;
}

// The document's boxes, read again only after the document changed.
const std::vector<pb::EffectiveBoxes>* document_boxes(QuarnApp& app, const canvas::DocView& view) {
  const auto* doc = app.docs.session.get(view.doc);
  if (!doc) return nullptr;
  auto& read = app.boxes_draft.read;
  if (!read || read->doc != view.doc || read->changes != doc->changes()) {
    auto boxes = doc->page_boxes();
    if (!boxes) {
      read.reset();
      return nullptr;
    }
    read = pb::BoxesDraft::Read{view.doc, doc->changes(), std::move(*boxes)};
  }
  return &read->boxes;
}

}  // namespace

void QuarnApp::draw_page_boxes(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  const canvas::DocView* view = shown_view(*this);
  if (!view) {
    pending.close = true;
    return;
  }
  const auto* boxes = document_boxes(*this, *view);
  pb::BodyInput input;
  input.current_page = view->current_page;
  input.page_count = view->page_count;
  input.unit_preference = prefs.units;
  if (boxes && view->current_page < boxes->size()) input.current = &(*boxes)[view->current_page];
  const pb::BodyResult result = pb::body(ui, boxes_draft, input);
  if (result.confirm) pending.page_boxes = pending.apply = true;
  if (result.confirm || result.cancel) pending.close = true;
}

void QuarnApp::apply_page_boxes() {
  const canvas::DocView* view = shown_view(*this);
  if (!view || !docs.session.get(view->doc)) return;
  apply_edit(pb::edit_for(boxes_draft, view->current_page, view->page_count));
  // The margins are read again from the changed page.
  boxes_draft.loaded_box.reset();
}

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
  const std::string source = view->name;
  docs.tabs.push_back(open::Tab{*opened, doc->display_name()});
  docs.active = docs.tabs.size() - 1;
  tab_added(*docs.active, true);
  // The tab says it is a snapshot of an earlier revision, in its bar and
  // its label.
  if (*docs.active < view_state.views.size())
    view_state.views[*docs.active].snapshot_of = canvas::SnapshotOf{source, revision, true};
}

// ---- Bookmarks from text styles ----

bool QuarnApp::open_text_style_bookmarks(DocId doc) {
  const auto* document = docs.session.get(doc);
  if (!document) {
    notify_tr("The document is no longer open.");
    return false;
  }
  // A page whose text can't be read is not a page without styles.
  auto found = document->text_styles();
  if (!found) {
    notify_fmt("Couldn't read the document's text styles: {e}", {{"e", std::string(found.error().message())}});
    return false;
  }
  text_style_draft = styles_ui::TextStyleDraft::of(doc, std::move(*found));
  dialog_state.dialog = state::Dialog::of(state::DialogKind::BookmarksFromTextStyles);
  return true;
}

void QuarnApp::draw_text_style_bookmarks(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!text_style_draft) {
    pending.close = true;
    return;
  }
  const styles_ui::BodyResult result = styles_ui::body(ui, *text_style_draft);
  pending.close = result.close;
  if (!result.create) return;
  // The edit goes to the document the styles were read from, in its tab.
  const auto tab = text_style_draft->document ? docs.tab_of(*text_style_draft->document) : std::nullopt;
  if (!tab || !docs.session.get(*text_style_draft->document)) {
    notify_tr("The document is no longer open.");
    return;
  }
  docs.active = *tab;
  if (apply_edit(quarn_engine::edit::BookmarksFromTextStyles{text_style_draft->chosen()}))
    choose_right_panel(state::RightPanel::Bookmarks);
}

// ---- Word count ----

void QuarnApp::apply_results(state::Dialog dialog, dialogs::Pending& pending) {
  if (dialog.kind == state::DialogKind::PageBoxes && pending.page_boxes) apply_page_boxes();
  if (dialog.kind == state::DialogKind::Properties && pending.apply) apply_properties();
  if (pending.revision_request) open_revision(*pending.revision_request);
  if (dialog.kind == state::DialogKind::ActionWizard) workflows::action_wizard::apply(*this);
  if (dialog.kind == state::DialogKind::ExportOffice && pending.office_export) run_office_export();
  if (dialog.kind == state::DialogKind::SummarizeComments && pending.summarize)
    workflows::files::summarize_comments(*this, dialogs::summary_sort_of(summary_sort));
}

void QuarnApp::dialog_closed() {
  boxes_draft.read.reset();
  props_drafts = {};
  signature_draft.reset();
  text_style_draft.reset();
}

}  // namespace quarn_desktop
