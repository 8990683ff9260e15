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
// The words of a text (split at any white space) joined with single spaces.
std::string single_spaced(std::string_view text);
// The first `count` characters (code points) of valid UTF-8 text.
std::string first_chars(std::string_view text, std::size_t count);

}  // namespace quarn_a11y::detail
