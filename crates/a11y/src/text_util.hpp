#pragma once
// Small text helpers shared by the accessibility modules.

#include <string>
#include <string_view>

namespace quarn_a11y::detail {

// Invalid UTF-8 becomes U+FFFD, so names read from a file are valid text.
std::string utf8_lossy(std::string_view bytes);
// The text without leading and trailing white space (ASCII and the Unicode
// space characters).
std::string_view trim_space(std::string_view text);

}  // namespace quarn_a11y::detail
