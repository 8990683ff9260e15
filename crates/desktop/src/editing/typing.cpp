// The unsaved-work test of a view's document and editors.

#include "quarn_desktop/editing/typing.hpp"

#include <algorithm>

namespace quarn_desktop::editing {

// Empty text is blank too, as all_of holds when there are no characters.
bool blank(std::string_view text) {
  return std::ranges::all_of(text, [](char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; });
}

bool unsaved_work(const UnsavedFacts& f) {
  if (f.modified || f.queued_edit) return true;
  // Added text that cannot be drawn counts even when blank or in an existing box; otherwise only a
  // new box with more than white space in it counts.
  if (f.added_text && f.added_text->undrawable) return true;
  if (f.form_typing) return true;
  if (f.fill_sign_text && !blank(*f.fill_sign_text)) return true;
  if (f.added_text && f.added_text->new_box && !blank(f.added_text->text)) return true;
  if (f.line_editor && f.line_editor->text_changed) return true;
  return false;
}

}  // namespace quarn_desktop::editing
