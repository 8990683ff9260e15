#include "room.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/layout.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::hotbar {

namespace {

// The bar's size before it was ever drawn.
constexpr float kFirstWidth = 46.0f;
// The bar's default spot centres it in a margin up to this wide, with 8
// points or more on each side; a wider bar stands 14 from the edge.
constexpr float kCentredUpTo = 100.0f;
// Where the bar stands from the canvas's edge when it is not centred.
constexpr float kFromEdge = 14.0f;

}  // namespace

float hotbar_room(const prefs::Hotbar& bar, float bar_width) {
  if (bar.dock || bar.placed || !bar.vertical || !std::isfinite(bar_width) || bar_width <= 0) return 0.0f;
  // A bar that fits the usual margin at its spot leaves the pages alone;
  // one that would reach over them gets a margin that centres it.
  if (kFromEdge + bar_width <= canvas::layout::kSideMargin) return 0.0f;
  const float needed = bar_width + 16 <= kCentredUpTo ? bar_width + 16 : bar_width + 2 * kFromEdge;
  return std::max(needed - canvas::layout::kSideMargin, 0.0f);
}

float hotbar_room(const weft_ui::tk::Context& ctx, const prefs::Hotbar& bar) {
  const auto shown = shown_rect(ctx);
  return hotbar_room(bar, shown ? shown->width() : kFirstWidth);
}

}  // namespace quarn_desktop::hotbar
