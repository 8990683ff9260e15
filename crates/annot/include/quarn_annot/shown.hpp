#pragma once
// Annotation appearances drawn for the pages being shown: a command that
// draws one page generates only what that page needs.

#include <optional>
#include <span>
#include <vector>

#include "quarn_annot/annot.hpp"
#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_annot::draw {

// As with_missing_appearances_cached for the annotations of the given pages
// only, without reading the others.
std::optional<quarn_cos::document::Document> with_missing_appearances_cached(
    const quarn_cos::document::Document& document, AppearanceCache& cache,
    std::span<const quarn_cos::object::ObjRef> pages);

// The pages whose annotations the whole-document pass reads: every page in
// page-tree order, less those the opening found without /Annots of their
// own; none without a page tree. A copy made from the document (its
// appearances drawn in) has the same pages, so a pass over the copy can be
// given these instead of walking the copy's tree.
std::optional<std::vector<quarn_cos::object::ObjRef>> annotated_pages(
    const quarn_cos::document::Document& document);

}  // namespace quarn_annot::draw
