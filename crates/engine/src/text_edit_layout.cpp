#include "quarn_engine/text_edit_layout.hpp"
#include "document_access.hpp"

#include <string>
#include <utility>

namespace quarn_engine::document {

Answer<quarn_edit::text::session::ParagraphLayout> text_edit_layout(const Document& document, std::size_t page,
                                                                    std::size_t paragraph,
                                                                    std::optional<std::string_view> text,
                                                                    const quarn_edit::text::blocks::BlockStyle& style) {
  // Laying out only reads the document: one without a readable object layer
  // has nothing to lay out, whatever made it read-only.
  if (!DocumentAccess::editor(document)) return std::unexpected(error::EditError::failed(std::string(kCantRead)));
  auto laid = quarn_edit::text::editor::text_edit_layout(DocumentAccess::editor(document)->doc, page,
                                                         paragraph, text, style);
  if (!laid) return std::unexpected(error::EditError::edit(std::move(laid.error())));
  return std::move(*laid);
}

}  // namespace quarn_engine::document
