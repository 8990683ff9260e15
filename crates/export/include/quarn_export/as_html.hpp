#pragma once
// Text escaping shared by every document writer.

#include <string>
#include <string_view>

namespace quarn_export::as_html {

// Text made safe for XML 1.0 and HTML element content and double-quoted
// attributes: & < > " become entities; control characters other than tab,
// line feed and carriage return, U+007F, U+FFFE and U+FFFF are dropped.
std::string esc(std::string_view text);

}  // namespace quarn_export::as_html
