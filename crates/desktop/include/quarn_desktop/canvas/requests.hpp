#pragma once
// One-shot request slots a view's pages, menus and tools fill while drawing,
// and the frame's request record, both carried out after the frame in one
// fixed order. Nothing here acts while the pages are drawn: drawing only
// records, apply_frame_requests does.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/options/state.hpp"
#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_forms/field.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_annot::links {
struct LinkItem;
}

namespace quarn_desktop::canvas {

struct DocView;

namespace snapshot {
struct SnapshotImage;
}

// A point in a page's space, with the page counted from 0.
struct PagePoint {
  std::size_t page = 0;
  double x = 0;
  double y = 0;
  bool operator==(const PagePoint&) const = default;
};

// A link of a page: its index in the page's link list.
struct LinkRef {
  std::size_t page = 0;
  std::size_t index = 0;
  bool operator==(const LinkRef&) const = default;
};

// The document's entry for a link: the n-th of its page's links; none when
// the page has no such link (any more).
const quarn_annot::links::LinkItem* page_link(const quarn_engine::document::Document& doc, LinkRef ref);

// A comment of a page: its index in the page's /Annots.
struct CommentRef {
  std::size_t page = 0;
  std::size_t comment = 0;
  bool operator==(const CommentRef&) const = default;
};

// The picture the edit-text tool selected; `editing` is set while it is in
// one of its editing states rather than the plain selection of a click.
struct ImageSelection {
  std::size_t page = 0;
  std::size_t image = 0;
  bool editing = false;
  bool operator==(const ImageSelection&) const = default;
};

// ---- Requests of the page context menu and the image menu ----

enum class PageMenuKind : std::uint8_t {
  RotateViewCcw,
  RotateViewCw,
  Print,
  SelectTool,
  HandTool,
  MarqueeZoomTool,
  Copy,
  PasteImage,
  PasteComments,
  AddNote,
  AddBookmark,
  SnapshotTool,
  EditTextTool,
  AddTextTool,
  AddImage,
  DeletePage,
  Export,
  Find,
  Properties,
  FlattenComments,
};
inline constexpr std::size_t kPageMenuKinds = 20;

struct PageMenuAction {
  PageMenuKind kind = PageMenuKind::RotateViewCcw;
  std::size_t page = 0;
  double x = 0;
  double y = 0;
  bool operator==(const PageMenuAction&) const = default;
};

enum class ImageKind : std::uint8_t {
  Replace,
  Save,
  Copy,
  CopyAsFile,
  Cut,
  MarkForRedaction,
  Link,
  RecogniseText,
  Paste,
  DrawOn,
  CommentOn,
};

struct ImageAction {
  ImageKind kind = ImageKind::Copy;
  std::size_t page = 0;
  std::size_t image = 0;
  // Paste only: the page pasted onto and where, when a point was given.
  std::optional<std::size_t> target_page;
  std::optional<std::array<double, 2>> position;
  bool operator==(const ImageAction&) const = default;
};

// The nine inputs of the default page menu.
struct PageMenuFlags {
  bool editable = false;
  bool readable = false;
  bool can_comment = false;
  bool can_print = false;
  bool can_export = false;
  bool can_copy = false;
  bool can_paste = false;
  bool show_paste_comments = false;
  bool has_comments = false;
  bool operator==(const PageMenuFlags&) const = default;
};

}  // namespace quarn_desktop::canvas

namespace quarn_desktop::tools::field_table_ui {
struct Laid;
}

namespace quarn_desktop::tools::comments::menu {

// What the comment context menu on a page asks for.
struct CanvasAction {
  struct ApplyEdit {
    std::shared_ptr<quarn_engine::edit::Edit> edit;
  };
  struct ShowCommentsPanel {};
  struct CommentProperties {
    canvas::CommentRef comment;
  };
  struct Colour {
    std::array<double, 3> rgb{};
  };
  struct CopyImage {
    std::size_t page = 0;
    std::size_t image = 0;
  };
  struct CopyImageAsFile {
    std::size_t page = 0;
    std::size_t image = 0;
  };
  // Any other request of the image menu, carried out after the frame.
  struct ImageRequest {
    canvas::ImageAction action;
  };
  std::variant<ApplyEdit, ShowCommentsPanel, CommentProperties, Colour, CopyImage, CopyImageAsFile, ImageRequest> value;
};

}  // namespace quarn_desktop::tools::comments::menu

namespace quarn_desktop::canvas {

using tools::comments::menu::CanvasAction;

// ---- The view's slots ----

struct AttachmentRequest {
  CommentRef comment;
  bool open = false;  // open the attached file, else offer to save it
};
struct NewLinkRequest {
  std::size_t page = 0;
  std::array<double, 4> rect{};  // x0, y0, x1, y1 in page space
};
struct TextMarkRequest {
  std::size_t page = 0;
  std::vector<std::array<double, 8>> quads;
};
struct ButtonPressRequest {
  std::string field;
  quarn_forms::af::ButtonAction action;  // the one activation the button performs
};
struct FieldNotice {
  bool no_action = false;  // set: the field has no action; clear: it is read-only
  std::string field;
};

struct SignatureDialogRequest {
  bool signature = false;
  bool initials = false;
};

struct NewFieldTableRequest {
  std::size_t page = 0;
  std::array<double, 4> rect{};  // in the page as shown: points, y down
};

struct ViewRequests {
  // The one edit waiting to be applied as one undo step; a later request
  // replaces (and drops) an earlier one still waiting.
  std::optional<quarn_engine::edit::Edit> pending_edit;

  std::optional<PagePoint> attach_file_comment;
  std::optional<CommentRef> make_comment_default;
  std::optional<AttachmentRequest> attachment_action;
  std::optional<NewLinkRequest> new_link;
  std::optional<LinkRef> link_properties;
  std::optional<TextMarkRequest> text_mark;
  std::optional<ButtonPressRequest> button_press;
  std::optional<std::string> error;  // an error left for the next frame's toast
  std::optional<FieldNotice> field_notice;
  // A Fill & Sign click with nothing saved to place: the dialog that makes one.
  std::optional<SignatureDialogRequest> signature_dialog;
  // A signature or initials just placed (at the document's `changes`): once
  // the queued edit is applied, the newest comment of `page` becomes the
  // selected one.
  struct NewestComment {
    std::size_t page = 0;
    std::uint64_t changes = 0;
  };
  std::optional<NewestComment> select_newest;
  // The page the view shows once the waiting edit is applied (where a page
  // deletion leaves the reader). It is reached then, not before: a scroll
  // place taken in the old pages would name another page afterwards.
  std::optional<std::size_t> page_after_edit;
  bool page_boxes_dialog = false;  // the Crop tool's double click on a page
  // A table area drawn with the Prepare Form tool, for the table dialog,
  // and the field whose properties the field menu asked for.
  std::optional<NewFieldTableRequest> new_field_table;
  std::optional<std::pair<std::string, std::size_t>> field_properties;
  // The field whose formula the calculation-order panel opens: its sheet
  // on the Calculate tab.
  std::optional<std::string> field_formula;
  std::optional<std::string> duplicate_field;  // the field the field menu duplicates

  // The page context menu's inputs: where the right click landed, the
  // picture the edit-text tool selected, the selected link and the link
  // the pointer went down on.
  std::optional<PagePoint> context_point;
  std::optional<ImageSelection> image_selection;
  std::optional<LinkRef> selected_link;
  std::optional<LinkRef> pressed_link;
  // The link a right click last landed on (with Select, or with the Link
  // tool, which also selects it); the selected link stays as it is.
  std::optional<LinkRef> context_link;

  // Typed text committed as edits (a form field's value and the like),
  // applied in order before the waiting edit: a later request never
  // displaces what the user typed.
  std::vector<quarn_engine::edit::Edit> typed_edits;

  // Stores an edit for the application's next logic step. A waiting field
  // value moves to the typed edits instead of being displaced; any other
  // edit it displaces is logged.
  void queue_edit(quarn_engine::edit::Edit edit);
  // Stores the edit of committed typing, applied before the waiting edit.
  void queue_typing(quarn_engine::edit::Edit edit);
  // Whether an edit of either kind waits.
  bool edit_waiting() const { return pending_edit.has_value() || !typed_edits.empty(); }
  // Takes the waiting edit out, leaving the slot empty.
  std::optional<quarn_engine::edit::Edit> take_edit();
};

// ---- The frame's record ----

struct RemoteLinkRequest {
  DocId source;
  std::string file_spec;
  RemoteDestination destination;
};

struct FrameRequests {
  std::optional<CommentRef> comment_properties;
  std::optional<std::array<double, 3>> comment_colour;
  std::optional<std::pair<std::string, std::size_t>> field_properties;  // field name, widget
  std::optional<std::string> field_formula;  // field name: its sheet on the Calculate tab
  std::optional<std::string> duplicate_field;
  std::optional<ImageAction> image;
  std::optional<PageMenuAction> page_menu;
  std::optional<std::string> error;
  std::optional<SignatureDialogRequest> signature_dialog;
  bool page_boxes_dialog = false;
  std::optional<NewFieldTableRequest> new_field_table;
  std::optional<FieldNotice> field_notice;
  bool copy_text = false;
  bool copy_comments = false;
  std::optional<PagePoint> paste_comments_at;
  std::optional<std::string> notice;  // English, translated when shown
  std::optional<RemoteLinkRequest> remote_link;
  std::shared_ptr<const std::vector<quarn_forms::Field>> form_fields;
  std::uint64_t document_revision = 0;
  // Draws the hotbar over the canvas; left empty where no bar is shown.
  std::function<void()> hotbar;
};

// The field-table draft a drawn table area opens the table dialog with.
struct FieldTableDraft {
  std::string name;             // "Table3"
  std::string column_pattern;   // "Table3_N"
  double column_width = 1.0;
  std::uint32_t rows = 4;
  double row_spacing = 0;
  double column_spacing = 0;
  std::uint32_t first_row = 1;
  std::size_t page = 0;
  std::array<double, 4> rect{};
  DocId document;
  std::uint64_t revision = 0;
};

// The smallest n from 1 up that no field named "Table" followed by the
// digits of n (and anything after them) takes.
std::uint64_t next_table_number(const std::vector<quarn_forms::Field>& fields);

// What carrying the requests out needs of the application. Operations of
// tools this build does not have answer false, and the caller reports them
// as not available; every member has a harmless answer, so a host only
// overrides what it provides.
class RequestHost {
 public:
  virtual ~RequestHost() = default;

  // The tab's view and the session document it shows; none when gone.
  virtual DocView* view(std::size_t /*tab*/) { return nullptr; }
  virtual const quarn_engine::document::Document* document(DocId /*doc*/) const { return nullptr; }

  // Toasts, the text already in the UI language.
  virtual void notify(std::string /*text*/) {}
  virtual void notify_error(std::string text) { notify(std::move(text)); }

  // Commands: whether this build carries the command out, and running it.
  virtual bool command_enabled(std::string_view /*id*/) const { return false; }
  virtual void execute(std::string_view /*id*/) {}

  // Whether the tab's view has selected text.
  virtual bool has_selected_text(std::size_t /*tab*/) const { return false; }

  // The tool the pointer drives, a tool of the tools side, a dialog.
  virtual state::QuickTool quick_tool() const { return state::tool::Select{}; }
  virtual bool set_quick_tool(const state::QuickTool& /*tool*/) { return false; }
  virtual bool select_tool(std::string_view /*tool*/) { return false; }
  virtual bool open_dialog(state::Dialog /*dialog*/) { return false; }
  // The page-box dialog's page choice becomes the current page alone (the
  // dialog is about to open from a page).
  virtual void page_boxes_on_current_page() {}
  // The view rotation turned by a quarter, then the top of the current page
  // asked for and the wheel smoothing reset.
  virtual bool rotate_view(std::size_t /*tab*/, bool /*clockwise*/) { return false; }
  // The field-table dialog with that draft, the form tool shown.
  virtual bool open_field_table(FieldTableDraft /*draft*/) { return false; }
  // The properties of a field of the active document (name, widget).
  virtual bool open_field_props(const std::string& /*name*/, std::size_t /*widget*/) { return false; }
  // The sheet of a field's first widget on its Calculate tab; false when no sheet opened.
  virtual bool open_field_formula(const std::string& /*name*/) { return false; }
  virtual bool open_duplicate_field(const std::string& /*name*/) { return false; }
  // The layout of the field table being placed on that page, for its
  // preview; none while no table is placed there.
  virtual std::shared_ptr<const tools::field_table_ui::Laid> field_table_preview(DocId /*doc*/,
                                                                               std::size_t /*page*/) const {
    return nullptr;
  }

  // The notice bars: reloading the document, the highlight default of new
  // views.
  virtual bool request_reload(DocId /*doc*/) { return false; }
  virtual void set_highlight_default(bool /*on*/) {}

  // Links clicked on a page: a place in this document, a web address
  // (vetted and asked about before it opens), layer states (answering
  // whether anything changed; none when layers can't be set), and the
  // view's pages drawn afresh after such a change.
  virtual bool go_to_dest(std::size_t /*tab*/, const quarn_render::inspect::model::Destination& /*dest*/) {
    return false;
  }
  virtual bool request_document_url(std::string_view /*url*/) { return false; }
  virtual std::optional<bool> set_layer_state(DocId /*doc*/,
                                              const quarn_render::inspect::model::LinkTarget::Layers& /*layers*/) {
    return std::nullopt;
  }
  virtual void invalidate_content(std::size_t /*tab*/) {}
  // The right side panel shows the comments.
  virtual bool show_comments_panel() { return false; }
  // Marks the quads for redaction with the current redaction settings, as
  // the tab's next edit; false when this build cannot.
  virtual bool mark_for_redaction(std::size_t /*tab*/, const TextMarkRequest& /*mark*/) { return false; }
  // The same for a picture of the image menu, applied at once as its own
  // undo step and said so.
  virtual bool mark_image_for_redaction(std::size_t /*tab*/, const TextMarkRequest& /*mark*/) { return false; }
  // The link dialog for a new link over the rectangle (user space).
  virtual bool open_link_dialog(std::size_t /*page*/, std::array<double, 4> /*rect*/) { return false; }
  // Carries out a push button's activation on the tab's document.
  virtual bool press_button(std::size_t /*tab*/, const ButtonPressRequest& /*press*/) { return false; }
  // The link dialog for the page's link at that place of its annotations.
  virtual bool open_link_properties(std::size_t /*page*/, std::size_t /*annotation*/) { return false; }
  // The comment clipboard's comments centred on the point of the tab's
  // document; asking for a file to attach as a comment at a point.
  virtual bool paste_comments(std::size_t /*tab*/, PagePoint /*at*/) { return false; }
  virtual bool has_copied_comments() const { return false; }
  // Saves the document's embedded file (its place in the summary's list),
  // or opens it as a new tab.
  virtual bool attachment_action(DocId /*doc*/, std::size_t /*attachment*/, bool /*open*/) { return false; }
  virtual bool attach_file_comment(std::size_t /*page*/, double /*x*/, double /*y*/) { return false; }
  // The comment's look as its tool's default for new comments.
  virtual bool make_comment_default(std::size_t /*page*/, std::size_t /*index*/) { return false; }
  // The comment properties dialog on the comment (and the other selected
  // comments with it); the selected comments coloured in one undo step.
  virtual bool open_comment_props(std::size_t /*page*/, std::size_t /*index*/) { return false; }
  virtual bool colour_selected_comments(std::array<double, 3> /*rgb*/) { return false; }

  // The image menu's request for the tab, carried out by the image
  // requests; false for a kind this build does not carry out.
  virtual bool run_image_action(std::size_t /*tab*/, const ImageAction& /*action*/) { return false; }
  // Asks where to write the file and writes it there; false when no save
  // dialog can be shown.
  virtual bool write_file(std::string /*proposed_name*/, std::shared_ptr<const quarn_cos::Contents> /*bytes*/,
                          std::string /*title*/) {
    return false;
  }
  // Whether copies go to the system clipboard.
  virtual bool system_clipboard() const { return false; }
  // Copies the page's picture as a file onto the system clipboard (the
  // outcome is a notice); false when this build cannot.
  virtual bool copies_image_files() const { return false; }
  // Whether a picture's pixels can be copied (the image request's Copy).
  virtual bool copies_images() const { return false; }
  virtual bool copy_image_file(std::size_t /*page*/, std::size_t /*image*/) { return false; }
  // Puts a straight-alpha image on the system clipboard.
  virtual std::expected<void, std::string> copy_image(const snapshot::SnapshotImage& /*image*/) {
    return std::unexpected(std::string("the system clipboard is not reachable"));
  }

  // Remote links: whether a web-link or remote-link question is open, the
  // link kept for the user to confirm, and opening a resolved one at once.
  virtual bool link_confirmation_waiting() const { return false; }
  virtual bool hold_remote_link(open::PendingRemoteLink /*link*/) { return false; }
  virtual bool open_resolved_remote_link(const std::filesystem::path& /*path*/,
                                         const RemoteDestination& /*destination*/) {
    return false;
  }
};

// A link clicked on a page, as the page drawing reports it.
struct LinkActivation {
  DocId doc;
  quarn_render::inspect::model::LinkTarget target;
};

// The first stage, inside the document area: a clicked link is followed
// (or becomes the remote-link request), and the comment menu's action
// becomes the pending edit or fills its request.
void activate_link(RequestHost& host, std::size_t tab, const LinkActivation& link, FrameRequests& requests);
void take_canvas_action(RequestHost& host, ViewRequests& view, CanvasAction action, FrameRequests& requests);

// Carries out the view's slots and the frame's record for the tab, strictly
// in the order the steps are listed in requests.cpp; each slot is emptied as
// it is taken. Steps that need the tab's document do nothing when it is gone.
void apply_frame_requests(RequestHost& host, std::size_t tab, FrameRequests requests);

// The command id a page-menu kind stands for, for its availability and its
// "not available" text.
std::string_view page_menu_command(PageMenuKind kind);
std::string_view image_command(ImageKind kind);
// Whether this build carries the kind out: the edits and the tools-side
// and dialog kinds always; the rest when the host enables their command;
// the paste and note kinds, whose tools are not built, never.
bool page_menu_available(const RequestHost& host, PageMenuKind kind);
// The toast of an operation this build does not carry out.
void refuse(RequestHost& host, std::string_view id);

}  // namespace quarn_desktop::canvas
