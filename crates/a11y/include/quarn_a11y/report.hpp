#pragma once
// The accessibility report as one self-contained HTML document in the
// user's language. Touches no file: the caller writes the text.

#include <string>
#include <string_view>

#include "quarn_a11y/rules.hpp"

namespace quarn_a11y::report {

// Replaces &, <, > and the double quote, in that order.
std::string esc(std::string_view text);

// `translate` maps an English source text to the user's language.
std::string report_html(const Report& report, std::string_view file_name, std::string_view date,
                        std::string_view language, const Translate& translate);

}  // namespace quarn_a11y::report
