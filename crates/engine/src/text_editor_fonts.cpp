#include "quarn_engine/text_editor_fonts.hpp"

#include <utility>

namespace quarn_engine::document {

Answer<std::vector<quarn_edit::text::editor::TextEditorFont>> text_editor_fonts(const Document& document,
                                                                                 std::size_t page) {
  if (!document.editor) return std::unexpected(document.no_editor());
  auto fonts = quarn_edit::text::editor::text_editor_fonts(document.editor->doc, page);
  if (!fonts) return std::unexpected(error::EditError::edit(std::move(fonts.error())));
  return std::move(*fonts);
}

}  // namespace quarn_engine::document
