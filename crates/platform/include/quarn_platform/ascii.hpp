#pragma once
// Comparisons of names that ignore the case of ASCII letters only, as
// reserved file names, action names and protocol words are compared:
// every other byte must match exactly. The full Unicode mapping, for text a
// person wrote, is utf8::lower (case_map.hpp).

#include <cstddef>
#include <string>
#include <string_view>

namespace quarn_platform::ascii {

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

// The text with A-Z made a-z and every other byte left as it is, as option
// names, file extensions and keywords are matched.
inline std::string lower(std::string_view text) {
  std::string out(text);
  for (char& c : out) c = fold(c);
  return out;
}

}  // namespace quarn_platform::ascii
