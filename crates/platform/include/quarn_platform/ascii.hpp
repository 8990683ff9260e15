#pragma once
// Comparisons of names that ignore the case of ASCII letters only, as
// reserved file names, action names and protocol words are compared:
// every other byte must match exactly.

#include <cstddef>
#include <string_view>

namespace quarn_platform::ascii {

constexpr char fold(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

constexpr bool equal_fold(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (fold(a[i]) != fold(b[i])) return false;
  return true;
}

}  // namespace quarn_platform::ascii
