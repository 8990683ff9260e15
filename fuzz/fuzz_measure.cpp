// The measurement readers over arbitrary bytes taken as a whole file: the
// listing never fails as a whole, the snapping walk of every page (at most
// eight) stays inside its bounds, and a snap query answers or refuses.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "quarn_measure/measure.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto bytes = std::make_shared<const quarn_cos::Contents>(data, data + size);
  auto doc = quarn_cos::document::Document::open(bytes);
  if (!doc) return 0;
  const auto listing = quarn_measure::list(*doc);
  for (const auto& m : listing.measurements)
    if (m.points.size() > quarn_measure::kMaxVertices) __builtin_trap();
  (void)quarn_measure::csv(listing.measurements);
  for (std::size_t page = 0; page < 8; ++page) {
    auto g = quarn_measure::snap::geometry(*doc, page);
    if (!g) break;
    if (g->segments.size() > quarn_measure::snap::kMaxSegments ||
        g->endpoints.size() + g->midpoints.size() > quarn_measure::snap::kMaxTargets + 2)
      __builtin_trap();
    (void)g->snap({100, 100}, 50, {});
    (void)quarn_measure::scale_at_or(*doc, page, {100, 100}, 1.0 / 72, "in");
  }
  return 0;
}
