// The field properties sheet and the shared-properties dialog: opening them
// for the Prepare Form selection, drawing them, and applying a confirmed
// draft as one undo step.

#include <algorithm>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/bulk_fields.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/prepare/draft.hpp"
#include "quarn_desktop/tools/prepare/properties.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/field_actions.hpp"

namespace quarn_desktop {

namespace edit = quarn_engine::edit;

namespace {

constexpr std::string_view kGone = "The document is no longer open.";
constexpr std::string_view kChanged = "The document changed while you were editing field properties.";
constexpr std::string_view kFailed = "The field properties could not be changed.";

// Null when no tab is active or when the active index has no view yet, so callers test the result
// before using it. The finish functions call it again because the active tab may have changed
// since the dialog was opened.
canvas::DocView* active(QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.view_state.views.size()) return nullptr;
  return &app.view_state.views[*app.docs.active];
}

}  // namespace

// Picks between two dialogs. With two or more fields selected and the named one among them, the
// shared dialog opens for the whole selection and the widget index goes unused. Otherwise the
// sheet opens for the named field alone: with a and b selected, a request for c edits only c.
void QuarnApp::open_field_props(std::string_view name, std::size_t widget) {
  canvas::DocView* view = active(*this);
  if (!view) return;
  const std::vector<std::string> selected = tools::prepare::names(view->prepare);
  if (selected.size() >= 2 && std::find(selected.begin(), selected.end(), name) != selected.end()) {
    const auto* doc = docs.session.get(view->doc);
    if (!doc) {
      notify_tr(kGone);
      return;
    }
    auto made = tools::bulk_fields::Draft::make(*doc, selected);
    if (!made) {
      notify_tr(made.error());
      return;
    }
    // The finish step compares this id with the active view's document, so a draft can't be
    // applied to another tab's document.
    made->document = view->doc.value;
    // Opening either dialog drops the other's draft, so at most one of the two is left waiting.
    field_draft.reset();
    bulk_draft = std::make_shared<tools::bulk_fields::Draft>(std::move(*made));
    dialog_state.dialog = state::Dialog::of(state::DialogKind::BulkFieldProps);
    return;
  }
  // Dropped before the lookups below, so the shared draft is gone even when the named field turns
  // out not to exist.
  bulk_draft.reset();
  const auto* doc = docs.session.get(view->doc);
  if (!doc || !doc->fields()) return;
  const quarn_forms::Field* field = tools::prepare::find_field(*doc->fields(), name);
  if (!field) return;
  auto draft = std::make_shared<tools::prepare::draft::FieldDraft>(tools::prepare::draft::FieldDraft::of(*field, widget));
  draft->look = doc->field_look(field->name);
  if (field->kind == quarn_forms::FieldKind::CheckBox || field->kind == quarn_forms::FieldKind::Radio)
    draft->check_style = doc->field_check_style(field->name);
  for (const quarn_forms::Field& other : *doc->fields())
    if (other.name != field->name) draft->other_names.push_back(other.name);
  // Actions that can't be read leave the lists empty.
  if (auto listed = quarn_engine::field_actions::list(*doc, field->name)) draft->actions = std::move(*listed);
  if (auto chains = quarn_engine::field_actions::chains(*doc, field->name)) draft->chains = std::move(*chains);
  draft->document = view->doc.value;
  // The change count at opening. finish_field_props refuses the draft if it differs by then, since
  // the values copied here may no longer match the field.
  draft->revision = doc->changes();
  draft->settle();
  field_draft = std::move(draft);
  dialog_state.dialog = state::Dialog::of(state::DialogKind::FieldProps);
}

// OK only raises a flag in pending and leaves the draft for finish_field_props to take; Cancel
// drops the draft at once. A missing draft closes the dialog.
void QuarnApp::draw_field_props(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!field_draft) {
    pending.close = true;
    return;
  }
  const auto shown = tools::prepare::properties::body(ui, *field_draft);
  if (shown.ok) pending.field_props = true;
  if (shown.cancel) {
    field_draft.reset();
    pending.close = true;
  }
}

void QuarnApp::draw_bulk_fields(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!bulk_draft) {
    pending.close = true;
    return;
  }
  const auto shown = tools::bulk_fields::body(ui, *bulk_draft);
  if (shown.ok) pending.bulk_fields = true;
  if (shown.cancel) {
    bulk_draft.reset();
    pending.close = true;
  }
}

// The draft is taken out first, so every outcome ends the editing and returns true; refusals are
// reported as notifications. finish_bulk_fields differs: it can return false and keep its draft.
bool QuarnApp::finish_field_props() {
  const std::shared_ptr<tools::prepare::draft::FieldDraft> draft = std::exchange(field_draft, nullptr);
  if (!draft) return true;
  canvas::DocView* view = active(*this);
  // A document open in a tab that isn't active counts as gone too, because apply_edit is given
  // only the edit and no document.
  const auto* doc = view && view->doc.value == draft->document ? docs.session.get(view->doc) : nullptr;
  if (!doc) {
    notify_tr(kGone);
    return true;
  }
  if (doc->changes() != draft->revision) {
    notify_tr(kChanged);
    return true;
  }
  auto props = draft->props();
  if (!props) return true;
  if (!apply_edit(edit::Edit(edit::SetFieldProps{draft->full_name, std::move(*props)}))) notify_tr(kFailed);
  return true;
}

// On failure the draft stays, with the reason in its error field, and false is returned, so the
// entries aren't lost. The draft is released only on success or when there is nothing to change.
bool QuarnApp::finish_bulk_fields() {
  if (!bulk_draft) return true;
  canvas::DocView* view = active(*this);
  const auto* doc = view && view->doc.value == bulk_draft->document ? docs.session.get(view->doc) : nullptr;
  if (!doc) {
    bulk_draft->error = std::string(kGone);
    return false;
  }
  auto edits = bulk_draft->edits(*doc);
  if (!edits) {
    bulk_draft->error = edits.error();
    return false;
  }
  // Nothing differs, so no empty batch reaches the undo history.
  if (edits->empty()) {
    bulk_draft.reset();
    return true;
  }
  if (!apply_edit(edit::Edit(edit::Batch{"Change field properties", std::move(*edits)}))) {
    // A notice already showing gives the reason in the dialog; the general text is used only when
    // there is none.
    bulk_draft->error = docs.notices.toast ? docs.notices.toast->text : std::string(kFailed);
    return false;
  }
  bulk_draft.reset();
  return true;
}

bool QuarnApp::open_field_table(const canvas::FieldTableDraft& request) {
  const auto* doc = docs.session.get(request.document);
  // Pages count from 0, so in a document of 3 pages a request for page 3 is refused and no draft
  // is made.
  if (!doc || request.page >= doc->info().pages.size()) return false;
  auto draft = std::make_shared<tools::field_table_ui::FieldTableDraft>();
  draft->table = quarn_forms::table::FieldTable::new_(request.rect, request.name);
  draft->base = request.name;
  draft->page = request.page;
  draft->document = request.document.value;
  field_table_draft = std::move(draft);
  dialog_state.dialog = state::Dialog::of(state::DialogKind::FieldTable);
  return true;
}

void QuarnApp::draw_field_table(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  const auto* doc = field_table_draft ? docs.session.get(DocId{field_table_draft->document}) : nullptr;
  // Checked on every draw, as the document may be closed or lose pages while the dialog is up; the
  // page index below relies on it.
  if (!doc || field_table_draft->page >= doc->info().pages.size()) {
    field_table_draft.reset();
    pending.close = true;
    return;
  }
  // Collected afresh for each draw, so the layout is given the field names the document has now.
  std::vector<std::string> existing;
  if (doc->fields())
    for (const quarn_forms::Field& f : *doc->fields()) existing.push_back(f.name);
  const auto laid = field_table_draft->lay(doc->info().pages[field_table_draft->page], existing);
  const auto shown = tools::field_table_ui::body(ui, *field_table_draft, *laid);
  if (shown.add) pending.field_table = true;
  if (shown.cancel) {
    field_table_draft.reset();
    pending.close = true;
  }
}

bool QuarnApp::finish_field_table() {
  const auto draft = std::exchange(field_table_draft, nullptr);
  // Without a laid-out edit there is nothing to add, and the draft is dropped without a message.
  if (!draft || !draft->laid || !draft->laid->edit) return true;
  canvas::DocView* view = active(*this);
  if (!view || view->doc.value != draft->document || !docs.session.get(view->doc)) {
    notify_tr(kGone);
    return true;
  }
  apply_edit(draft->laid->edit->clone());
  return true;
}

}  // namespace quarn_desktop
