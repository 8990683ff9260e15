#pragma once
// The comment properties dialog: the look and the general data of one
// comment, and of the other selected comments with it, on three tabs. The
// dialog only edits a draft; OK turns the differences between the working
// copy and the copy read at opening into edits, one undo step for them all.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_annot/info.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::dialogs::comment_props {

// A comment's page (0-based) and its place in that page's annotation list.
using Address = std::pair<std::size_t, std::size_t>;

struct PropsDraft {
  quarn_annot::info::Props initial;  // as read when the dialog opened
  quarn_annot::info::Props props;    // the working copy every control edits
  // The other selected comments, in selection order, that the same changes go to.
  std::vector<std::pair<Address, quarn_annot::info::Props>> others;
  Address address;
  bool make_default = false;
  std::uint8_t tab = 0;  // 0 Appearance, 1 General, 2 Review History
  // The document it was read from and its revision then: OK on a document
  // that changed meanwhile changes nothing.
  std::uint64_t document = 0;
  std::uint64_t revision = 0;
};

// One state a reply set on the comment.
struct ReviewEntry {
  std::string state;
  std::string author;
  std::string modified;
};

// What the body shows beside the draft, read from the document each frame.
struct Shown {
  std::string kind;  // the comment's kind, as the comments panel names it (English)
  std::vector<ReviewEntry> history;
  bool can_default = false;  // a comment tool or Fill & Sign text can take this look
};

struct Pressed {
  bool ok = false;
  bool cancel = false;
};

// The translated name of a line-ending style byte; "None" for an unknown one.
std::string ending_label(std::uint8_t style);

// Whether the text's opacity stands apart from the overall opacity: with a
// fill opacity and a fill, or with a font size and a visible border.
bool text_opacity_apart(const quarn_annot::info::Props& props);

// Sets the working copy's width; a text box left without a border line
// keeps no oval or circle outline either.
void set_width(quarn_annot::info::Props& props, double width);

// The edits OK makes: for the comment and each other one, an unlock first
// when the lock is lifted, then the changed look and information (on the
// comment itself, and on every other one that is unlocked by then; the look
// only where it can change), the lock last when it is set. Empty when
// nothing changed.
std::vector<quarn_engine::edit::Edit> edits(const PropsDraft& draft);

// Draws the dialog's content on the draft.
Pressed body(weft_ui::tk::Ui& ui, PropsDraft& draft, const Shown& shown);

}  // namespace quarn_desktop::dialogs::comment_props
