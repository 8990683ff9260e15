#pragma once
// The RTF writer: paragraphs with inline character formatting, tables as
// RTF rows, pictures as hexadecimal picture objects and a page break
// between pages; one font, no styles, no page geometry.

#include <span>
#include <string>
#include <string_view>

#include "quarn_export/layout.hpp"

namespace quarn_export::as_rtf {

// Text escaped for RTF: \ { } escaped, non-ASCII as \uN? UTF-16 units,
// control characters other than tab and line breaks dropped.
std::string rtf_text(std::string_view text);

std::string rtf(std::span<const layout::Page> pages);

}  // namespace quarn_export::as_rtf
