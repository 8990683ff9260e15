// The field properties sheet and the shared-properties dialog: opening them
// for the Prepare Form selection, drawing them, and applying a confirmed
// draft as one undo step.

#include <algorithm>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/prepare/field_sheets.hpp"

#include "../../prefs/text.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/dialogs/modal.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/services/services.hpp"
#include "quarn_desktop/tools/bulk_fields.hpp"
#include "quarn_desktop/tools/field_table_ui.hpp"
#include "quarn_desktop/tools/prepare/draft.hpp"
#include "quarn_desktop/tools/prepare/prepare.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/field_actions.hpp"
#include "quarn_forms/values.hpp"
#include "tools/prepare/properties.hpp"
#include "weft_ui/floating.hpp"

namespace quarn_desktop::tools::prepare {

namespace {

// A table added or given up ends the field-table tool: the next press on
// the page selects again instead of drawing another table.
void end_table_tool(state::ToolState& tools) {
  if (const auto* field = std::get_if<state::tool::Field>(&tools.quick_tool); field && field->name == "text_table")
    tools.quick_tool = state::tool::Select{};
}

}  // namespace

namespace edit = quarn_engine::edit;

namespace {

constexpr std::string_view kGone = "The document is no longer open.";
constexpr std::string_view kChanged = "The document changed while you were editing field properties.";
constexpr std::string_view kFailed = "The field properties could not be changed.";

}  // namespace

std::string renamed_full_name(std::string_view old_full, std::string_view typed) {
  const std::string name(prefs::text::trim(typed));
  const auto dot = old_full.rfind('.');
  if (dot != std::string_view::npos && name.find('.') == std::string::npos)
    return std::string(old_full.substr(0, dot + 1)) + name;
  return name;
}

void FieldSheets::register_dialogs(dialogs::Registry& registry) {
  using state::DialogKind;
  dialogs::Entry entry;
  entry.width = [](state::Dialog) { return 600.0f; };
  entry.body = [this](weft_ui::tk::Ui& ui, state::Dialog dialog, dialogs::Pending& pending) {
    if (dialog.kind == DialogKind::FieldProps) draw_props(ui, pending);
    if (dialog.kind == DialogKind::BulkFieldProps) draw_bulk(ui, pending);
  };
  entry.results = [this](state::Dialog dialog, dialogs::Pending& pending) {
    if (!std::exchange(confirmed_, false)) return;
    // A confirmed field sheet is applied and closes; a shared sheet or a
    // table that could not be applied stays open with its reason.
    if (dialog.kind == DialogKind::FieldProps && finish_props()) pending.close = true;
    if (dialog.kind == DialogKind::BulkFieldProps) pending.close = finish_bulk();
    if (dialog.kind == DialogKind::FieldTable) pending.close = finish_table();
  };
  // Whichever sheet closes, none of the drafts outlives it.
  entry.closed = [this] {
    field_draft.reset();
    bulk_draft.reset();
    if (std::exchange(table_draft, nullptr)) end_table_tool(services_.tool_state());  // closed unconfirmed
  };
  registry.add(kDialogs, entry);
  // The table is edited beside its page, in a window of its own.
  dialogs::Entry table = entry;
  table.width = nullptr;
  table.body = nullptr;
  table.window = [this](weft_ui::tk::Context& ctx, state::Dialog, dialogs::Pending& pending) {
    return table_window(ctx, pending);
  };
  registry.add(DialogKind::FieldTable, table);
}

void FieldSheets::open_props(std::string_view name, std::size_t widget) {
  canvas::DocView* view = services_.front_view();
  if (!view) return;
  open::AppState& docs = services_.documents();
  const std::vector<std::string> selected = prepare::names(view->prepare);
  if (selected.size() >= 2 && std::find(selected.begin(), selected.end(), name) != selected.end()) {
    const auto* doc = docs.session.get(view->doc);
    if (!doc) {
      services_.notify_tr(kGone);
      return;
    }
    auto made = bulk_fields::Draft::make(*doc, selected);
    if (!made) {
      services_.notify_tr(made.error());
      return;
    }
    made->document = view->doc.value;
    field_draft.reset();
    bulk_draft = std::make_shared<bulk_fields::Draft>(std::move(*made));
    services_.open_dialog(state::Dialog::of(state::DialogKind::BulkFieldProps));
    return;
  }
  bulk_draft.reset();
  const auto* doc = docs.session.get(view->doc);
  if (!doc || !doc->fields()) return;
  const quarn_forms::Field* field = find_field(*doc->fields(), name);
  if (!field) return;
  auto draft = std::make_shared<prepare::draft::FieldDraft>(prepare::draft::FieldDraft::of(*field, widget));
  draft->look = doc->field_look(field->name);
  if (field->kind == quarn_forms::FieldKind::CheckBox || field->kind == quarn_forms::FieldKind::Radio)
    draft->check_style = doc->field_check_style(field->name);
  for (const quarn_forms::Field& other : *doc->fields())
    if (other.name != field->name) draft->other_names.push_back(other.name);
  // Actions that can't be read leave the lists empty.
  if (auto listed = quarn_engine::field_actions::list(*doc, field->name)) draft->actions = std::move(*listed);
  if (auto chains = quarn_engine::field_actions::chains(*doc, field->name)) draft->chains = std::move(*chains);
  draft->document = view->doc.value;
  draft->revision = doc->changes();
  draft->settle();
  field_draft = std::move(draft);
  services_.open_dialog(state::Dialog::of(state::DialogKind::FieldProps));
}

void FieldSheets::draw_props(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!field_draft) {
    pending.close = true;
    return;
  }
  const auto shown = properties::body(ui, *field_draft);
  confirmed_ = shown.ok;
  if (shown.cancel) {
    field_draft.reset();
    pending.close = true;
  }
}

void FieldSheets::draw_bulk(weft_ui::tk::Ui& ui, dialogs::Pending& pending) {
  if (!bulk_draft) {
    pending.close = true;
    return;
  }
  const auto shown = bulk_fields::body(ui, *bulk_draft);
  confirmed_ = shown.ok;
  if (shown.cancel) {
    bulk_draft.reset();
    pending.close = true;
  }
}

bool FieldSheets::finish_props() {
  std::shared_ptr<draft::FieldDraft> draft = std::exchange(field_draft, nullptr);
  if (!draft) return true;
  auto props = draft->props();
  if (!props) return true;
  canvas::DocView* view = services_.front_view();
  const auto* doc =
      view && view->doc.value == draft->document ? services_.documents().session.get(view->doc) : nullptr;
  // The edit goes to the front document: a sheet of another one must not
  // land there.
  if (!doc) {
    services_.notify_tr(kGone);
    return true;
  }
  // A sheet read from an older state of the document is not applied over
  // a newer one.
  if (doc->changes() != draft->revision) {
    services_.notify_tr(kChanged);
    return true;
  }
  // The widget the sheet was opened on, by its object: a rename moves the
  // field in the list, and its widget stays selected under the new name.
  std::optional<quarn_cos::object::ObjRef> widget_ref;
  std::vector<quarn_forms::Field> before;
  if (doc->fields()) {
    before = *doc->fields();
    if (const auto* w = find_widget(before, {draft->full_name, draft->widget})) widget_ref = w->object;
  }
  if (!services_.apply_edit(edit::Edit(edit::SetFieldProps{draft->full_name, std::move(*props)}))) {
    // The notice says why; the sheet stays open with what was typed. A
    // failure that left no notice still gets one.
    if (!services_.documents().notices.toast) services_.notify_tr(kFailed);
    field_draft = std::move(draft);
    return false;
  }
  view = services_.front_view();
  doc = view ? services_.documents().session.get(view->doc) : nullptr;
  if (!doc) return true;
  const std::string new_full = renamed_full_name(draft->full_name, draft->name);
  std::size_t widget = draft->widget;
  std::span<const quarn_forms::Field> after;
  if (doc->fields()) after = *doc->fields();
  if (const auto* field = find_field(after, new_full); field && widget_ref)
    for (std::size_t i = 0; i < field->widgets.size(); ++i)
      if (field->widgets[i].object == *widget_ref) {
        widget = i;
        break;
      }
  // Scripts of other fields that the rename rewrote; the renamed field's
  // own calculation is not one of them.
  std::uint64_t updated = 0;
  for (const std::string& name :
       quarn_forms::values::calculations_changed(before, std::vector<quarn_forms::Field>(after.begin(), after.end())))
    if (name != new_full) ++updated;
  if (updated > 0)
    services_.notify(i18n::trn(i18n::current(), updated, "{n} calculation now uses the new name.",
                               "{n} calculations now use the new name."));
  view->prepare.primary = FieldWidget{new_full, widget};
  return true;
}

bool FieldSheets::finish_bulk() {
  if (!bulk_draft) return true;
  canvas::DocView* view = services_.front_view();
  if (!view || view->doc.value != bulk_draft->document) {
    bulk_draft->error = std::string(kChanged);
    return false;
  }
  const auto* doc = services_.documents().session.get(view->doc);
  if (!doc) {
    bulk_draft->error = std::string(kGone);
    return false;
  }
  auto edits = bulk_draft->edits(*doc);
  if (!edits) {
    bulk_draft->error = edits.error();
    return false;
  }
  if (edits->empty()) {
    bulk_draft.reset();
    return true;
  }
  if (!services_.apply_edit(edit::Edit(edit::Batch{"Change field properties", std::move(*edits)}))) {
    const auto& toast = services_.documents().notices.toast;
    bulk_draft->error = toast ? toast->text : std::string(kFailed);
    return false;
  }
  bulk_draft.reset();
  return true;
}

bool FieldSheets::open_table(const canvas::FieldTableDraft& request) {
  const auto* doc = services_.documents().session.get(request.document);
  if (!doc || request.page >= doc->info().pages.size()) return false;
  auto draft = std::make_shared<field_table_ui::FieldTableDraft>();
  draft->table = quarn_forms::table::FieldTable::new_(request.rect, request.name);
  draft->base = request.name;
  draft->page = request.page;
  draft->document = request.document.value;
  draft->revision = doc->changes();
  table_draft = std::move(draft);
  table_typing_ = false;
  services_.open_dialog(state::Dialog::of(state::DialogKind::FieldTable));
  return true;
}

void FieldSheets::drop_table_unless(const std::optional<state::Dialog>& open) {
  if (!open || open->kind != state::DialogKind::FieldTable) table_draft.reset();
}

bool FieldSheets::table_window(weft_ui::tk::Context& ctx, dialogs::Pending& pending) {
  namespace tk = weft_ui::tk;
  // The table belongs to the page it was drawn on as it was then: another
  // tab, another tool, or a change to the document ends it.
  canvas::DocView* view = services_.front_view();
  const auto* doc = view && table_draft && view->doc.value == table_draft->document
                        ? services_.documents().session.get(view->doc)
                        : nullptr;
  if (!doc || !commands::is_preparing(services_.tool_state()) || doc->changes() != table_draft->revision ||
      table_draft->page >= doc->info().pages.size() || !doc->has_object_layer()) {
    table_draft.reset();
    return true;
  }
  std::vector<std::string> existing;
  if (doc->fields())
    for (const quarn_forms::Field& f : *doc->fields()) existing.push_back(f.name);
  const auto laid = table_draft->lay(doc->info().pages[table_draft->page], existing);

  const dialogs::Tokens tokens = dialogs::Tokens::get(ctx);
  const tk::Style style = dialogs::dialog_style(ctx, tokens);
  field_table_ui::BodyResult shown;
  const weft_ui::FloatingResponse window =
      weft_ui::FloatingWindow(tk::Id::from("field_table_window"), i18n::t("Text Field Table"))
          .first_pos({120, 100})
          .content_width(440)
          .labels(i18n::t("Move window"), i18n::t("Close"))
          .frame(tokens.surface, {1.0f, tokens.border}, {12, 10})
          .show(ctx, [&](tk::Ui& ui) { shown = field_table_ui::body(ui, *table_draft, *laid); }, &style);
  // Escape typed into a name field ends that typing, not the table.
  bool escape = false;
  if (table_typing_)
    ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape);
  else
    escape = ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape) > 0;
  table_typing_ = ctx.wants_keyboard_input();
  confirmed_ = shown.add;
  if (shown.cancel) {
    table_draft.reset();
    end_table_tool(services_.tool_state());
    pending.close = true;
  }
  // Closed by its button or Escape, the table is given up (see `closed`).
  return window.close || escape;
}

bool FieldSheets::finish_table() {
  if (!table_draft) return true;
  // Without an edit (a layout that fails) there is nothing to add, and the
  // table stays as it is.
  if (!table_draft->laid || !table_draft->laid->edit) return false;
  auto draft = std::exchange(table_draft, nullptr);
  canvas::DocView* view = services_.front_view();
  if (!view || view->doc.value != draft->document || !services_.documents().session.get(view->doc)) {
    services_.notify_tr(kGone);
    return true;
  }
  if (!services_.apply_edit(draft->laid->edit->clone())) {
    // The notice says why; the dialog stays open on the table as it was.
    table_draft = std::move(draft);
    return false;
  }
  end_table_tool(services_.tool_state());
  return true;
}

}  // namespace quarn_desktop::tools::prepare
