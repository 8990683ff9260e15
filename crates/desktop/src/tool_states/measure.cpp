/*
 * Cancelling clears page, points, reading and scale together, so no part outlives the rest.
 */
#include "quarn_desktop/tool_states/measure.hpp"

namespace quarn_desktop::tool_states::measure {

void MeasureView::cancel() {
  active_page.reset();
  points.clear();
  reading.reset();
  scale.reset();
}

}  // namespace quarn_desktop::tool_states::measure
