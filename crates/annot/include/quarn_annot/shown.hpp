#pragma once
// Annotation appearances drawn for the pages being shown: a command that
// draws one page generates only what that page needs.

#include <optional>
#include <span>

#include "quarn_annot/annot.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_annot::draw {

// As with_missing_appearances_cached for the annotations of the given pages
// only, without reading the others.
std::optional<quarn_cos::document::Document> with_missing_appearances_cached(
    const quarn_cos::document::Document& document, AppearanceCache& cache,
    std::span<const quarn_cos::object::ObjRef> pages);

}  // namespace quarn_annot::draw
