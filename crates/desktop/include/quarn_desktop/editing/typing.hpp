#pragma once
// Whether closing a view now would lose anything: the document's own
// changes, an edit still waiting to be applied, and every in-place editor
// whose text or settings would become an edit when committed.

#include <optional>
#include <string>

namespace quarn_desktop::editing {

// The added-text box: a new text box, or an existing added item being
// edited; `changed` says whether its text or settings differ from the
// item's, so that committing it would give an edit.
struct AddedTextFacts {
  bool new_box = true;
  std::string text;
  bool changed = false;
  bool undrawable = false;  // it holds a character the PDF text fonts can't draw
};

// The paragraph line editor: whether its text differs from the text it
// opened with, and whether its style, alignment or layout do.
struct LineEditorFacts {
  bool text_changed = false;
  bool style_changed = false;
};

struct UnsavedFacts {
  bool modified = false;             // the document changed since it was saved
  bool queued_edit = false;          // an edit waits to be applied
  bool form_typing = false;          // a form field shows text other than its value
  std::optional<std::string> fill_sign_text;  // the Fill & Sign typing box
  std::optional<AddedTextFacts> added_text;
  std::optional<LineEditorFacts> line_editor;
};

// True when any of the facts would be lost by closing: an editor counts
// whenever committing it would give an edit, whatever part of it changed.
bool unsaved_work(const UnsavedFacts& facts);

// Whether the text holds nothing but white space.
bool blank(std::string_view text);

}  // namespace quarn_desktop::editing
