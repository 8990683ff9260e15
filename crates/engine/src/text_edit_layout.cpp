#include "quarn_engine/text_edit_layout.hpp"
#include "document_access.hpp"

#include <utility>

namespace quarn_engine::document {

Answer<quarn_edit::text::session::ParagraphLayout> text_edit_layout(const Document& document, std::size_t page,
                                                                    std::size_t paragraph,
                                                                    std::optional<std::string_view> text,
                                                                    const quarn_edit::text::blocks::BlockStyle& style) {
  if (!DocumentAccess::editor(document)) return std::unexpected(document.no_editor());
  auto laid = quarn_edit::text::editor::text_edit_layout(DocumentAccess::editor(document)->doc, page,
                                                         paragraph, text, style);
  if (!laid) return std::unexpected(error::EditError::edit(std::move(laid.error())));
  return std::move(*laid);
}

}  // namespace quarn_engine::document
