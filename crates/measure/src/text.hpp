#pragma once
// Small text checks of the measurement component: Unicode scalar values of
// UTF-8 text and the Unicode white-space set.

#include <optional>
#include <string_view>
#include <vector>

namespace quarn_measure::detail {

// The scalar values of well-formed UTF-8; none for anything else.
std::optional<std::vector<char32_t>> scalars(std::string_view utf8);
bool is_white_space(char32_t c);
// C0 controls and DEL through the C1 controls.
inline bool is_control(char32_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F);
}

}  // namespace quarn_measure::detail
