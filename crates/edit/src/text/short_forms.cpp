// The page's text lines as the redaction audit reads them.

#include "quarn_edit/text/lines.hpp"

namespace quarn_edit::text::lines {

std::expected<std::vector<TextLine>, EditError> glyph_text_lines(const quarn_cos::document::Document& document,
                                                                 const quarn_model::Page& page) {
  return text_lines_in(document, page, false, true);
}

}  // namespace quarn_edit::text::lines
