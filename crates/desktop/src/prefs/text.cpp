/*
 * Trims and shortens text for the preference readers, advancing by whole decoded characters so
 * that a cut never splits a multi-byte character of well-formed UTF-8.
 */
#include "text.hpp"

#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_desktop::prefs::text {

std::string_view trim(std::string_view s) { return quarn_platform::utf8::trim_white_space(s); }

std::string first_chars(std::string_view s, std::size_t max_chars) {
  std::size_t pos = 0;
  for (std::size_t n = 0; n < max_chars && pos < s.size(); ++n) pos += quarn_platform::utf8::decode(s, pos).len;
  return std::string(s.substr(0, pos));
}

}  // namespace quarn_desktop::prefs::text
