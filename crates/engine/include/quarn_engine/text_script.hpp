#pragma once
// Superscript and subscript in edited page text: the selected characters
// are swapped for their Unicode superscript or subscript forms (x² for x2,
// H₂O for H2O), and back. Nothing is raised, lowered or resized, so the
// result is plain text that any font with those glyphs can show. Both
// functions are pure: the text panel and the automation server call them
// on the paragraph being edited.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

namespace quarn_engine::text_script {

// A byte range [start, end) of UTF-8 text.
struct Selection {
  std::size_t start = 0;
  std::size_t end = 0;
};

struct Toggled {
  std::string text;
  // The converted characters, which may be longer in bytes than before.
  std::size_t start = 0;
  std::size_t end = 0;
};

// Whether the selection (the whole text when none) is already in the
// kind's form: it holds a script character of the kind and no character
// that has one. `subscript` false means superscript.
bool is_in(std::string_view text, std::optional<Selection> selection, bool subscript);

// Turns the selection into the kind's script form, or back to plain when
// it is already in that form. None when the selection is empty or no
// character in it would change.
std::optional<Toggled> toggle(std::string_view text, std::optional<Selection> selection, bool subscript);

}  // namespace quarn_engine::text_script
