#pragma once
// Questions asked before a comment is changed.

#include <cstddef>
#include <expected>

#include "quarn_annot/annot.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_annot::modify {

// Succeeds when the annotation at `annotation` in the page's /Annots may be
// deleted: it exists, it is not locked, and no annotation deleted with it
// (its pop-up and its whole reply thread) is locked.
std::expected<void, AnnotError> deletable(const quarn_cos::document::Document& document, std::size_t page,
                                          std::size_t annotation);

}  // namespace quarn_annot::modify
