/*
 * Wraps scroll_area so that a view resting at its end stays there as content grows, by keeping one
 * flag per id in the context's memory between calls.
 */
#include "weft_ui/tk/sticky_scroll.hpp"

#include <algorithm>

namespace weft_ui::tk {

namespace {

Id follows_key(Id id) { return id.with("scroll-follows-end"); }

}  // namespace

bool sticky_scroll_follows(const Context& ctx, Id id) { return ctx.memory().read<bool>(follows_key(id)).value_or(true); }

ScrollAreaOutput sticky_scroll_area(Ui& ui, Id id, Rect rect, ScrollAreaOptions options,
                                    const std::function<void(ScrollBody&)>& body) {
  // Content 500 high in a rect 200 high ends at 300; content that fits gives 0.
  const float end = std::max(0.0f, options.content_size.y - rect.height());
  // An offset the caller has set wins over following.
  if (!options.offset_y && sticky_scroll_follows(ui.ctx(), id)) options.offset_y = end;
  ScrollAreaOutput out = scroll_area(ui, id, rect, options, body);
  // Half a point of slack: offsets are clamped floats.
  ui.ctx().memory().insert(follows_key(id), out.offset.y >= end - 0.5f);
  return out;
}

}  // namespace weft_ui::tk
