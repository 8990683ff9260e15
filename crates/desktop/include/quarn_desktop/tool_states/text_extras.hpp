#pragma once
// The line format of a paragraph of page text, beside its text settings:
// what the paragraph editor formats and the text-format panel edits.

namespace quarn_desktop::tool_states::edit_text {

struct Extras {
  double line_spacing = 0;  // 0: automatic; otherwise a multiple of the line height
  double char_spacing = 0;  // points
  double scale = 100;       // horizontal scale, percent
  bool underline = false;
  // A value that is not a number never equals anything.
  bool operator==(const Extras&) const = default;
};

}  // namespace quarn_desktop::tool_states::edit_text
