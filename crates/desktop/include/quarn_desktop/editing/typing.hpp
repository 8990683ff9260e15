#pragma once
// Whether closing a view now would lose anything: the document's own
// changes, an edit still waiting to be applied, and the text typed into
// the in-place editors.

#include <optional>
#include <string>

namespace quarn_desktop::editing {

// The added-text box: a new text box or an existing added item being
// edited, with its text. Only a new box's text counts as unsaved work.
struct AddedTextFacts {
  bool new_box = true;
  std::string text;
  bool undrawable = false;  // it holds a character the PDF text fonts can't draw
};

// The paragraph line editor: whether its text differs from the text it
// opened with. Its style, alignment and layout don't count here.
struct LineEditorFacts {
  bool text_changed = false;
};

struct UnsavedFacts {
  bool modified = false;             // the document changed since it was saved
  bool queued_edit = false;          // an edit waits to be applied
  bool form_typing = false;          // a form field shows text other than its value
  std::optional<std::string> fill_sign_text;  // the Fill & Sign typing box
  std::optional<AddedTextFacts> added_text;
  std::optional<LineEditorFacts> line_editor;
};

// True when any of the facts would be lost by closing.
bool unsaved_work(const UnsavedFacts& facts);

// Whether the text holds nothing but white space.
bool blank(std::string_view text);

}  // namespace quarn_desktop::editing
