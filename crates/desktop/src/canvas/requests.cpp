/*
 * Carries out what the page view and its menus ask for, by calling the host. While a frame is
 * handled, requests gather in two places: slots on the view and its comment state, and a
 * FrameRequests value that take_canvas_action and activate_link fill. apply_frame_requests then
 * works through both in a fixed order, emptying a slot as it reads it so that the request does not
 * come back next frame. Document edits are not made here but queued on the view until take_edit
 * hands them over. When the host turns a request down, refuse shows the notice for that command
 * id.
 */
#include "quarn_desktop/canvas/requests.hpp"

#include <type_traits>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/links.hpp"
#include "quarn_forms/table.hpp"

namespace quarn_desktop::canvas {

namespace edit = quarn_engine::edit;

// Hands over the waiting edit and leaves the slot free. Typed edits kept in typed_edits are not
// touched, so the caller has to fetch those separately.
std::optional<edit::Edit> ViewRequests::take_edit() {
  std::optional<edit::Edit> out = std::move(pending_edit);
  // A moved-from optional still holds a value, so without this reset the next call would return a
  // hollow edit and queue_edit would think one was still waiting.
  pending_edit.reset();
  return out;
}

std::uint64_t next_table_number(const std::vector<quarn_forms::Field>& fields) {
  return quarn_forms::table::free_table_number(fields);
}

// The id serves twice: it is looked up to see whether the command is enabled, and refuse uses it
// to choose the text of the notice. Some kinds, such as the tool choices, are never executed
// through their id; page_menu_request calls the host directly for them.
std::string_view page_menu_command(PageMenuKind kind) {
  switch (kind) {
    case PageMenuKind::RotateViewCcw: return "view.rotate_ccw";
    case PageMenuKind::RotateViewCw: return "view.rotate_cw";
    case PageMenuKind::Print: return "print.dialog";
    case PageMenuKind::SelectTool: return "view.select_tool";
    case PageMenuKind::HandTool: return "view.hand_tool";
    case PageMenuKind::MarqueeZoomTool: return "view.marquee_zoom";
    case PageMenuKind::Copy: return "edit.copy";
    case PageMenuKind::PasteImage: return "edit.paste";
    case PageMenuKind::PasteComments: return "comment.paste";
    case PageMenuKind::AddNote: return "comment.note";
    case PageMenuKind::AddBookmark: return "bookmark.add";
    case PageMenuKind::SnapshotTool: return "edit.snapshot";
    case PageMenuKind::EditTextTool: return "edit.edit_text";
    case PageMenuKind::AddTextTool: return "edit.text";
    case PageMenuKind::AddImage: return "edit.image";
    case PageMenuKind::DeletePage: return "page.delete";
    case PageMenuKind::Export: return "export.docx";
    case PageMenuKind::Find: return "edit.find";
    case PageMenuKind::Properties: return "file.properties";
    case PageMenuKind::FlattenComments: return "comment.flatten";
  }
  // Reached only by a value outside the enumerators; the switch has no default, so a compiler can
  // warn when a new kind lacks an id.
  return "";
}

// Used to pick the notice when run_image_action fails, not to run anything. Two kinds may
// therefore share an id, as Copy and CopyAsFile do.
std::string_view image_command(ImageKind kind) {
  switch (kind) {
    case ImageKind::Replace: return "edit.image";
    case ImageKind::Save: return "file.save_as";
    case ImageKind::Copy: return "edit.copy";
    case ImageKind::CopyAsFile: return "edit.copy";
    case ImageKind::Cut: return "edit.cut";
    case ImageKind::MarkForRedaction: return "redact.mark";
    case ImageKind::Link: return "edit.link";
    case ImageKind::RecogniseText: return "ocr.recognize";
    case ImageKind::Paste: return "edit.paste";
    case ImageKind::DrawOn: return "comment.ink";
    case ImageKind::CommentOn: return "comment.note";
  }
  return "";
}

// Says whether a menu entry can be offered. Kinds listed as true are not tied to a command being
// enabled, and the default asks the host about the id from page_menu_command, so a new kind
// follows its command unless it is added to the list.
bool page_menu_available(const RequestHost& host, PageMenuKind kind) {
  switch (kind) {
    // Turning the view is the view's own doing, with no command behind it.
    case PageMenuKind::RotateViewCcw:
    case PageMenuKind::RotateViewCw:
    case PageMenuKind::DeletePage:
    case PageMenuKind::FlattenComments:
    case PageMenuKind::Export:
    case PageMenuKind::PasteImage:
      return true;
    case PageMenuKind::PasteComments: return host.command_enabled("comment.paste");
    case PageMenuKind::AddNote: return host.command_enabled("comment.note");
    default:
      return host.command_enabled(page_menu_command(kind));
  }
}

void refuse(RequestHost& host, std::string_view id) { host.notify(commands::not_available_text(id)); }

namespace {

// Runs the command when this build has it, else says it is not available.
void run_or_refuse(RequestHost& host, std::string_view id) {
  if (host.command_enabled(id))
    host.execute(id);
  else
    refuse(host, id);
}

void set_tool_or_refuse(RequestHost& host, PageMenuKind kind, const state::QuickTool& tool) {
  std::string_view id = page_menu_command(kind);
  // The availability test comes first, so the tool is not switched when its command is off. Either
  // failure ends in the same notice.
  if (!page_menu_available(host, kind) || !host.set_quick_tool(tool)) refuse(host, id);
}

// Tries three sources in order and stops at the first that applies. With a picture selected, for
// instance, selected text is ignored even if there is some.
void copy_request(RequestHost& host, std::size_t tab, DocView& view,
                  const quarn_engine::document::Document* doc) {
  // A picture the edit-text tool selected, else the selected text, else
  // the picture under the right click.
  auto copy_image = [&](std::size_t page, std::size_t image) {
    const ImageAction copy{ImageKind::Copy, page, image, std::nullopt, std::nullopt};
    if (!host.run_image_action(tab, copy)) refuse(host, image_command(ImageKind::Copy));
  };
  if (const auto& picked = view.requests.image_selection) return copy_image(picked->page, picked->image);
  if (host.has_selected_text(tab)) return run_or_refuse(host, "edit.copy");
  // With nothing selected, only the point of the last right click can name a picture. Without that
  // point or a document there is nothing to copy, and the request ends without a notice.
  if (!view.requests.context_point || !doc) return;
  const PagePoint& at = *view.requests.context_point;
  auto image = doc->page_image_at(at.page, at.x, at.y);
  // The lookup has two layers: an error means the page could not be searched and is reported,
  // while a success holding no value means no picture lies at that point and passes quietly.
  if (!image) return host.notify_error(image.error().message());
  if (image->has_value()) copy_image(at.page, **image);
}

// Runs one page menu entry. Tools, commands and host calls take effect at once, but deleting a
// page and flattening only queue an edit on the view, which is applied later.
void page_menu_request(RequestHost& host, std::size_t tab, DocView& view,
                       const quarn_engine::document::Document* doc, const PageMenuAction& action) {
  using K = PageMenuKind;
  std::string_view id = page_menu_command(action.kind);
  switch (action.kind) {
    case K::RotateViewCcw:
    case K::RotateViewCw:
      if (!page_menu_available(host, action.kind) || !host.rotate_view(tab, action.kind == K::RotateViewCw))
        refuse(host, id);
      return;
    case K::SelectTool: return set_tool_or_refuse(host, action.kind, state::tool::Select{});
    case K::HandTool: return set_tool_or_refuse(host, action.kind, state::tool::Hand{});
    case K::MarqueeZoomTool: return set_tool_or_refuse(host, action.kind, state::tool::MarqueeZoom{});
    case K::SnapshotTool: return set_tool_or_refuse(host, action.kind, state::tool::Snapshot{});
    case K::EditTextTool: return set_tool_or_refuse(host, action.kind, state::tool::EditText{});
    case K::AddTextTool: return set_tool_or_refuse(host, action.kind, state::tool::AddText{});
    case K::Print:
    case K::AddBookmark:
    case K::AddImage:
    case K::Find:
      return run_or_refuse(host, id);
    case K::Copy: return copy_request(host, tab, view, doc);
    case K::PasteImage: {
      // A paste names no existing picture, so the image index is 0. The target page and point go
      // in the last two fields, which the copy actions leave empty.
      const ImageAction paste{ImageKind::Paste, action.page, 0, action.page, std::array{action.x, action.y}};
      if (!host.run_image_action(tab, paste)) refuse(host, id);
      return;
    }
    case K::PasteComments:
      if (!page_menu_available(host, action.kind) ||
          !host.paste_comments(tab, PagePoint{action.page, action.x, action.y}))
        refuse(host, id);
      return;
    case K::AddNote:
      // The page index is compared with the document's present page count before a composer is
      // opened on it; with 3 pages, index 3 is refused.
      if (!page_menu_available(host, action.kind) || !doc || action.page >= doc->info().pages.size())
        return refuse(host, id);
      // Only the note's editor is opened here, at the clicked point. No edit is queued yet.
      view.comments.composer = tool_states::comments::state::Composer{tool_states::comments::state::composer::StickyNote{},
                                                               {}, action.page, {action.x, action.y}, true};
      view.comments.selected.reset();
      return;
    case K::DeletePage:
      // The edit goes through queue_edit, so a different edit still waiting is replaced with a
      // logged warning, while a waiting FillField is kept in typed_edits.
      if (doc) view.requests.queue_edit(edit::DeletePages{{action.page}});
      return;
    case K::FlattenComments:
      if (!doc) return;
      // Flattening merges comments into the page, so the selection is dropped first and cannot go
      // on naming a comment that no longer exists as one. Form fields are left alone by the flags
      // below.
      view.comments.selected.reset();
      view.requests.queue_edit(edit::Flatten{.comments = true, .fields = false});
      return;
    case K::Export:
      if (!host.select_tool("export")) refuse(host, id);
      return;
    case K::Properties:
      if (!page_menu_available(host, action.kind) ||
          !host.open_dialog(state::Dialog::of(state::DialogKind::Properties, 0)))
        refuse(host, id);
      return;
  }
}

// Resolves the file a link names against the folder of the document that holds it, then either
// opens the file or holds it for confirmation.
void remote_link_request(RequestHost& host, const RemoteLinkRequest& link) {
  // One confirmation at a time: a further link followed while the question is open is dropped, so
  // it cannot replace the one being asked about.
  if (host.link_confirmation_waiting()) return;
  const quarn_engine::document::Document* source = host.document(link.source);
  if (!source) return;
  std::optional<std::filesystem::path> base;
  // A document without a path gives no base, and the resolver is then called with an empty
  // optional. Whether the link can still be resolved is left to it.
  if (source->path()) base = std::filesystem::path(*source->path());
  auto resolved = quarn_engine::links::resolve_remote_document_path(base, link.file_spec);
  if (!resolved) {
    host.notify(
        i18n::fmt(i18n::t("Couldn't follow linked PDF: {reason}"), {{"reason", resolved.error().message()}}));
    return;
  }
  // The test reads the path as written in the link, not the resolved one. A link to "report.pdf"
  // opens directly, while a full path is held until the user confirms it.
  bool done = std::filesystem::path(link.file_spec).is_absolute()
                  ? host.hold_remote_link(open::PendingRemoteLink{*resolved, link.destination, link.source})
                  : host.open_resolved_remote_link(*resolved, link.destination);
  if (!done) refuse(host, "link.remote");
}

}  // namespace

// Dispatches on the kind of link target. All kinds but Remote are dealt with at once; a remote
// link is stored in the requests and followed at the end of apply_frame_requests.
void activate_link(RequestHost& host, std::size_t tab, const LinkActivation& link, FrameRequests& requests) {
  using Target = quarn_render::inspect::model::LinkTarget;
  std::visit(
      [&](const auto& target) {
        using T = std::decay_t<decltype(target)>;
        if constexpr (std::is_same_v<T, Target::GoTo>) {
          if (!host.go_to_dest(tab, target.dest)) refuse(host, "link.go_to");
        } else if constexpr (std::is_same_v<T, Target::Uri>) {
          if (!host.request_document_url(target.uri)) refuse(host, "link.open_url");
        } else if constexpr (std::is_same_v<T, Target::Layers>) {
          // Three answers are possible: no value means the host could not do it, false means the
          // layers already stood that way, and true means the page content must be drawn again.
          const std::optional<bool> changed = host.set_layer_state(link.doc, target);
          if (!changed)
            refuse(host, "link.layers");
          else if (*changed)
            host.invalidate_content(tab);
        } else if constexpr (std::is_same_v<T, Target::Remote>) {
          // A second remote link in the same frame would overwrite this one, as there is a single
          // slot.
          requests.remote_link = RemoteLinkRequest{link.doc, target.file, target.dest};
        } else {
          // Any target type not named above lands here, and its kind is shown to the user.
          host.notify(i18n::fmt(i18n::t("This PDF uses the unsupported {s} action."), {{"s", target.kind}}));
        }
      },
      link.target.value);
}

// Sorts an action from the canvas into the place that will handle it. An edit goes to the view's
// queue, the comments panel opens immediately, and the rest fill FrameRequests. The action is
// taken by value and visited as non-const so that its edit can be moved out.
void take_canvas_action(RequestHost& host, ViewRequests& view, CanvasAction action, FrameRequests& requests) {
  using A = CanvasAction;
  std::visit(
      [&](auto& a) {
        using T = std::decay_t<decltype(a)>;
        if constexpr (std::is_same_v<T, A::ApplyEdit>) {
          // An action can arrive without an edit, and then whatever is already waiting stays in
          // place.
          if (a.edit) view.queue_edit(std::move(*a.edit));
        } else if constexpr (std::is_same_v<T, A::ShowCommentsPanel>) {
          if (!host.show_comments_panel()) refuse(host, "comment.list");
        } else if constexpr (std::is_same_v<T, A::CommentProperties>) {
          requests.comment_properties = a.comment;
        } else if constexpr (std::is_same_v<T, A::Colour>) {
          requests.comment_colour = a.rgb;
        } else if constexpr (std::is_same_v<T, A::CopyImage>) {
          requests.image = ImageAction{ImageKind::Copy, a.page, a.image, std::nullopt, std::nullopt};
        } else if constexpr (std::is_same_v<T, A::ImageRequest>) {
          requests.image = a.action;
        } else {
          // The remaining alternative, which copies the picture as a file. The image requests
          // share one slot, so the last one in a frame wins.
          requests.image = ImageAction{ImageKind::CopyAsFile, a.page, a.image, std::nullopt, std::nullopt};
        }
      },
      action.value);
}

// Call once per frame, after the drawing and the input handling have filled the requests. Slots
// are read with std::exchange, which clears them before the host is called, so a refused request
// is reported once and not tried again.
void apply_frame_requests(RequestHost& host, std::size_t tab, FrameRequests requests) {
  DocView* found = host.view(tab);
  if (!found) return;
  DocView& view = *found;
  ViewRequests& slots = view.requests;
  // May be null when the view's document is not open. Steps that need the document test for it,
  // and the others carry on.
  const quarn_engine::document::Document* doc = host.document(view.doc);

  // 1-5: attaching a file as a comment; the comment properties, colour,
  // default style and attachment requests of the page's menus belong to the
  // properties tools. A comment card's menu leaves its own in the comment
  // state, which the Inspector takes out.
  if (auto at = std::exchange(slots.attach_file_comment, std::nullopt)) {
    if (!host.attach_file_comment(at->page, at->x, at->y)) refuse(host, "comment.attach");
  }
  if (auto at = std::exchange(view.comments.attach_at, std::nullopt)) {
    if (!host.attach_file_comment(at->first, at->second.x, at->second.y)) refuse(host, "comment.attach");
  }
  if (requests.comment_properties && !host.open_comment_props(requests.comment_properties->page, requests.comment_properties->comment))
    refuse(host, "comment.properties");
  if (requests.comment_colour && !host.colour_selected_comments(*requests.comment_colour)) refuse(host, "comment.colour");
  if (auto c = std::exchange(slots.make_comment_default, std::nullopt); c && !host.make_comment_default(c->page, c->comment))
    refuse(host, "comment.make_default");
  // The exchange stands before the document test, so a request made without a document is
  // discarded and does not wait for one.
  if (auto wanted = std::exchange(slots.attachment_action, std::nullopt); wanted && doc) {
    const auto& files = doc->info().attachments;
    for (std::size_t i = 0; i < files.size(); ++i) {
      // The request names a comment, but the host wants a position in the attachment list, so the
      // list is searched. For comment 0 of page 2 and a list holding a document-level file and
      // then that comment's file, i is 1. Entries from other sources give null here and are
      // skipped.
      const auto* from = std::get_if<quarn_render::inspect::model::AttachmentSource::Annotation>(&files[i].source.value);
      if (from && from->page == wanted->comment.page && from->index == wanted->comment.comment) {
        if (!host.attachment_action(view.doc, i, wanted->open)) refuse(host, "comment.attachment");
        break;
      }
    }
  }
  // 6-7: field properties and duplication.
  if (requests.field_properties && !host.open_field_props(requests.field_properties->first, requests.field_properties->second))
    refuse(host, "form.field.properties");
  if (requests.field_formula && !host.open_field_formula(*requests.field_formula))
    refuse(host, "form.field.properties");
  if (requests.duplicate_field && !host.open_duplicate_field(*requests.duplicate_field))
    refuse(host, "form.field.duplicate");
  // 8-10: links and text marks.
  if (auto link = std::exchange(slots.new_link, std::nullopt); link && !host.open_link_dialog(link->page, link->rect))
    refuse(host, "edit.link");
  if (auto link = std::exchange(slots.link_properties, std::nullopt)) {
    // The menu kept only a page and an ordinal, and the document may have changed since. The link
    // is looked up afresh, and a missing document counts as a missing link.
    const quarn_annot::links::LinkItem* item = doc ? page_link(*doc, *link) : nullptr;
    if (!item)
      host.notify(i18n::t("The link is no longer in the document."));
    else if (!host.open_link_properties(item->page, item->index))
      refuse(host, "link.properties");
  }
  // Only the redaction tool leaves a text mark here: the highlight tool
  // takes its area as it is drawn.
  if (auto mark = std::exchange(slots.text_mark, std::nullopt); mark && !host.mark_for_redaction(tab, *mark))
    refuse(host, "redact.mark");
  // 11-12: the image menu and the page menu.
  if (requests.image && !host.run_image_action(tab, *requests.image)) refuse(host, image_command(requests.image->kind));
  if (requests.page_menu) page_menu_request(host, tab, view, doc, *requests.page_menu);
  // 13: an error, the view's own before the page drawing's.
  if (auto error = slots.error ? std::exchange(slots.error, std::nullopt) : std::move(requests.error))
    host.notify_error(std::move(*error));
  // 14-15: the signature and page-box dialogs.
  if (auto asked = requests.signature_dialog ? requests.signature_dialog : std::exchange(slots.signature_dialog, std::nullopt);
      asked && (asked->signature || asked->initials))
    run_or_refuse(host, asked->initials ? "sign.fill.initials" : "sign.fill.signature");
  // The slot is read first on purpose: with the operands swapped, a request from the page would
  // short-circuit the exchange and the dialog would open again next frame.
  if (std::exchange(slots.page_boxes_dialog, false) || requests.page_boxes_dialog) {
    // Asked for from a page, the dialog sets that page's boxes, not every
    // page's as the choice left from the last time might.
    if (host.command_enabled("page.boxes")) host.page_boxes_on_current_page();
    run_or_refuse(host, "page.boxes");
  }
  // 16: a table area drawn during form preparation.
  if (requests.new_field_table) {
    // Used when the frame brought no list of fields; it is static so that the reference below
    // stays valid.
    static const std::vector<quarn_forms::Field> kNone;
    const auto& fields = requests.form_fields ? *requests.form_fields : kNone;
    FieldTableDraft draft;
    // If the first free number is 3, the table is named "Table3" and its column pattern becomes
    // "Table3_N".
    draft.name = "Table" + std::to_string(next_table_number(fields));
    draft.column_pattern = draft.name + "_N";
    draft.page = requests.new_field_table->page;
    draft.rect = requests.new_field_table->rect;
    draft.document = view.doc;
    // The draft carries the document and the revision it was drawn on, so that later code can tell
    // whether the document has moved on.
    draft.revision = requests.document_revision;
    if (!host.open_field_table(std::move(draft))) refuse(host, "form.add.text_table");
  }
  // 17: a field that cannot be activated.
  if (auto notice = requests.field_notice ? requests.field_notice : std::exchange(slots.field_notice, std::nullopt)) {
    host.notify(
        i18n::fmt(notice->no_action ? i18n::t("{name} has no action") : i18n::t("{name} is read-only"),
                  {{"name", notice->field}}));
  }
  // 18: a push button pressed in filling mode.
  if (auto press = std::exchange(slots.button_press, std::nullopt); press && !host.press_button(tab, *press))
    refuse(host, "form.button");
  // 19-22: copying, pasting comments, the comment tools' notice.
  if (requests.copy_text) run_or_refuse(host, "edit.copy");
  if (requests.copy_comments || std::exchange(view.comments.copy_request, false)) run_or_refuse(host, "comment.copy");
  std::optional<PagePoint> paste = requests.paste_comments_at;
  // A paste asked for by the comment tools overrides the one from the page, so at most one paste
  // happens in a frame.
  if (auto asked = std::exchange(view.comments.paste_request, std::nullopt))
    paste = PagePoint{asked->first, asked->second.x, asked->second.y};
  // The command is checked before the paste is tried, and both failures give a single notice.
  if (paste && !(host.command_enabled("comment.paste") && host.paste_comments(tab, *paste)))
    refuse(host, "comment.paste");
  if (requests.notice) host.notify(i18n::t(*requests.notice));
  if (auto notice = std::exchange(view.comments.notice, std::nullopt)) host.notify(i18n::t(*notice));
  // Why the object selection refused a press, a marquee or a move.
  if (auto notice = std::exchange(view.objects.message, std::nullopt)) host.notify(std::move(*notice));
  // 23: the hotbar. 24: a link to another file.
  if (requests.hotbar) requests.hotbar();
  // Following a remote link comes last, once the frame's other requests have been carried out on
  // this view.
  if (requests.remote_link) remote_link_request(host, *requests.remote_link);
}

// The link's entry in the document's link list: the n-th of its page.
const quarn_annot::links::LinkItem* page_link(const quarn_engine::document::Document& doc, LinkRef ref) {
  // Counts only links on the wanted page. With links on pages 0, 1, 1 and a ref to page 1, index
  // 1, the first is skipped, the second is counted as 0, and the third is returned.
  std::size_t seen = 0;
  for (const auto& item : doc.links()) {
    if (item.page != ref.page) continue;
    if (seen++ == ref.index) return &item;
  }
  // The page has fewer links than the index asks for, for instance after one was removed.
  return nullptr;
}

}  // namespace quarn_desktop::canvas
