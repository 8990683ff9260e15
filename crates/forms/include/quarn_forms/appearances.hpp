#pragma once
// Field appearances drawn for display. The appearance generator is not part
// of this build: documents are shown with the appearances they carry.

#include <optional>

#include "quarn_cos/document.hpp"

namespace quarn_forms::appearances {

class FieldAppearanceCache {
 public:
  void clear() {}
};

// True when the form's /NeedAppearances is true.
bool need_appearances(const quarn_cos::document::Document& document);

// A copy with missing or stale field appearances drawn, or none when nothing
// was drawn.
std::optional<quarn_cos::document::Document> with_field_appearances_cached(
    const quarn_cos::document::Document& document, FieldAppearanceCache& cache);

}  // namespace quarn_forms::appearances
