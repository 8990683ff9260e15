#pragma once
// The fonts the paragraph editor offers on a page of an open document.
// Kept out of document.hpp so that the font types are included only where
// they are used.

#include <cstddef>
#include <vector>

#include "quarn_edit/text/editor.hpp"
#include "quarn_engine/document.hpp"

namespace quarn_engine::document {

// The page's embedded faces, then the built-in faces that stand in for
// them, in the editor's order. Reads the current state and changes nothing;
// a read-only document without an editor answers its reason.
Answer<std::vector<quarn_edit::text::editor::TextEditorFont>> text_editor_fonts(const Document& document,
                                                                                 std::size_t page);

}  // namespace quarn_engine::document
