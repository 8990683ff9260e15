#pragma once
// Laying out a paragraph draft of an open document exactly as the edit
// would, without changing the document: the editor's live preview and the
// automation tool that measures drafts.

#include <cstddef>
#include <optional>
#include <string_view>

#include "quarn_edit/text/blocks.hpp"
#include "quarn_edit/text/session.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_engine::document {

// Paragraph `paragraph` of the page (as text_blocks lists them) with `text`
// (absent: its own) and `style`, laid out on a throw-away copy.
Answer<quarn_edit::text::session::ParagraphLayout> text_edit_layout(const Document& document, std::size_t page,
                                                                    std::size_t paragraph,
                                                                    std::optional<std::string_view> text,
                                                                    const quarn_edit::text::blocks::BlockStyle& style);

}  // namespace quarn_engine::document
