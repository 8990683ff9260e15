#include "quarn_annot/annot.hpp"

namespace quarn_annot::draw {

std::optional<quarn_cos::document::Document> with_missing_appearances_cached(const quarn_cos::document::Document&,
                                                                             AppearanceCache&) {
  return std::nullopt;
}

}  // namespace quarn_annot::draw
