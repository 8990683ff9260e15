#pragma once
// Questions about a font that decide whether its text can be written back.

#include <expected>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_edit/error.hpp"

namespace quarn_edit::text::rewrite {

// Whether a composite font writes vertically (its encoding, a predefined
// name or an embedded CMap followed through UseCMap, has writing mode 1), or
// why its encoding cannot be used.
std::expected<bool, EditError> vertical_encoding(const quarn_cos::document::Document& document,
                                                 const quarn_cos::object::Dict& font);

}  // namespace quarn_edit::text::rewrite
