#pragma once
// Cutting a text into the pieces between separators, as views into it: the
// one splitter behind SOM paths, host names and multi-line values.

#include <string_view>
#include <vector>

namespace quarn_platform::split {

// Every piece between `sep`s, empty ones included: "a..b" gives "a", "",
// "b"; "" gives one empty piece.
inline std::vector<std::string_view> pieces(std::string_view text, char sep) {
  std::vector<std::string_view> out;
  std::size_t start = 0;
  for (;;) {
    const std::size_t at = text.find(sep, start);
    if (at == std::string_view::npos) {
      out.push_back(text.substr(start));
      return out;
    }
    out.push_back(text.substr(start, at - start));
    start = at + 1;
  }
}

// The lines of a text, empty ones included; a carriage return before a
// line feed belongs to the break.
inline std::vector<std::string_view> lines(std::string_view text) {
  std::vector<std::string_view> out = pieces(text, '\n');
  for (std::size_t i = 0; i + 1 < out.size(); ++i)
    if (out[i].ends_with('\r')) out[i].remove_suffix(1);
  return out;
}

// `list` without its empty pieces.
inline std::vector<std::string_view> non_empty(std::vector<std::string_view> list) {
  std::erase_if(list, [](std::string_view s) { return s.empty(); });
  return list;
}

}  // namespace quarn_platform::split
