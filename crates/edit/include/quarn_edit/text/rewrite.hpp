#pragma once
// Questions about a font that decide whether its text can be written back.

#include <expected>
#include <set>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"
#include "quarn_edit/text/text_line.hpp"

namespace quarn_edit::text::rewrite {

// Whether a composite font writes vertically (its encoding, a predefined
// name or an embedded CMap followed through UseCMap, has writing mode 1), or
// why its encoding cannot be used.
std::expected<bool, EditError> vertical_encoding(const quarn_cos::document::Document& document,
                                                 const quarn_cos::object::Dict& font);

// The operators of every page line that repeats one of the paragraph's
// lines at the same place (an invisible copy over visible text, text drawn
// twice for a bold or shadow effect), so that they go with the paragraph.
std::set<std::size_t> coincident_ops(const std::vector<TextLine>& page_lines,
                                     const std::vector<const TextLine*>& paragraph);

}  // namespace quarn_edit::text::rewrite
