// The rectangle a resize handle drags.

#include "quarn_desktop/tool_states/comments/gesture.hpp"

#include <algorithm>
#include <cmath>
#include <utility>

namespace quarn_desktop::tool_states::comments::state {

namespace tk = weft_ui::tk;

// The pointer leads into the gesture itself, so it is good only while g goes on holding that Draw.
// Other tools and other gestures give null.
const gesture::Draw* clicked_figure(const std::optional<Gesture>& g) {
  const auto* d = g ? std::get_if<gesture::Draw>(&*g) : nullptr;
  if (d == nullptr) return nullptr;
  return d->tool == CommentTool::Polygon || d->tool == CommentTool::PolyLine || d->tool == CommentTool::Cloud ? d
                                                                                                              : nullptr;
}
gesture::Draw* clicked_figure(std::optional<Gesture>& g) {
  return const_cast<gesture::Draw*>(clicked_figure(std::as_const(g)));
}

// A Draw in progress gives false, as do the gestures not tested here.
bool shapes_comment_on(const std::optional<Gesture>& g, std::size_t page) {
  if (!g) return false;
  if (const auto* m = std::get_if<gesture::Move>(&*g)) return m->page == page;
  if (const auto* r = std::get_if<gesture::Resize>(&*g)) return r->page == page;
  if (const auto* r = std::get_if<gesture::Reshape>(&*g)) return r->page == page;
  return false;
}

// The edges named by d follow the pointer and the opposite ones stay put. Shift locks the base's
// own proportions, unless a lock is already given or the base has no width or height to take them
// from.
Resized resized(tk::Rect base, HandleDirs d, tk::Vec2 delta, bool shift, bool keep_aspect, float aspect) {
  const float w = base.width(), h = base.height();
  Resized out{base, keep_aspect, aspect};
  if (shift && !keep_aspect) {
    out.keep_aspect = w > 0 && h > 0;
    out.aspect = out.keep_aspect ? w / h : 1.0f;
  }
  float x0 = base.min.x, y0 = base.min.y, x1 = base.max.x, y1 = base.max.y;
  const float r = out.aspect;
  if (d.h != 0 && d.v != 0 && out.keep_aspect && r > 0 && std::isfinite(r)) {
    // The larger of the two pulls decides the width, and the last two terms keep both sides at
    // least 4 long. A 100 by 50 base pulled outward by 20 and 30 gives max(160, 120, 4, 8), so 160
    // by 80.
    const float W = std::max({(h + delta.y * static_cast<float>(d.v)) * r, w + delta.x * static_cast<float>(d.h),
                              4.0f, 4.0f * r});
    const float ax = d.h > 0 ? x0 : x1;
    const float ay = d.v > 0 ? y0 : y1;
    const float bx = ax + W * static_cast<float>(d.h);
    const float by = ay + W / r * static_cast<float>(d.v);
    x0 = ax, x1 = bx, y0 = ay, y1 = by;
  } else {
    if (d.h > 0) x1 += delta.x;
    if (d.h < 0) x0 += delta.x;
    if (d.v > 0) y1 += delta.y;
    if (d.v < 0) y0 += delta.y;
  }
  // A handle dragged past the opposite edge swaps the two, so they are put back in order.
  out.rect = tk::Rect::from_min_max({std::min(x0, x1), std::min(y0, y1)}, {std::max(x0, x1), std::max(y0, y1)});
  return out;
}

}  // namespace quarn_desktop::tool_states::comments::state
