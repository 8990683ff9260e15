#pragma once
// What the engine asks of annotations: page references in page order,
// Fill & Sign marks, links and the appearances drawn for display. The
// appearance generator is not part of this build: annotations are shown
// with the appearances they carry.

#include <optional>

#include "quarn_annot/error.hpp"
#include "quarn_annot/links.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/document.hpp"

namespace quarn_annot {

namespace draw {
class AppearanceCache {
 public:
  void clear() {}
};
// A copy with the missing annotation appearances drawn, or none when none
// was missing.
std::optional<quarn_cos::document::Document> with_missing_appearances_cached(
    const quarn_cos::document::Document& document, AppearanceCache& cache);
}  // namespace draw

}  // namespace quarn_annot
