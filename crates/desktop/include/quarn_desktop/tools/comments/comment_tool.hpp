#pragma once
// The comment tools a Comment tool choice names, as far as the pages need to
// tell them apart: the text-markup tools select text, the others do not.

#include <string_view>

namespace quarn_desktop::tools::comments {

// Whether the comment tool of that name marks up selected text.
constexpr bool marks_text(std::string_view name) {
  return name == "highlight" || name == "underline" || name == "strikeout" || name == "squiggly" ||
         name == "replace";
}

}  // namespace quarn_desktop::tools::comments
