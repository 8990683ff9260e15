#pragma once
// The accessibility report as one self-contained HTML document in the
// user's language. Touches no file: the caller writes the text.

#include <string>
#include <string_view>

#include "quarn_a11y/rules.hpp"

namespace quarn_a11y::report {

// Replaces &, <, > and the double quote; tab, line feed and carriage return
// stay as they are. The other control characters, U+FFFE, U+FFFF and bytes
// that are no UTF-8 are left out, so that the page stays valid.
std::string esc(std::string_view text);

// `translate` maps an English source text to the user's language.
std::string report_html(const Report& report, std::string_view file_name, std::string_view date,
                        std::string_view language, const Translate& translate);

}  // namespace quarn_a11y::report
