#pragma once
// The comment selection and the comments panel's state of one document
// view: created with the view, dropped with it, never saved.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/tool_states/comments/gesture.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_desktop::tool_states::comments::state {

// (page index, annotation index in that page's list), both from 0: names a
// comment or a reply.
using CommentKey = std::pair<std::size_t, std::size_t>;

enum class CommentSort : std::uint8_t { Page = 0, Author = 1, Date = 2, Type = 3, Colour = 4 };

struct CommentAttachmentRequest {
  CommentKey key;
  std::uint8_t kind = 0;  // 0 open, 1 save
};

struct CommentView {
  std::optional<CommentKey> selected;  // the primary selection
  std::vector<CommentKey> also_selected;
  // The comment or reply open in the in-place editor, with its text.
  std::optional<std::pair<CommentKey, std::string>> editing;
  std::uint8_t editor_focus = 2;  // 0 take focus, 1 give it up, 2 leave it
  std::string new_reply;
  std::string new_comment;
  std::optional<std::string> search;
  bool focus_search = false;
  // Values switched off in the filter; compared byte for byte.
  std::vector<std::string> hidden_kinds;
  std::vector<std::string> hidden_authors;  // "" stands for no author
  std::vector<std::string> hidden_statuses;
  std::vector<std::string> hidden_colours;  // "RRGGBB", "" for no colour
  std::vector<std::string> hidden_checkmarks;
  std::vector<std::size_t> collapsed_pages;
  CommentSort sort = CommentSort::Page;
  bool scroll_to_selected = false;  // one-shot: bring the selected card into view
  std::optional<CommentKey> props_request;
  std::optional<CommentKey> default_request;
  bool copy_request = false;
  std::optional<CommentAttachmentRequest> attachment_request;

  // ---- the comment tools ----
  std::optional<Gesture> gesture;
  // The comment the last primary press on a page landed on (by its body or
  // a handle), which a drag may take: the stamp drag's layers are made for it.
  std::optional<CommentKey> pressed;
  std::optional<Composer> composer;
  // Where the attachment tool was clicked, until the file is asked for.
  std::optional<std::pair<std::size_t, UserPoint>> attach_at;
  // Set by the context menu's "Complete": finishes the polygon being drawn.
  bool finish_request = false;
  // Set by the context menu's "Paste comments": where the copies go.
  std::optional<std::pair<std::size_t, UserPoint>> paste_request;
  // A message the comment tools leave for the frame to show (English).
  std::optional<std::string> notice;
  // At most 16, none older than 20 seconds at the last settle.
  std::vector<RecentDrawing> recent;

  // The primary first, then the others in the order they were added.
  std::vector<CommentKey> selection() const;
  // Remembers a finished ink, line, arrow, rectangle or oval drawing.
  void settle(double now, std::size_t page, CommentTool tool, std::span<const UserPoint> points);
  // A fresh rendering of the page arrived: its committed drawings go.
  void page_rendered(std::size_t page);

  // `key` becomes the primary and the selection still names each comment
  // once: one of the extras trades places with the primary, which joins the
  // extras; any other comment takes the primary's place, the extras stay.
  void make_primary(CommentKey key);
  // Ctrl-click: the primary gives way to the last of also_selected, an
  // extra one leaves, anything else becomes primary (the old primary joins
  // the extras).
  void toggle(CommentKey key);
  // Shift-click: every key of `order` from the primary to `key`, both
  // included, joins the selection; without a primary, or when either end is
  // missing from `order`, it toggles `key` instead.
  void select_range(std::span<const CommentKey> order, CommentKey key);
  bool is_selected(CommentKey key) const;
  bool any_filter() const;
};

// After annotations `removed` (indices, any order) left page `page`'s list,
// every key that named one of them is dropped and the keys behind them on
// that page move up, so no key names another comment than before.
void after_delete(CommentView& view, std::size_t page, std::span<const std::size_t> removed);

using Record = quarn_render::inspect::model::Annotation;

// The records of one page (replies and pop-ups too), by annotation index.
std::vector<const Record*> on_page(std::span<const Record> records, std::size_t page);

// Where `selected` is after the comment at `deleted` was deleted, judged
// from the records before and after: on its page, the old list less the
// deleted comment and its replies must line up with the new one and the
// selected record must look the same (subtype, name, author, contents,
// rectangle) at its new place. None when it went or can't be told apart.
std::optional<CommentKey> after_delete(std::span<const Record> old_records, std::span<const Record> new_records,
                                       CommentKey deleted, CommentKey selected);

// Every key the view holds, after deleting the comment at `deleted`; keys
// that can't be found again are dropped.
void after_delete(CommentView& view, std::span<const Record> old_records, std::span<const Record> new_records,
                  CommentKey deleted);

}  // namespace quarn_desktop::tool_states::comments::state
