// The page's text lines as the redaction audit reads them, and where a
// line was painted.

#include <algorithm>
#include <functional>
#include <optional>

#include "line_builder.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::lines {

std::expected<std::vector<TextLine>, EditError> glyph_text_lines(const quarn_cos::document::Document& document,
                                                                 const quarn_model::Page& page) {
  return text_lines_in(document, page, false, {.glyph_boxes = true, .forms = true});
}

}  // namespace quarn_edit::text::lines

namespace quarn_edit::text {

std::pair<std::size_t, std::size_t> TextLine::first_paint_pos() const {
  return {unit, ops.empty() ? 0 : *std::min_element(ops.begin(), ops.end())};
}

}  // namespace quarn_edit::text
