#pragma once
// Structure tags for form widgets: each widget on the pages that the
// structure tree does not reach yet gets a Form element of its own and a
// parent-tree entry, and the document is marked as tagged.

#include <cstddef>
#include <expected>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_a11y::autotag_fields {

// The number of widgets tagged, or the sentence saying why none could be.
// The document may be partly changed on failure; the caller discards it.
std::expected<std::size_t, std::string> tag_form_fields(quarn_cos::document::Document& doc);

// The parent tree's /Nums entries.
std::expected<std::vector<quarn_cos::object::Object>, std::string> nums(const quarn_cos::document::Document& doc,
                                                                         quarn_cos::object::ObjRef tree);

}  // namespace quarn_a11y::autotag_fields
