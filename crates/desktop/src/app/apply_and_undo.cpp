// The one road by which the desktop program changes a document: applying an
// edit as one undo step and bringing the view up to date, the per-frame step
// that applies what drawing queued, the typing commits before whole-document
// operations, the unsaved-work test, and undo and redo.

#include <algorithm>
#include <set>
#include <utility>
#include <variant>

#include "quarn_desktop/tools/comments/tool_state.hpp"
#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/tools/content_ui/content_ui.hpp"
#include "quarn_desktop/tools/edit_text_ui/line_editor.hpp"
#include "quarn_desktop/tools/fill_sign/fill_sign.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/field_editors.hpp"
#include "quarn_desktop/editing/apply.hpp"
#include "quarn_desktop/editing/history.hpp"
#include "quarn_desktop/shortcuts/shortcuts.hpp"
#include "quarn_desktop/editing/typing.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_platform/log.hpp"

namespace quarn_desktop {

namespace edit = quarn_engine::edit;
namespace field_editors = canvas::field_editors;
namespace tk = weft_ui::tk;
using quarn_edit::images::PageImage;

namespace {

const std::vector<quarn_forms::Field>& fields_of(const quarn_engine::document::Document* doc) {
  static const std::vector<quarn_forms::Field> kNone;
  return doc && doc->fields() ? *doc->fields() : kNone;
}

// The edit a form focus would commit now; none when its text is the
// field's value (or the field can't take typed text).
std::optional<edit::Edit> draft_edit(const field_editors::FieldEditors& editors,
                                     const std::vector<quarn_forms::Field>& fields) {
  if (!editors.focus) return std::nullopt;
  field_editors::FieldEditors copy = editors;
  field_editors::PendingEdit out;
  field_editors::commit(copy, out, fields);
  return out;
}

// The images of the page the selection is on, and the selected one.
std::optional<editing::ImageSnapshot> selected_image(const quarn_engine::document::Document& doc,
                                                     const canvas::ImageSelection& selection) {
  auto images = doc.page_images(selection.page);
  if (!images) return std::nullopt;
  return editing::image_snapshot(*images, selection.image);
}

std::vector<PageImage> images_after(const quarn_engine::document::Document& doc, std::size_t page) {
  auto images = doc.page_images(page);
  return images ? std::move(*images) : std::vector<PageImage>{};
}

}  // namespace

// ---- Applying one edit ----

bool QuarnApp::apply_edit(edit::Edit change) {
  sync_views();
  if (!docs.active || *docs.active >= docs.tabs.size() || *docs.active >= view_state.views.size())
    return false;
  const std::size_t tab = *docs.active;
  const DocId id = view_state.views[tab].doc;
  const quarn_engine::history::Label label = change.label();

  // The image a rearrangement moves, as the page has it now.
  std::optional<editing::ImageSnapshot> arranged;
  if (const auto* before = docs.session.get(id); before && editing::arrangement(change)) {
    const auto& op = std::get<edit::PageImage>(change.value);
    if (auto images = before->page_images(op.page); images) arranged = editing::image_snapshot(*images, op.image);
  }

  const bool adds_comment = std::holds_alternative<edit::AddComment>(change.value);
  // The page's comments before a paste, to tell the pasted ones by name.
  std::vector<quarn_render::inspect::model::Annotation> before_paste;
  if (const auto* paste = std::get_if<edit::PasteComments>(&change.value))
    if (const auto* before = docs.session.get(id))
      for (const auto& a : before->info().annotations)
        if (a.page == paste->page) before_paste.push_back(a);
  // A single deletion finds the selected comments again by comparing the
  // page's records before and after it.
  const auto* deletion = std::get_if<edit::DeleteComment>(&change.value);
  std::vector<quarn_render::inspect::model::Annotation> before_delete;
  if (deletion)
    if (const auto* before = docs.session.get(id)) before_delete = before->info().annotations;
  // Stroke after stroke is drawn with the ink and freehand highlight tools.
  const auto* comment_tool = std::get_if<state::tool::Comment>(&tools.quick_tool);
  const bool drawing_strokes =
      comment_tool && (comment_tool->tool == state::comments::CommentTool::Ink ||
                       comment_tool->tool == state::comments::CommentTool::FreehandHighlight);
  auto applied = docs.session.apply(id, change.clone());
  // The drawings waiting for their page follow the edit: an added comment
  // keeps them until the page shows it, any other change drops them.
  auto& recent = view_state.views[tab].comments.recent;
  if (!applied) std::erase_if(recent, [](const auto& d) { return !d.committed; });
  if (applied) {
    if (adds_comment)
      for (auto& d : recent) d.committed = true;
    else
      recent.clear();
    // Selected comments keep naming the same comments after a deletion;
    // on a page whose list changed in a way the report can't follow, the
    // page's selection is dropped instead.
    const auto* after_doc = deletion ? docs.session.get(id) : nullptr;
    if (after_doc)
      tools::comments::state::after_delete(view_state.views[tab].comments, before_delete,
                                           after_doc->info().annotations,
                                           {deletion->target.page, deletion->target.index});
    for (const auto& page : applied->comments) {
      if (after_doc) break;
      if (page.removed.empty() && page.followed) continue;
      auto& comments = view_state.views[tab].comments;
      if (page.followed) {
        tools::comments::state::after_delete(comments, page.page, page.removed);
      } else {
        if (comments.selected && comments.selected->first == page.page) comments.selected.reset();
        std::erase_if(comments.also_selected, [p = page.page](const auto& k) { return k.first == p; });
      }
    }
    // A comment tool gives way to Select after its comment, unless kept.
    if (adds_comment && std::holds_alternative<state::tool::Comment>(tools.quick_tool) && !prefs.comment_tool_pinned)
      tools.quick_tool = state::tool::Select{};
    // A new comment takes the keyboard from the in-place editor; an editor
    // holding no text closes.
    if (adds_comment) {
      auto& comments = view_state.views[tab].comments;
      if (comments.editing && !comments.editing->second.empty()) {
        comments.editor_focus = 1;
      } else {
        comments.editing.reset();
        comments.editor_focus = 2;
      }
    }
  }
  if (!applied) {
    if (editing::image_operation(change) && !editing::arrangement(change))
      view_state.views[tab].requests.image_selection.reset();
    notify_fmt("{label} failed: {e}",
               {{"label", i18n::edit_label(label)}, {"e", editing::refusal_reason(change, applied.error())}});
    return false;
  }

  auto* doc = docs.session.get_mut(id);
  if (doc == nullptr) return true;
  if (frame_ctx_ != nullptr) frame_ctx_->request_repaint();

  // Only what the edit touched is drawn again.
  for (auto& view : view_state.views) {
    if (view.doc != id) continue;
    if (!applied->redraw)
      canvas::cache::document_changed(view, doc->info());
    else
      for (std::size_t page : *applied->redraw) canvas::cache::page_changed(view, page);
    // A form edit narrowed to its fields' pages: the new fields and the new
    // choices show over those pages until their new renders arrive.
    if (applied->redraw && !quarn_engine::session::single_page(change))
      for (const auto& [name, page] : applied->fields.new_choices)
        view.cache.pending_form_overlays.insert(canvas::cache::FormOverlay{name, page});
  }

  canvas::DocView& view = view_state.views[tab];
  // The stamp drag's layers outlive the move or resize of their own stamp,
  // until the page is drawn anew; any other edit lets them go.
  if (auto& drag = view.signature_drag; drag.layers && drag.key.active) {
    const auto* move = std::get_if<edit::MoveComment>(&change.value);
    const auto* resize = std::get_if<edit::ResizeComment>(&change.value);
    const edit::Target* target = move ? &move->target : resize ? &resize->target : nullptr;
    if (target && target->page == drag.key.page && target->index == drag.key.index) {
      drag.keep = true;
      drag.key.changes = doc->changes();
    }
  }
  // Likewise the layer of a moved comment, so that the comment does not
  // flash back to its old place while the page is rendered again.
  if (auto& layer = view.signature_drag.comment)
    if (const auto* move = std::get_if<edit::MoveComment>(&change.value);
        move && move->target.page == layer->page && move->target.index == layer->comment) {
      layer->outlives_page = true;
      layer->changes = doc->changes();
    }
  // A new comment becomes the selected one, and the comments panel shows
  // it; a highlight without a note opens for its note at once.
  auto& comments = view.comments;
  if (const auto* added = std::get_if<edit::AddComment>(&change.value)) {
    namespace types = quarn_annot::types;
    const auto& shape = added->annotation.shape.value;
    const bool stroke = std::holds_alternative<types::Shape::Pencil>(shape) ||
                        std::holds_alternative<types::Shape::FreehandHighlight>(shape);
    if (stroke && drawing_strokes) {
      comments.selected.reset();
      comments.also_selected.clear();
    } else {
      const std::size_t page = added->annotation.page;
      const auto newest = editing::newest_comment(doc->info(), page);
      comments.selected.reset();
      comments.also_selected.clear();
      if (newest) comments.selected = tools::comments::state::CommentKey{page, *newest};
      comments.scroll_to_selected = true;
      const auto* markup = std::get_if<types::Shape::Markup>(&shape);
      if (newest && markup && markup->kind == 0 && added->annotation.contents.empty() && !comments.editing) {
        comments.editing = std::pair{tools::comments::state::CommentKey{page, *newest}, std::string()};
        comments.editor_focus = 0;
      }
    }
  }
  // Pasted comments become the selection, the first of them the primary.
  if (const auto* paste = std::get_if<edit::PasteComments>(&change.value)) {
    const auto pasted = editing::pasted_comments(before_paste, doc->info(), paste->page);
    comments.selected.reset();
    comments.also_selected.clear();
    if (!pasted.empty()) {
      comments.selected = tools::comments::state::CommentKey{paste->page, pasted.front()};
      for (std::size_t i = 1; i < pasted.size(); ++i) comments.also_selected.push_back({paste->page, pasted[i]});
      comments.scroll_to_selected = true;
    }
  }
  // A batch that only moved comments keeps the comment selection; any
  // other batch may have renumbered or removed what it named.
  if (const auto* batch = std::get_if<edit::Batch>(&change.value);
      batch && !std::all_of(batch->edits.begin(), batch->edits.end(), [](const edit::Edit& e) {
        return std::holds_alternative<edit::MoveComment>(e.value);
      })) {
    comments.selected.reset();
    comments.also_selected.clear();
  }
  if (auto pages = editing::pages_selected_after(change, doc->info().pages.size()))
    view.selected_pages = std::set<std::size_t>(pages->begin(), pages->end());
  if (arranged) {
    const std::size_t page = std::get<edit::PageImage>(change.value).page;
    editing::re_resolve_image_selection(view, page, arranged->image, arranged->ambiguous, images_after(*doc, page));
  }

  // One notice at a time: the first one the edit left.
  if (!doc->notices().empty()) notify(editing::notice_toast(doc->notices().front()));
  return true;
}

// ---- Queued edits ----

bool QuarnApp::apply_queued_edit(std::size_t index) {
  sync_views();
  if (index >= view_state.views.size() || !view_state.views[index].requests.edit_waiting()) return true;
  canvas::DocView& view = view_state.views[index];
  std::vector<edit::Edit> edits = std::exchange(view.requests.typed_edits, {});
  if (auto waiting = view.requests.take_edit()) edits.push_back(std::move(*waiting));
  std::optional<field_editors::Focus> queued_focus = std::exchange(view.field_editors.last_committed, std::nullopt);
  const DocId id = view.doc;
  // A placed signature is selected once applied; the tool gives way to
  // Select. The request is taken whatever becomes of the edit.
  const std::optional<canvas::ViewRequests::NewestComment> newest = std::exchange(view.requests.select_newest, {});
  const std::optional<std::size_t> page_after = std::exchange(view.requests.page_after_edit, std::nullopt);

  bool all = true;
  for (auto& change : edits) {
    const auto* fill = std::get_if<edit::FillField>(&change.value);
    const bool same_field = fill && queued_focus && queued_focus->field_name == fill->name;
    const std::string name = fill ? fill->name : std::string();
    std::optional<std::pair<std::size_t, std::size_t>> paragraph;
    if (const auto* rewrite = std::get_if<edit::RewriteParagraph>(&change.value))
      paragraph = std::pair{rewrite->page, rewrite->block};
    const bool ok = apply_edit(std::move(change));
    if (index >= view_state.views.size() || view_state.views[index].doc != id) {
      all = all && ok;
      continue;
    }
    field_editors::FieldEditors& editors = view_state.views[index].field_editors;
    if (!ok) {
      all = false;
      // Back in the paragraph editor with what was typed.
      auto& kept = view_state.views[index].committed_editor;
      if (paragraph && kept && kept->page == paragraph->first && kept->block == paragraph->second) {
        view_state.views[index].line_editor = std::move(*kept);
        view_state.views[index].line_editor->wants_focus = true;
        kept.reset();
        // The editor stays on its paragraph: none other opens after it.
        view_state.views[index].reopen_key.reset();
      }
      // Back in the field with what was typed.
      if (same_field) {
        editors.focus = std::move(*queued_focus);
        editors.focus->request_focus = true;
        queued_focus.reset();
      }
      continue;
    }
    // A value the document reformatted shows as the document holds it,
    // while the user is still in that field.
    if (same_field && editors.focus && editors.focus->field_name == name && editors.focus->request_focus) {
      for (const auto& field : fields_of(docs.session.get(id)))
        if (field.name == name) {
          if (auto fresh = field_editors::open_focus(field, editors.focus->widget))
            editors.focus->draft = fresh->draft;
          break;
        }
    }
  }
  if (index < view_state.views.size() && view_state.views[index].doc == id) {
    // The editor a format change closed stays until it opens again on its
    // rewritten paragraph, which takes its alignments over.
    canvas::DocView& view = view_state.views[index];
    const auto& kept = view.committed_editor;
    const bool reopening = all && kept && view.reopen_key && !view.reopen_key->key &&
                           view.reopen_key->page == kept->page && view.reopen_key->block == kept->block;
    if (!reopening) view.committed_editor.reset();
    // An edit of any kind ends the pick of a page image.
    view.picked_image.reset();
    if (all && newest) {
      // The page's newest top-level comment (a popup belongs to its
      // comment) becomes the primary selection; none when the page has none.
      std::optional<std::size_t> top;
      if (const auto* doc = docs.session.get(id))
        for (const auto& a : doc->info().annotations)
          if (a.page == newest->page && !a.in_reply_to && a.subtype != "Popup" && (!top || a.index > *top))
            top = a.index;
      auto& comments = view.comments;
      if (top)
        comments.make_primary({newest->page, *top});
      else
        comments.selected.reset();
      comments.scroll_to_selected = top.has_value();
      tools.quick_tool = state::tool::Select{};
    }
    if (all && page_after && *page_after < view.page_count) {
      view.current_page = *page_after;
      view.scroll_to = canvas::ScrollTo{*page_after, 0.0f};
    }
  }
  return all;
}

bool QuarnApp::process_pending_edits() {
  sync_views();
  if (!docs.active || *docs.active >= view_state.views.size()) return true;
  const bool applied = apply_queued_edit(*docs.active);
  // Nothing issued after a refused edit runs.
  if (!applied) deferred.clear();
  // The page command comes after the edit, for the active view only; it
  // reports its own failure, and the answer is the edit's.
  if (docs.active && *docs.active < view_state.views.size()) (void)run_page_command(view_state.views[*docs.active]);
  return applied;
}

// ---- Committing typing ----

namespace {

// The paragraph being edited goes in as one edit, as a click elsewhere would
// put it; a refused edit puts the editor back as it was typed. An unchanged
// editor stays open when asked. False when the edit was refused.
bool finish_paragraph(QuarnApp& app, std::size_t tab, bool keep_unchanged) {
  if (tab >= app.view_state.views.size() || !app.view_state.views[tab].line_editor) return true;
  canvas::DocView& view = app.view_state.views[tab];
  if (keep_unchanged && view.line_editor->unchanged()) return true;
  const DocId id = view.doc;
  tools::edit_text_ui::LineEditor kept = *view.line_editor;
  tools::edit_text_ui::LineEditor editor = std::move(*view.line_editor);
  view.line_editor.reset();
  auto change = tools::edit_text_ui::finished_edit(std::move(editor));
  if (!change || app.apply_edit(std::move(*change))) return true;
  if (tab < app.view_state.views.size() && app.view_state.views[tab].doc == id) {
    app.view_state.views[tab].line_editor = std::move(kept);
    app.view_state.views[tab].line_editor->wants_focus = true;
  }
  return false;
}

}  // namespace

void QuarnApp::back_to_all_tools() {
  tools.active_tool.reset();
  tools.mode = state::Mode::AllTools;
  if (!std::holds_alternative<state::tool::AddText>(tools.quick_tool) &&
      !std::holds_alternative<state::tool::EditText>(tools.quick_tool))
    return;
  tools.quick_tool = state::tool::Select{};
  sync_views();
  if (docs.active) finish_paragraph(*this, *docs.active, false);
}

bool QuarnApp::finish_text_box(std::size_t tab) {
  sync_views();
  if (tab >= view_state.views.size() || !view_state.views[tab].content.draft) return true;
  canvas::DocView& typing = view_state.views[tab];
  if (tools::content_ui::hold_blocked(typing.content)) {
    if (auto c = tools::content_ui::undrawable(*typing.content.draft, typing.content))
      notify(tools::content_ui::undrawable_message(*c));
    return false;
  }
  const auto* held = docs.session.get(typing.doc);
  if (held == nullptr) return true;
  const DocId id = typing.doc;
  const tools::content_ui::TextDraft kept = *typing.content.draft;
  const auto selected = typing.content.selected;
  const auto pending_selection = typing.content.pending_selection;
  auto change = tools::content_ui::finish_draft(typing.content, held->added().items);
  if (!change || apply_edit(std::move(*change))) return true;
  // Refused: the box comes back with what was typed, where it was.
  if (tab < view_state.views.size() && view_state.views[tab].doc == id) {
    tools::content_ui::ContentView& content = view_state.views[tab].content;
    content.draft = kept;
    content.selected = selected;
    content.pending_selection = pending_selection;
  }
  return false;
}

bool QuarnApp::commit_form_typing() {
  sync_views();
  if (!docs.active || *docs.active >= view_state.views.size()) return true;
  const std::size_t tab = *docs.active;
  if (!apply_queued_edit(tab)) return false;
  if (tab >= view_state.views.size() || !view_state.views[tab].field_editors.focus) return true;
  field_editors::FieldEditors& editors = view_state.views[tab].field_editors;
  field_editors::Focus kept = *editors.focus;
  field_editors::PendingEdit value;
  field_editors::commit(editors, value, fields_of(docs.session.get(view_state.views[tab].doc)));
  editors.last_committed.reset();
  if (!value) return true;
  if (apply_edit(std::move(*value))) return true;
  if (tab < view_state.views.size()) {
    view_state.views[tab].field_editors.focus = std::move(kept);
    view_state.views[tab].field_editors.focus->request_focus = true;
  }
  return false;
}

bool QuarnApp::commit_typing_in(DocId doc) {
  sync_views();
  std::optional<std::size_t> index;
  for (std::size_t i = 0; i < view_state.views.size(); ++i)
    if (view_state.views[i].doc == doc) {
      index = i;
      break;
    }
  if (!index) return true;
  // Text the fonts can't draw stops everything: the user is taken to the
  // box, wherever it is, and told which character it is.
  if (canvas::DocView& blocked = view_state.views[*index]; tools::content_ui::hold_blocked(blocked.content)) {
    docs.active = *index;
    blocked.go_to_page(blocked.content.draft->page);
    if (auto c = tools::content_ui::undrawable(*blocked.content.draft, blocked.content))
      notify(tools::content_ui::undrawable_message(*c));
    return false;
  }
  const canvas::DocView& view = view_state.views[*index];
  const bool typed = view.type_box && view.type_box->text.find_first_not_of(" \t\r\n") != std::string::npos;
  const bool something = view.requests.edit_waiting() || view.field_editors.focus.has_value() || typed ||
                         view.content.draft.has_value() ||
                         (view.line_editor && !view.line_editor->unchanged());
  if (docs.active != index) {
    if (!something) return true;
    docs.active = *index;
  }
  if (!commit_form_typing()) return false;
  // Fill & Sign text still being typed is placed first; a blank box just
  // closes. A refused edit keeps the box with its text.
  if (*index >= view_state.views.size()) return true;
  if (canvas::DocView& typing = view_state.views[*index]; typing.type_box) {
    const auto* held = docs.session.get(typing.doc);
    const std::uint16_t rotation = held && typing.type_box->page < held->info().pages.size()
                                       ? held->info().pages[typing.type_box->page].rotation
                                       : 0;
    if (auto edit = tools::fill_sign::typed_box(*typing.type_box, rotation)) {
      if (!apply_edit(std::move(*edit))) return false;
      if (*index < view_state.views.size()) view_state.views[*index].type_box.reset();
    } else {
      typing.type_box.reset();
    }
  }
  // Then the text box and the paragraph: each goes in as its own edit and
  // comes back as typed when refused; both are tried, so both refusals are
  // told. An unchanged paragraph editor stays open.
  const bool box = finish_text_box(*index);
  const bool paragraph = finish_paragraph(*this, *index, true);
  return box && paragraph;
}

bool QuarnApp::finish_text_boxes_before_closing(std::optional<DocId> doc) {
  sync_views();
  // A box the fonts can't draw stays open: it is unsaved work by itself, so
  // the prompt asks about it and Don't save can still let it go.
  std::vector<DocId> typing;
  for (const canvas::DocView& view : view_state.views)
    if (view.content.draft && (!doc || view.doc == *doc) &&
        !tools::content_ui::undrawable(*view.content.draft, view.content))
      typing.push_back(view.doc);
  if (typing.empty()) return true;
  const std::optional<DocId> front =
      docs.active && *docs.active < docs.tabs.size() ? std::optional(docs.tabs[*docs.active].doc) : std::nullopt;
  // An edit goes to the tab in front: each box's tab comes forward for it,
  // and the tab that was in front goes back there after.
  for (const DocId id : typing) {
    const auto tab = docs.tab_of(id);
    if (!tab) continue;
    docs.active = *tab;
    if (!finish_text_box(*tab)) return false;
  }
  if (front) docs.active = docs.tab_of(*front);
  return true;
}

bool QuarnApp::has_unsaved_work(std::size_t tab) const {
  if (tab >= docs.tabs.size()) return false;
  const auto* doc = docs.session.get(docs.tabs[tab].doc);
  if (doc == nullptr) return false;
  editing::UnsavedFacts facts;
  facts.modified = doc->is_modified();
  if (tab < view_state.views.size() && view_state.views[tab].doc == docs.tabs[tab].doc) {
    const canvas::DocView& view = view_state.views[tab];
    facts.queued_edit = view.requests.edit_waiting();
    facts.form_typing = draft_edit(view.field_editors, fields_of(doc)).has_value();
    if (view.type_box) facts.fill_sign_text = view.type_box->text;
    // A new text box's text and a paragraph's typed text are lost by
    // closing as surely as a field's value; only the text counts.
    if (const auto& draft = view.content.draft) {
      editing::AddedTextFacts box;
      box.new_box = std::holds_alternative<tools::content_ui::NewBox>(draft->target);
      box.text = draft->text;
      box.undrawable = tools::content_ui::undrawable(*draft, view.content).has_value();
      facts.added_text = std::move(box);
    }
    if (const auto& editor = view.line_editor)
      facts.line_editor = editing::LineEditorFacts{.text_changed = editor->text != editor->applied_text};
  }
  return editing::unsaved_work(facts);
}

// ---- Undo and redo ----

namespace {

// The cursor range of a typing state as the editors keep a selection.
std::optional<std::pair<std::size_t, std::size_t>> selection_of(const tk::UndoHistory::State& s) {
  if (s.cursor.empty()) return std::nullopt;
  return std::pair{s.cursor.min(), s.cursor.max()};
}

enum class Typing { Stepped, Held, None };

Typing typing_step_in_draft(tk::Context& ctx, canvas::DocView& view, bool undo) {
  auto& d = view.content.draft;
  if (!d) return Typing::None;
  const bool typing = d->typed();
  if (undo && !typing) return Typing::None;
  // The box's field shows the draft's text; the cursor comes back with the
  // field's own state.
  auto state = editing::typing_step(ctx, tk::Id::from(shortcuts::kAddedTextField), d->text, undo);
  if (!state) return typing && !undo ? Typing::Held : Typing::None;
  d->text = state->text;
  return Typing::Stepped;
}

// One step through the typing of the open paragraph editor or added text
// box. Held: nothing to redo in a field that holds typing, which a
// document redo would throw away.
Typing typing_step_in(tk::Context& ctx, canvas::DocView& view, bool undo) {
  if (auto& e = view.line_editor) {
    const bool typing = e->text != e->applied_text;
    if (undo && !typing) return view.content.draft ? typing_step_in_draft(ctx, view, undo) : Typing::None;
    const tk::Id field = tools::edit_text_ui::field_id();
    tools::edit_text_ui::forget_typing_before(ctx, field, view.doc, e->typing_base, e->applied_text);
    auto state = editing::typing_step(ctx, field, e->text, undo);
    if (!state) return typing && !undo ? Typing::Held : Typing::None;
    const std::string old_text = e->text;
    e->text = state->text;
    e->selection = selection_of(*state);
    e->wants_focus = true;
    tools::edit_text_ui::AlignList* lists[] = {&e->look.aligns, &e->applied_look.aligns};
    tools::edit_text_ui::follow_typing(ctx, field, old_text, e->text, lists);
    return Typing::Stepped;
  }
  return typing_step_in_draft(ctx, view, undo);
}

}  // namespace

bool QuarnApp::undo() {
  // A figure being clicked point by point loses its newest point first;
  // the document is not stepped meanwhile.
  sync_views();
  if (docs.active && *docs.active < view_state.views.size()) {
    auto& gesture = view_state.views[*docs.active].comments.gesture;
    if (auto* d = tools::comments::state::clicked_figure(gesture)) {
      if (!d->points.empty()) d->points.pop_back();
      if (d->points.empty()) gesture.reset();
      return true;
    }
    // Then the typing of the open editor, step by step, before the
    // document: its text is taken back without an edit.
    if (frame_ctx_ != nullptr && typing_step_in(*frame_ctx_, view_state.views[*docs.active], true) == Typing::Stepped) {
      frame_ctx_->request_repaint();
      return true;
    }
  }
  return history_step(true);
}
bool QuarnApp::redo() {
  // Typing in an open editor is never thrown away by a document redo:
  // committing it first would empty the redo list the step is taken from.
  sync_views();
  if (docs.active && *docs.active < view_state.views.size()) {
    canvas::DocView& view = view_state.views[*docs.active];
    if (frame_ctx_ != nullptr) {
      switch (typing_step_in(*frame_ctx_, view, false)) {
        case Typing::Stepped: frame_ctx_->request_repaint(); return true;
        case Typing::Held: return true;
        case Typing::None: break;
      }
    } else if (view.line_editor && view.line_editor->text != view.line_editor->applied_text) {
      return true;
    }
  }
  return history_step(false);
}

bool QuarnApp::history_step(bool undo) {
  sync_views();
  if (!docs.active || *docs.active >= view_state.views.size()) return false;
  const std::size_t tab = *docs.active;
  const DocId id = view_state.views[tab].doc;
  // Text the fonts can't draw keeps the box open and the step waits.
  if (canvas::DocView& typing = view_state.views[tab]; typing.content.draft && tools::content_ui::hold_blocked(typing.content)) {
    if (auto c = tools::content_ui::undrawable(*typing.content.draft, typing.content))
      notify(tools::content_ui::undrawable_message(*c));
    return false;
  }
  // The paragraph being edited, then the added text box (and whatever else
  // was typed or queued), are committed first as edits of their own, so a
  // step back takes back that very edit; a refused commit takes no step.
  if (!finish_paragraph(*this, tab, false)) return false;
  if (tab >= view_state.views.size() || view_state.views[tab].doc != id) return false;
  if (!finish_text_box(tab)) return false;
  if (tab >= view_state.views.size() || view_state.views[tab].doc != id) return false;
  if (!commit_form_typing()) return false;
  if (tab >= view_state.views.size() || view_state.views[tab].doc != id) return false;

  std::optional<editing::ImageSnapshot> selected;
  std::optional<std::size_t> selected_page;
  if (const auto& selection = view_state.views[tab].requests.image_selection) {
    selected_page = selection->page;
    if (const auto* doc = docs.session.get(id)) selected = selected_image(*doc, *selection);
  }

  auto step = undo ? docs.session.undo(id) : docs.session.redo(id);
  if (!step) {
    notify(std::string(step.error().message()));
    return false;
  }
  // The comment keys held may name other comments now: the selection and
  // the in-place editor go.
  for (auto& view : view_state.views)
    if (view.doc == id) {
      view.comments.selected.reset();
      view.comments.also_selected.clear();
      view.comments.editing.reset();
      view.comments.editor_focus = 2;
    }
  if (const auto* doc = docs.session.get(id)) {
    for (auto& view : view_state.views)
      if (view.doc == id) canvas::cache::document_changed(view, doc->info());
    canvas::DocView& view = view_state.views[tab];
    if (selected && selected_page)
      editing::re_resolve_image_selection(view, *selected_page, selected->image, selected->ambiguous,
                                          images_after(*doc, *selected_page));
    else
      view.requests.image_selection.reset();
  }
  const std::string label = i18n::edit_label(*step);
  notify_fmt(undo ? "Undid {label}" : "Redid {label}", {{"label", label}});
  return true;
}

}  // namespace quarn_desktop
