#pragma once
// Moving paragraphs of a page's existing text without rewriting them: every
// text-showing operator of a moved paragraph stays as it is and is wrapped in
// a text rise (the vertical part of the move) and a "TJ" shift (the
// horizontal part), each undone right after it, so the text, its fonts and
// encoding and every operator around it are left untouched.

#include <cstddef>
#include <expected>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::text::rewrite {

// Moves the paragraphs at `paragraphs` (indices into the page's paragraphs as
// the editing grouping forms them, the list blocks::text_blocks gives) by
// (dx, dy) in the page's user space. An empty list returns at once without
// reading the page. All or nothing: on an error the document is unchanged.
// Callers refuse moves that are zero or not finite before calling.
std::expected<void, EditError> translate_blocks(quarn_cos::document::Document& document, std::size_t page,
                                                const std::vector<std::size_t>& paragraphs, double dx,
                                                double dy);

}  // namespace quarn_edit::text::rewrite
