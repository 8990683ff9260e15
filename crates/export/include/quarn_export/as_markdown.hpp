#pragma once
// The Markdown writer: paragraphs, "#" and "##" headings, emphasis, pipe
// tables and a thematic break between pages; pictures are left out. Every
// character that could start Markdown syntax is escaped, so the text reads
// back as the structure written.

#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_export/layout.hpp"

namespace quarn_export::as_markdown {

// Text with Markdown's syntax characters escaped; tabs and line breaks as
// spaces, other control characters dropped.
std::string md_text(std::string_view text);

// Whether an asterisk delimiter may stand between `inner` (just inside it)
// and `outer` (just outside).
bool marks(std::optional<char32_t> inner, std::optional<char32_t> outer);

// `text` wrapped in emphasis: asterisks where both ends allow them, HTML
// tags otherwise.
std::string emphasis(std::string_view text, bool bold, bool italic, bool may_open, bool may_close);

std::string markdown(std::span<const layout::Page> pages);

}  // namespace quarn_export::as_markdown
