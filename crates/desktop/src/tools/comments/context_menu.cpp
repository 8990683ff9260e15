/*
 * Builds the right-click menu for comments and reports what was chosen, without changing the
 * document itself. There are three menus: one for a figure still being clicked out, one for the
 * selected comment, and one for a spot with no comment selected. A choice leaves by one of three
 * ways: the returned canvas action, a flag or composer set on the comment view, or an entry in the
 * view's requests, and the caller has to act on all of them. Lines are drawn and tested in the
 * same call, so their order in the code is their order on screen.
 */
#include "quarn_desktop/tools/comments/context_menu.hpp"

#include <algorithm>
#include <memory>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/comments/input.hpp"
#include "quarn_desktop/tools/comments/paint.hpp"
#include "quarn_desktop/widgets/buttons.hpp"
#include "quarn_desktop/widgets/colour_chooser.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::tools::comments::menu {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;
using Annotation = quarn_render::inspect::model::Annotation;
using quarn_annot::types::ReviewState;

namespace {

// Text for display only. The keys themselves are caught in Comments::clipboard_keys, so a change
// here does not change what they do.
std::string ctrl_label(std::string_view key) {
  return quarn_engine::commands::Shortcut{.key = key, .command = false, .shift = false, .ctrl = true}.label(false);
}

// One line of the menu; a click on an enabled one closes the whole menu.
bool item(tk::Ui& ui, tk::Id root, std::string_view english, bool enabled,
          const std::optional<std::string>& shortcut = std::nullopt, tk::Response* out = nullptr) {
  const std::string text = i18n::t(english);
  // Each line is drawn in its own child so that disabling it leaves the lines after it enabled.
  tk::Ui row = ui.child(ui.available_rect());
  row.set_enabled(enabled);
  const tk::Response r = row.selectable(false, shortcut ? text + "    " + *shortcut : text);
  ui.advance_past(r.rect);
  // Assistive tools get the bare text and the shortcut as separate values, not the joined string
  // drawn on screen.
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.label = text;
  node.role = tk::Role::MenuItem;
  node.enabled = enabled;
  if (shortcut) node.shortcut = *shortcut;
  if (out) *out = r;
  const bool chosen = enabled && r.clicked;
  // root has to be the outermost popup: a line inside a submenu passes that one too, so a click
  // there closes the whole menu and not just the submenu.
  if (chosen) ui.ctx().close_popup(root);
  return chosen;
}

// A line that opens its own popup beside it, on a click or while hovered.
template <class Body>
void submenu(tk::Ui& ui, tk::Id menu, std::string_view english, bool enabled, Body body) {
  tk::Response opener;
  tk::Ui row = ui.child(ui.available_rect());
  row.set_enabled(enabled);
  const std::string text = i18n::t(english);
  opener = row.selectable(false, text + "  \xE2\x80\xBA");
  ui.advance_past(opener.rect);
  tk::Context& c = ui.ctx();
  tk::AccessNode& node = c.access().node(opener.id);
  node.label = text;
  node.role = tk::Role::MenuItem;
  node.enabled = enabled;
  // A disabled line is still drawn and described to assistive tools, but its popup cannot open.
  if (!enabled) return;
  // The popup's id is made from the English text, so it differs from one submenu to the next and
  // stays the same in every language.
  widgets::sub_menu(c, menu, menu.with(english), opener, [&](tk::Ui& inner) { body(inner); });
}

// Replies are passed over, so a key that names a reply or a comment that is gone gives null. The
// pointer reaches into info's list and holds only as long as that list is unchanged.
const Annotation* top_level(const quarn_render::inspect::DocInfo& info, state::CommentKey key) {
  for (const Annotation& a : info.annotations)
    if (a.page == key.first && a.index == key.second && !a.in_reply_to) return &a;
  return nullptr;
}

std::shared_ptr<edit::Edit> shared(edit::Edit e) { return std::make_shared<edit::Edit>(std::move(e)); }

}  // namespace

// The names are English keys; item() translates them when the line is drawn.
std::string_view status_name(ReviewState s) {
  switch (s) {
    case ReviewState::None: return "None";
    case ReviewState::Accepted: return "Accepted";
    case ReviewState::Rejected: return "Rejected";
    case ReviewState::Cancelled: return "Cancelled";
    case ReviewState::Completed: return "Completed";
  }
  return "None";
}

bool comment_menu_applies(const state::CommentView& view) {
  if (state::clicked_figure(view.gesture)) return true;
  return view.selected.has_value();
}

// Searches from the end of the list, so the last Marked or Unmarked reply to the comment decides,
// and replies with another state are passed over. After Marked, Unmarked and Accepted in that
// order, the line reads "Mark with checkmark".
std::string_view checkmark_item(std::span<const Annotation> records, std::size_t page, std::size_t index) {
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    if (!it->in_reply_to || it->in_reply_to->first != page || it->in_reply_to->second != index || !it->state) continue;
    if (*it->state == "Marked") return "Remove checkmark";
    if (*it->state == "Unmarked") return "Mark with checkmark";
  }
  return "Mark with checkmark";
}

std::optional<state::CommentAttachmentRequest> attachment_items(tk::Ui& ui, tk::Id popup,
                                                                const quarn_render::inspect::DocInfo& info,
                                                                std::size_t page, std::size_t index) {
  using Source = quarn_render::inspect::model::AttachmentSource;
  // Draws lines for the first file that belongs to this comment and then returns; a comment
  // without a file adds neither lines nor a separator.
  for (const auto& file : info.attachments) {
    const auto* from = std::get_if<Source::Annotation>(&file.source.value);
    if (!from || from->page != page || from->index != index) continue;
    std::optional<state::CommentAttachmentRequest> chosen;
    // The last value tells the two requests apart: 1 saves the file and 0 opens it, which
    // context_menu turns into a yes or no for opening.
    if (item(ui, popup, "Save attachment…", true)) chosen = state::CommentAttachmentRequest{{page, index}, 1};
    // Compared on a lower-case copy, so "Report.PDF" can be opened as well. Only A to Z are
    // changed; the bytes of other UTF-8 letters pass through as they are.
    std::string lower = file.name;
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char ch) { return ch >= 'A' && ch <= 'Z' ? static_cast<char>(ch - 'A' + 'a') : static_cast<char>(ch); });
    if (lower.ends_with(".pdf") && item(ui, popup, "Open in a new tab", true))
      chosen = state::CommentAttachmentRequest{{page, index}, 0};
    ui.separator();
    return chosen;
  }
  return std::nullopt;
}

std::optional<CanvasAction> context_menu(tk::Ui& ui, tk::Id popup, state::CommentView& view,
                                         canvas::ViewRequests& requests, const quarn_render::inspect::DocInfo& info,
                                         const quarn_engine::document::Document& document, const std::string& author,
                                         const MenuFlags& flags, std::optional<canvas::PagePoint> point) {
  // A figure being clicked out: finish it, take a point back, or drop it.
  if (auto* d = state::clicked_figure(view.gesture)) {
    // An open line can be finished with two points, the other clicked figures need three.
    const std::size_t needed = d->tool == CommentTool::PolyLine ? 2 : 3;
    if (item(ui, popup, "Complete", d->points.size() >= needed)) view.finish_request = true;
    if (item(ui, popup, "Undo last point", true)) {
      if (!d->points.empty()) d->points.pop_back();
      // Taking back the last remaining point ends the drawing. d points into the gesture, so it
      // must not be read once the gesture is reset.
      if (d->points.empty()) view.gesture.reset();
    }
    if (item(ui, popup, "Cancel drawing", true)) view.gesture.reset();
    return std::nullopt;
  }

  std::optional<CanvasAction> out;
  const bool editable = flags.comments_editable;
  // A selection that no longer leads to a top-level comment gives null, and the menu for an empty
  // spot is shown instead.
  const Annotation* a = view.selected && !info.annotations.empty() ? top_level(info, *view.selected) : nullptr;
  if (a) {
    const state::CommentKey key{a->page, a->index};
    const edit::Target target{a->page, a->index};
    // Changes the wording of copy and delete and the way a colour is applied. Status, checkmark,
    // text and properties still concern only the one comment in view.selected.
    const bool several = !view.selection().empty() && view.selection().size() > 1;
    if (auto file = attachment_items(ui, popup, info, a->page, a->index))
      requests.attachment_action = canvas::AttachmentRequest{{file->key.first, file->key.second}, file->kind == 0};
    if (item(ui, popup, "Edit text…", editable)) {
      // The subtype and name are stored beside the index so the composer can tell later whether
      // the same comment still stands there. A comment without contents opens with an empty text.
      view.composer = state::Composer{
          state::composer::EditComment{a->index, a->subtype, a->name},
          a->contents.value_or(""), a->page, paint::edit_anchor(info, *a), true};
    }
    // No reply is made here: the comments panel is opened and scrolled to the selected comment.
    if (item(ui, popup, "Reply", editable)) {
      view.scroll_to_selected = true;
      out = CanvasAction{CanvasAction::ShowCommentsPanel{}};
    }
    submenu(ui, popup, "Set status", editable, [&](tk::Ui& body) {
      for (const ReviewState s : kStatusItems)
        if (item(body, popup, status_name(s), true))
          out = CanvasAction{CanvasAction::ApplyEdit{shared(edit::SetReviewStatus{author, target, s})}};
    });
    submenu(ui, popup, "Colour", editable, [&](tk::Ui& body) {
      std::optional<widgets::Colour> current;
      if (a->color) current = widgets::Colour{(*a->color)[0], (*a->color)[1], (*a->color)[2]};
      if (auto picked = widgets::swatch_grid(body, current)) {
        // The swatches are not drawn through item(), so the menu has to be closed by hand.
        ui.ctx().close_popup(popup);
        // For several comments the action carries only the colour and no target; for one, the edit
        // names the comment itself.
        if (several) {
          out = CanvasAction{CanvasAction::Colour{*picked}};
        } else {
          edit::SetCommentStyle change;
          change.colour = *picked;
          change.target = target;
          out = CanvasAction{CanvasAction::ApplyEdit{shared(std::move(change))}};
        }
      }
    });
    const std::string_view check = checkmark_item(info.annotations, a->page, a->index);
    // The line's wording also decides the edit: offering to mark sends true, offering to remove
    // sends false. A change to that text in checkmark_item has to be made here too.
    if (item(ui, popup, check, editable))
      out = CanvasAction{CanvasAction::ApplyEdit{shared(edit::SetCheckmark{author, target, check == "Mark with checkmark"})}};
    if (item(ui, popup, "Copy text", true)) ui.ctx().copy_text(a->contents.value_or(""));
    ui.separator();
    if (item(ui, popup, several ? "Copy comments" : "Copy comment", true, ctrl_label("C"))) view.copy_request = true;
    if (item(ui, popup, "Paste comments", editable && flags.comments_on_clipboard, ctrl_label("V"))) {
      // Pastes where the menu was opened, or at the first corner of the selected comment's
      // rectangle when no point is known.
      if (point)
        view.paste_request = std::pair{point->page, state::UserPoint{point->x, point->y}};
      else
        view.paste_request = std::pair{a->page, state::UserPoint{a->rect[0], a->rect[1]}};
    }
    ui.separator();
    // One comment in the selection that may not be deleted disables the line for all of them, so a
    // delete is never carried out in part.
    bool deletable = editable && document.annotation_deletable(a->page, a->index);
    for (const auto& k : view.also_selected) deletable = deletable && document.annotation_deletable(k.first, k.second);
    if (item(ui, popup, several ? "Delete comments" : "Delete", deletable))
      if (auto e = input::delete_selected(view, document.info().annotations)) out = CanvasAction{CanvasAction::ApplyEdit{shared(std::move(*e))}};
    if (item(ui, popup, "Properties…", editable)) out = CanvasAction{CanvasAction::CommentProperties{{key.first, key.second}}};
    // Typewriter text is let through by its own test, because its look goes to the Fill & Sign
    // settings and not to a comment tool's style. The line does not depend on editable, since it
    // changes preferences and not the document.
    const bool typewriter = a->subtype == "FreeText" && a->intent == std::optional<std::string>("FreeTextTypeWriter");
    if (item(ui, popup, "Make Current Properties Default", tool_for(*a).has_value() || typewriter))
      requests.make_comment_default = canvas::CommentRef{key.first, key.second};
  } else {
    // Without a point there is nowhere to put the note, so the line is left out rather than
    // disabled.
    if (point && item(ui, popup, "Add a sticky note here", editable))
      view.composer =
          state::Composer{state::composer::StickyNote{}, {}, point->page, {point->x, point->y}, true};
    if (item(ui, popup, "Comments panel", true)) out = CanvasAction{CanvasAction::ShowCommentsPanel{}};
  }
  // Offered whether or not a comment is selected, as long as the document has annotations, and
  // governed by the right to edit the document rather than its comments.
  if (!info.annotations.empty()) {
    ui.separator();
    if (item(ui, popup, "Flatten comments", flags.document_editable)) {
      view.selected.reset();
      out = CanvasAction{CanvasAction::ApplyEdit{shared(edit::Flatten{.comments = true, .fields = false})}};
    }
  }
  return out;
}

}  // namespace quarn_desktop::tools::comments::menu
