#pragma once
// What the comments panel's source files share.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_desktop/panels/comments_panel.hpp"
#include "quarn_desktop/panels/inspector.hpp"
#include "quarn_engine/edit.hpp"

namespace quarn_desktop::panels::comments_panel {

// What the panel lends one card for the frame.
struct CardArgs {
  const theme::Tokens& tokens;
  const Thread& thread;
  const quarn_render::inspect::DocInfo& info;
  const quarn_engine::document::Document& document;  // asked whether a comment may go
  CommentView& view;
  std::string_view author;  // of replies, statuses and checkmarks
  bool editable = false;
  std::span<const CommentKey> order;  // every card's key in list order, for Shift ranges
  std::uint16_t rotation = 0;         // of the comment's page
  InspectorRequests& out;             // a card's edit replaces the pending one
};

void card(tk::Ui& ui, CardArgs& args);

// ---- replies and editing in place (replies.cpp) ----

// Opens `record`'s text in the in-place editor, replacing any text open
// there (unsaved typing of that one is dropped); the editor takes the focus
// when it next shows.
void open_editor(CommentView& view, const Annotation& record);
// The in-place editor of `record` while `view.editing` names it: Ctrl+Enter
// or "Save" gives "Edit comment" with the text as typed (also when empty),
// "Cancel" or an Escape anywhere in the frame closes it without an edit.
// `base` makes the field's identity, which must stay the same from frame
// to frame for it to keep the focus.
std::optional<quarn_engine::edit::Edit> inline_editor(tk::Ui& ui, tk::Id base, const theme::Tokens& tokens,
                                                      CommentView& view, const Annotation& record, int rows);
// One text reply of a card; gives its avatar's rectangle for the thread line.
tk::Rect reply_row(tk::Ui& ui, tk::Id base, CardArgs& args, const Annotation& reply, bool selected);
// The new-reply field and "Post" of the primary card: Enter or "Post"
// gives "Reply" with the text trimmed, unless it is blank.
void reply_field(tk::Ui& ui, tk::Id base, CardArgs& args);

// ---- shared by the panel's parts ----

tk::Id card_id(tk::Id base, CommentKey key, std::string_view what);
// Author, then the date in the room left, centred on `y`.
void author_and_date(tk::Ui& ui, float x, float y, float right, std::string_view author, float author_size,
                     const std::optional<std::string>& date, const theme::Tokens& t);
// A named font family at a size, the proportional one when it is missing.
tk::FontId theme_font(const tk::Context& ctx, std::string_view family, float size);
// A popup menu entry; true when it was chosen.
bool menu_entry(tk::Ui& menu, std::string_view text, bool enabled);

}  // namespace quarn_desktop::panels::comments_panel
