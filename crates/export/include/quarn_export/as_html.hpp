#pragma once
// The HTML writer (one self-contained page: headings, paragraphs, tables,
// pictures as data URIs, a rule between pages), rich with a small style
// sheet and text colours or simple without either; and the text escaping
// every document writer shares.

#include <span>
#include <string>
#include <string_view>

#include "quarn_export/layout.hpp"

namespace quarn_export::as_html {

// Text made safe for XML 1.0 and HTML element content and double-quoted
// attributes: & < > " become entities; control characters other than tab,
// line feed and carriage return, U+007F, U+FFFE and U+FFFF are dropped;
// bytes that are no UTF-8 become U+FFFD.
std::string esc(std::string_view text);

// mode 0 is rich, anything else simple.
std::string html_with_mode(std::span<const layout::Page> pages, std::string_view title, int mode);
// The same, reading the pages one at a time.
std::string html_with_mode(layout::PageSource& pages, std::string_view title, int mode);
std::string html(std::span<const layout::Page> pages, std::string_view title);
std::string html_simple(std::span<const layout::Page> pages, std::string_view title);

}  // namespace quarn_export::as_html
