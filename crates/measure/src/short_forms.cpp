// The scale at a point with the default of one PDF point to 1/72 inch, for
// the callers that have no preferred unit of their own.

#include "quarn_measure/scale.hpp"

namespace quarn_measure {

std::expected<Scale, MeasureError> scale_at(const quarn_cos::document::Document& document, std::size_t page,
                                            Point point) {
  return scale_at_or(document, page, point, 1.0 / 72, "in");
}

}  // namespace quarn_measure
