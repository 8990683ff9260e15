/*
 * Forwards a font query for one page to the edit library and wraps the library's error as this
 * layer's EditError. A document without an editor is refused first, with the document's own
 * no_editor error.
 */
#include "quarn_engine/text_editor_fonts.hpp"
#include "document_access.hpp"

#include <utility>

namespace quarn_engine::document {

Answer<std::vector<quarn_edit::text::editor::TextEditorFont>> text_editor_fonts(const Document& document,
                                                                                 std::size_t page) {
  if (!DocumentAccess::editor(document)) return std::unexpected(document.no_editor());
  auto fonts = quarn_edit::text::editor::text_editor_fonts(DocumentAccess::editor(document)->doc, page);
  if (!fonts) return std::unexpected(error::EditError::edit(std::move(fonts.error())));
  return std::move(*fonts);
}

}  // namespace quarn_engine::document
