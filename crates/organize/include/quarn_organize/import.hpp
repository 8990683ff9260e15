#pragma once
// Bringing content of one document into another: optional content groups
// registered after a copy, and a page of another document as a form XObject.

#include <cstdint>
#include <expected>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_organize/import_copy.hpp"
#include "quarn_organize/import_walk.hpp"

namespace quarn_organize::import {

// Lists each copied group (source, new) in the target's /OCProperties, on or
// off as the source's default configuration shows it.
std::expected<void, OrganizeError> register_layers(Document& target, const Document& source,
                                                   const std::vector<std::pair<ObjRef, ObjRef>>& layers);

// Adds a form XObject to `target` that draws page `page_index` (zero-based)
// of `source` upright: its box is the page's crop box (else media box, else
// US Letter) and its matrix undoes the page's /Rotate. Answers the form's
// reference and its drawn (width, height) in points. Annotations and fields
// of the page are not part of the form.
std::expected<std::pair<ObjRef, std::pair<double, double>>, OrganizeError> page_as_form(
    Document& target, const Document& source, std::size_t page_index);

}  // namespace quarn_organize::import
