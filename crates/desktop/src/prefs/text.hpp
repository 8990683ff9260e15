#pragma once
// Text helpers the preference readers share.

#include <string>
#include <string_view>

// Names and keywords compare by their ASCII letters (ascii::equal_fold,
// ascii::lower).
#include "quarn_platform/ascii.hpp"

namespace quarn_desktop::prefs::text {

// Without the Unicode white space at either end.
std::string_view trim(std::string_view s);
// The first `max_chars` scalar values of well-formed text.
std::string first_chars(std::string_view s, std::size_t max_chars);

}  // namespace quarn_desktop::prefs::text
