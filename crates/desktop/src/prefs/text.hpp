#pragma once
// Text helpers the preference readers share.

#include <string>
#include <string_view>

namespace quarn_desktop::prefs::text {

bool iequals_ascii(std::string_view a, std::string_view b);
std::string ascii_lower(std::string_view s);
// Without the Unicode white space at either end.
std::string_view trim(std::string_view s);
// The first `max_chars` scalar values of well-formed text.
std::string first_chars(std::string_view s, std::size_t max_chars);

}  // namespace quarn_desktop::prefs::text
