/*
 * Builds the right-click menu of a page as a list of entries, draws it, and reports the choice.
 * The document's flags and the host's available commands decide which entries appear and which are
 * dimmed, with a reason. page_context_menu ties this together: it looks for a picture under the
 * clicked point, puts that picture's copy entries before the page entries, and hands the joined
 * list to draw_entries. Nothing is carried out here; a chosen entry is only written to MenuOutput
 * for the caller.
 */
#include "quarn_desktop/canvas/page_menu.hpp"

#include <cmath>

#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_engine/commands.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_desktop::canvas::page_menu {

namespace tk = weft_ui::tk;
using K = PageMenuKind;

namespace {

// Builds only the text shown beside an entry; no key is bound here.
std::string ctrl_label(std::string_view key) {
  return quarn_engine::commands::Shortcut{.key = key, .command = false, .shift = false, .ctrl = true}.label(false);
}

// An entry offered in every state has no reason to be dimmed: it is never
// dimmed, and a build without its command says so when it is chosen.
constexpr std::optional<std::string_view> kAlways{};

// The entry's state: enabled only when the flag allows it and this build
// carries the kind out; the reason says which of the two stopped it.
void gate(Entry& e, bool flag, std::optional<std::string_view> why_not, const RequestHost& host) {
  // Without a reason the flag is ignored too, so the entry keeps its default enabled state. With
  // one, the action must be set, as it is read next without a check.
  if (!why_not) return;
  const K kind = e.action->kind;
  // The build is checked first: if the command is missing and the flag is false as well, the
  // missing command is the reason given.
  if (!page_menu_available(host, kind)) {
    e.enabled = false;
    e.reason = commands::not_available_text(page_menu_command(kind));
  } else if (!flag) {
    e.enabled = false;
    e.reason = i18n::t(*why_not);
  }
}

Entry icon(std::string_view name, std::string_view hover, K kind, bool flag, std::optional<std::string_view> why_not,
           const RequestHost& host) {
  Entry e;
  e.shape = Entry::Shape::Icon;
  e.icon = name;
  e.text = i18n::t(hover);
  e.action = PageMenuAction{kind};
  gate(e, flag, why_not, host);
  return e;
}

// The shape stays at its default, which draw_entries draws as a text line. An action may be absent
// only together with kAlways, because gate reads it otherwise.
Entry item(std::string_view english, std::optional<PageMenuAction> action, bool flag, std::optional<std::string_view> why_not,
           const RequestHost& host) {
  Entry e;
  e.text = i18n::t(english);
  e.action = action;
  gate(e, flag, why_not, host);
  return e;
}

Entry separator() { return Entry{.shape = Entry::Shape::Separator}; }

constexpr std::string_view kNotEditable = "This document can't be changed.";
constexpr std::string_view kNotRead = "This document couldn't be read.";
constexpr std::string_view kNoComments = "Comments can't be added to this document.";
constexpr std::string_view kNoPrint = "Printing isn't offered for this document.";
constexpr std::string_view kNoExport = "Capture and export aren't allowed for this document.";
constexpr std::string_view kNothingToCopy = "Nothing is selected to copy.";
constexpr std::string_view kNothingToPaste = "There is nothing to paste here.";

// The answer of the picture lookup for the last point asked about, so an
// open menu does not hit-test the page's images every frame.
struct ImageMemo {
  // False until the first lookup, so that page 0 at (0, 0) is not mistaken for a cached answer.
  bool set = false;
  std::size_t page = 0;
  double x = 0;
  double y = 0;
  // Empty after a lookup that found no picture, which is remembered just like a hit.
  std::optional<std::size_t> image;
};

}  // namespace

PageMenuFlags flags_for(const FlagInputs& in) {
  PageMenuFlags f;
  f.editable = in.editable;
  f.readable = in.readable;
  f.can_comment = in.comments_allowed;
  f.can_print = true;
  f.can_export = in.export_allowed;
  // Copying takes content out of the document, so it needs the export permission as well as
  // something selected.
  f.can_copy = in.export_allowed && (in.has_image_selection || in.has_selected_text);
  f.can_paste = in.editable && in.paste_available;
  f.show_paste_comments = in.comments_allowed && in.comments_copied;
  f.has_comments = in.has_annotations;
  return f;
}

// Without a clicked point the menu acts on the current page at (0, 0).
PagePoint menu_target(const ViewRequests& requests, std::size_t current_page) {
  if (requests.context_point) return *requests.context_point;
  return PagePoint{current_page, 0, 0};
}

std::vector<Entry> default_entries(const PageMenuFlags& f, PagePoint target, const RequestHost& host) {
  // For actions that need the place of the click; the others carry just a kind, or a kind and a
  // page.
  auto at = [&](K kind) { return PageMenuAction{kind, target.page, target.x, target.y}; };
  std::vector<Entry> out;
  out.push_back(icon("rotate-ccw", "Rotate view counterclockwise", K::RotateViewCcw, true, kAlways, host));
  out.push_back(icon("printer", "Print", K::Print, f.can_print, kNoPrint, host));
  out.push_back(icon("mouse-pointer-2", "Select Tool", K::SelectTool, true, kAlways, host));
  out.push_back(icon("hand", "Hand Tool", K::HandTool, true, kAlways, host));
  out.push_back(icon("zoom-in", "Marquee Zoom", K::MarqueeZoomTool, true, kAlways, host));
  out.push_back(separator());
  Entry copy = item("Copy", PageMenuAction{K::Copy}, f.can_copy, kNothingToCopy, host);
  copy.shortcut = ctrl_label("C");
  out.push_back(std::move(copy));
  Entry paste = item("Paste", at(K::PasteImage), f.can_paste, kNothingToPaste, host);
  paste.shortcut = ctrl_label("V");
  out.push_back(std::move(paste));
  // Left out rather than dimmed when no comments are copied or comments are not allowed.
  if (f.show_paste_comments) out.push_back(item("Paste comments", at(K::PasteComments), true, kAlways, host));
  out.push_back(separator());
  out.push_back(item("Add comment", at(K::AddNote), f.can_comment, kNoComments, host));
  if (f.has_comments)
    out.push_back(item("Flatten comments", PageMenuAction{K::FlattenComments}, f.editable, kNotEditable, host));
  out.push_back(item("Add bookmark", PageMenuAction{K::AddBookmark}, f.readable, kNotRead, host));
  out.push_back(item("Take a snapshot", PageMenuAction{K::SnapshotTool}, f.can_export, kNoExport, host));
  out.push_back(separator());
  Entry edit = item("Edit this PDF", PageMenuAction{K::EditTextTool}, f.editable, kNotEditable, host);
  edit.strong = true;
  out.push_back(std::move(edit));
  out.push_back(item("Add text", PageMenuAction{K::AddTextTool}, f.editable, kNotEditable, host));
  out.push_back(item("Add image", PageMenuAction{K::AddImage}, f.editable, kNotEditable, host));
  out.push_back(item("Delete page", PageMenuAction{K::DeletePage, target.page}, f.readable, kNotRead, host));
  out.push_back(item("Export this PDF", PageMenuAction{K::Export}, f.can_export, kNoExport, host));
  out.push_back(separator());
  out.push_back(item("Find text or tools", PageMenuAction{K::Find}, true, kAlways, host));
  out.push_back(item("Rotate view clockwise", PageMenuAction{K::RotateViewCw}, true, kAlways, host));
  out.push_back(item("Document properties…", PageMenuAction{K::Properties}, true, kAlways, host));
  return out;
}

std::vector<Entry> image_copy_entries(std::size_t page, std::size_t image, const RequestHost& /*host*/) {
  // Both are always enabled: a build that cannot copy the picture that
  // way says so when the entry is chosen.
  auto entry = [&](std::string_view english, CanvasAction action) {
    Entry e;
    e.text = i18n::t(english);
    e.canvas_action = std::move(action);
    return e;
  };
  return {entry("Copy Image", CanvasAction{CanvasAction::CopyImage{page, image}}),
          entry("Copy Image in Original Format", CanvasAction{CanvasAction::CopyImageAsFile{page, image}}),
          separator()};
}

// The taken flag is both read and set, so of several rectangles tested with the same flag, the
// first that holds the point gets the click. The edges count as inside, so a point on a shared
// edge goes to whichever is tested first.
std::optional<tk::Vec2> right_click_on(std::optional<tk::Vec2> pointer, bool clicked, bool& taken, tk::Rect page) {
  if (!pointer || taken || !clicked) return std::nullopt;
  const tk::Vec2 p = *pointer;
  // Written so that a comparison with a value that is not a number fails.
  if (!(page.min.x <= p.x && p.x <= page.max.x && page.min.y <= p.y && p.y <= page.max.y)) return std::nullopt;
  taken = true;
  return p;
}

void draw_entries(tk::Ui& ui, const std::vector<Entry>& entries, tk::Id popup, MenuOutput& out) {
  auto record = [&](const Entry& e) {
    // An output is written only for the action the entry has, so the other keeps what it held.
    if (e.action) out.page_menu = e.action;
    if (e.canvas_action) out.canvas_action = e.canvas_action;
    ui.ctx().close_popup(popup);
  };
  // Gives the accessibility node what sighted users see: whether the entry is dimmed, why, and its
  // shortcut.
  auto describe = [&](const tk::Response& r, const Entry& e) {
    tk::AccessNode& node = ui.ctx().access().node(r.id);
    node.enabled = e.enabled;
    if (!e.reason.empty()) node.description = e.reason;
    if (e.shortcut) node.shortcut = e.shortcut;
  };
  std::size_t i = 0;
  while (i < entries.size()) {
    // A run of neighbouring icons becomes one row. With picture entries in front, the icons sit at
    // 3 to 7, end stops at 8, and the loop resumes with the separator there.
    if (entries[i].shape == Entry::Shape::Icon) {
      // The icon row: 24-point buttons, 4 points apart.
      std::size_t end = i;
      while (end < entries.size() && entries[end].shape == Entry::Shape::Icon) ++end;
      ui.horizontal([&](tk::Ui& row) {
        row.style_mut().spacing.item_spacing.x = kIconSpacing;
        for (std::size_t k = i; k < end; ++k) {
          const Entry& e = entries[k];
          // Each button gets its own child, so disabling one does not grey the rest of the row;
          // the row must then be advanced by hand past the space used.
          tk::Ui cell = row.child(row.available_rect());
          cell.set_enabled(e.enabled);
          // The hover text names the button, and why it is greyed when it is.
          const std::string hover = e.enabled || e.reason.empty() ? e.text : e.text + "\n" + e.reason;
          const tk::Response r = widgets::icons::button(cell, e.icon, kIconSize, false, hover);
          row.advance_past(r.rect);
          row.ctx().access().node(r.id).label = e.text;
          describe(r, e);
          if (e.enabled && r.clicked) record(e);
        }
      });
      i = end;
      continue;
    }
    const Entry& e = entries[i++];
    if (e.shape == Entry::Shape::Separator) {
      ui.separator();
      continue;
    }
    tk::Ui line = ui.child(ui.available_rect());
    line.set_enabled(e.enabled);
    const std::string text = e.shortcut ? e.text + "    " + *e.shortcut : e.text;
    const tk::Response r = line.selectable(false, text);
    ui.advance_past(r.rect);
    tk::AccessNode& node = ui.ctx().access().node(r.id);
    // The label leaves out the shortcut, which is part of the drawn text and is reported
    // separately by describe.
    node.label = e.text;
    node.role = tk::Role::MenuItem;
    describe(r, e);
    if (e.enabled && r.clicked) record(e);
  }
}

void default_page_context_menu(tk::Ui& ui, const PageMenuFlags& flags, PagePoint target, const RequestHost& host,
                               tk::Id popup, MenuOutput& out) {
  draw_entries(ui, default_entries(flags, target, host), popup, out);
}

void page_context_menu(tk::Ui& ui, ViewRequests& view, const MenuInputs& in, MenuOutput& out) {
  static const RequestHost kNoHost;
  // An absent host is replaced by a default one, so the calls below can take a reference.
  const RequestHost& host = in.host ? *in.host : kNoHost;
  // The form-field, link, image and comment menus belong to tools this
  // build does not have; the page menu stands in for them.
  std::vector<Entry> entries;
  if (view.context_point && in.document) {
    const PagePoint at = *view.context_point;
    // Lives in the context's memory because the entries are rebuilt on each frame the menu is
    // drawn.
    ImageMemo& memo = ui.ctx().memory().get_or_insert<ImageMemo>(tk::Id::from("page-image-memo"));
    if (!(memo.set && memo.page == at.page && memo.x == at.x && memo.y == at.y)) {
      auto found = in.document->page_image_at(at.page, at.x, at.y);
      // A failed lookup is stored as no picture, so it is not retried until the point changes.
      memo = ImageMemo{true, at.page, at.x, at.y, found ? *found : std::nullopt};
    }
    if (memo.image) entries = image_copy_entries(at.page, *memo.image, host);
  }
  FlagInputs flags = in.flags;
  // The view's selection replaces whatever the caller put in this flag, on a copy of its flags.
  flags.has_image_selection = view.image_selection.has_value();
  std::vector<Entry> rest = default_entries(flags_for(flags), menu_target(view, in.current_page), host);
  entries.insert(entries.end(), std::make_move_iterator(rest.begin()), std::make_move_iterator(rest.end()));
  draw_entries(ui, entries, in.popup, out);
}

}  // namespace quarn_desktop::canvas::page_menu
