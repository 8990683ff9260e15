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
// drawn for the first, as there. With `fields_of`, the fields are read
// from that document instead: the one `document` is a display copy of,
// whose opening's page list spares the walk a copy would need.
std::optional<quarn_cos::document::Document> with_field_appearances_cached(
    const quarn_cos::document::Document& document, FieldAppearanceCache& cache,
    const std::unordered_set<quarn_cos::object::ObjRef>& widgets,
    const quarn_cos::document::Document* fields_of = nullptr);

}  // namespace quarn_forms::appearances
