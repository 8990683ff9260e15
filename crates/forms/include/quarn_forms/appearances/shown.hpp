#pragma once
// Field appearances drawn for the pages being shown: a command that draws
// one page of a large form generates only what that page needs.

#include <optional>
#include <unordered_set>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/appearances.hpp"

namespace quarn_forms::appearances {

// As with_field_appearances_cached for the listed widgets only (those in
// the /Annots of the pages shown); a widget listed under two fields is
// drawn for the first, as there.
std::optional<quarn_cos::document::Document> with_field_appearances_cached(
    const quarn_cos::document::Document& document, FieldAppearanceCache& cache,
    const std::unordered_set<quarn_cos::object::ObjRef>& widgets);

}  // namespace quarn_forms::appearances
