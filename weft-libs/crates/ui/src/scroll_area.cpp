/*
 * Shows content larger than its rectangle through a movable offset, with bars, wheel, content
 * dragging and eased jumps to a requested rectangle. scroll_area reads the stored offset, places
 * the content, runs the body, and only then gathers the motion, so new motion shows on the next
 * pass. scroll_to_rect leaves a request in the context's memory that the first area whose content
 * holds the rectangle claims through take_scroll_request. Offsets and easings are stored per area
 * id, while the request slot is shared by the whole context.
 */
#include "weft_ui/tk/scroll_area.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/tk/animation.hpp"

namespace weft_ui::tk {

namespace {

// Also the view length at or below which no bar is shown, which keeps the thumb shorter than its
// track.
constexpr float kMinThumb = 20.0f;

// A usable bar width: the style's, or the default one.
float bar_width(const ScrollBarStyle& style) {
  return std::isfinite(style.width) && style.width > 0.0f ? style.width : ScrollBarStyle{}.width;
}

// Content smaller than its view gives a negative max; raising it to 0 keeps the std::clamp bounds
// in order and pins the offset at 0.
float clamp_axis(float v, float max) {
  if (!std::isfinite(v)) return 0.0f;
  return std::clamp(v, 0.0f, std::max(max, 0.0f));
}

Id scroll_request_key() { return Id::from("weft.scroll-to-rect"); }

// The vertical easing toward a requested rectangle.
struct Ease {
  float from = 0.0f;
  float to = 0.0f;
  double since = 0.0;
};

}  // namespace

void scroll_to_rect(Ui& ui, Rect rect) {
  if (!std::isfinite(rect.min.y) || !std::isfinite(rect.max.y)) return;
  // There is one slot, so a later request replaces an unclaimed earlier one.
  ui.ctx().memory().insert(scroll_request_key(), rect);
}

// The rectangle must lie within the content's height, with half a unit of slack, but need only
// touch it horizontally. On a mismatch the request stays stored for another area to claim.
std::optional<float> take_scroll_request(Context& ctx, Rect content, float view_height, float max_offset) {
  const Rect* want = ctx.memory().get<Rect>(scroll_request_key());
  if (!want || want->min.y < content.min.y - 0.5f || want->max.y > content.max.y + 0.5f ||
      want->max.x < content.min.x || want->min.x > content.max.x)
    return std::nullopt;
  // Worked out before the removal, because want points into the memory store. A rectangle 500 to
  // 540 below the content's top in a 200-high view gives 520 - 100 = 420.
  const float centre = (want->min.y + want->max.y) * 0.5f - content.min.y;
  ctx.memory().remove(scroll_request_key());
  return clamp_axis(centre - view_height * 0.5f, max_offset);
}

void ScrollBody::scroll_by(Vec2 delta) {
  // A single NaN or infinity would spoil the sum for the whole pass, so such a delta is dropped.
  if (!std::isfinite(delta.x) || !std::isfinite(delta.y)) return;
  pending_ = pending_ + delta;
}

std::optional<Vec2> scroll_area_offset(const Context& ctx, Id id) {
  // The key must match the one scroll_area stores under; nothing is returned before that area has
  // stored an offset.
  return ctx.memory().read<Vec2>(id.with("scroll-offset"));
}

ScrollBarOutput scroll_bar(Ui& ui, Id id, Rect view_rect, bool horizontal, float total, float offset,
                           const Painter& painter, const ScrollBarStyle& style) {
  ScrollBarOutput out;
  const float kBar = bar_width(style);
  const float view = horizontal ? view_rect.width() : view_rect.height();
  // Written as a negated comparison so that a NaN total also ends here, with no bar.
  if (!(total > view + 0.5f) || view <= kMinThumb || !std::isfinite(total)) return out;
  const float pos = clamp_axis(offset, total - view);
  const float thumb = std::max(kMinThumb, view * view / total);
  const float travel = view - thumb;
  const float at = travel * pos / (total - view);
  const Rect track = horizontal ? Rect::from_min_max({view_rect.min.x, view_rect.max.y - kBar}, view_rect.max)
                                : Rect::from_min_max({view_rect.max.x - kBar, view_rect.min.y}, view_rect.max);
  const Rect thumb_rect = horizontal ? Rect::from_min_size({view_rect.min.x + at, track.min.y}, {thumb, kBar})
                                     : Rect::from_min_size({track.min.x, view_rect.min.y + at}, {kBar, thumb});
  const Response r = ui.interact(thumb_rect, id, Sense::drags());
  out.interacted = r.pressed || r.dragged;
  // Scales thumb travel to content travel. For a view of 200 and a total of 800 the thumb is 50
  // and its travel 150, so a drag of 15 moves the content 15 * 600 / 150 = 60.
  if (r.dragged && travel > 0.0f) out.moved = (horizontal ? r.drag_delta.x : r.drag_delta.y) * (total - view) / travel;
  const Color32 fill =
      r.dragged || r.hovered ? Color32::premultiplied(0, 0, 0, 110) : Color32::premultiplied(0, 0, 0, 60);
  if (style.solid) painter.rect_filled(track, 0.0f, Color32::premultiplied(0, 0, 0, 20));
  painter.rect_filled(thumb_rect.shrink(style.solid ? 2.0f : 1.5f), 3.0f, fill);
  return out;
}

ScrollAreaOutput scroll_area(Ui& ui, Id id, Rect rect, const ScrollAreaOptions& options,
                             const std::function<void(ScrollBody&)>& body) {
  Context& ctx = ui.ctx();
  Id offset_id = id.with("scroll-offset");
  Vec2 offset = ctx.memory().read<Vec2>(offset_id).value_or(Vec2{});
  if (options.offset_x) offset.x = *options.offset_x;
  if (options.offset_y) offset.y = *options.offset_y;
  Vec2 size = options.content_size;
  // A solid bar takes its track from the view while its axis overflows.
  const float track = bar_width(options.bar);
  Rect view = rect;
  if (options.bar.solid) {
    // One track can cause the other: in a 300 by 200 area with tracks of 10, content of 295 by 400
    // loses 10 to the vertical bar, and 295 then overflows 290.
    if (size.y > view.height() + 0.5f) view.max.x = std::max(view.min.x, view.max.x - track);
    if (size.x > view.width() + 0.5f) view.max.y = std::max(view.min.y, view.max.y - track);
    // A horizontal track may make the vertical axis overflow in turn.
    if (view.max.x == rect.max.x && size.y > view.height() + 0.5f)
      view.max.x = std::max(view.min.x, view.max.x - track);
  }
  Vec2 max{size.x - view.width(), size.y - view.height()};
  const Id ease_id = id.with("scroll-ease");
  const float ease_time = 3.0f * animation::time(ctx);
  if (options.offset_y) {
    ctx.memory().remove(ease_id);
  } else if (const Ease* e = ctx.memory().get<Ease>(ease_id)) {
    // A zero animation time yields 1, which finishes the easing at once and avoids the division.
    const float k = ease_time > 0 ? static_cast<float>((ctx.input().time - e->since) / ease_time) : 1.0f;
    offset.y = e->from + (e->to - e->from) * animation::ease_out_quad(k);
    if (k >= 1.0f) {
      ctx.memory().remove(ease_id);
    } else {
      ctx.request_repaint();
    }
  }
  // Clamped after the caller's value and the easing, since the content may have shrunk since
  // either was set.
  offset = {clamp_axis(offset.x, max.x), clamp_axis(offset.y, max.y)};
  // Keeps the offset this pass is laid out with, separate from the one stored for the next.
  Vec2 target = offset;

  Rect clip = ui.clip_rect().intersect(rect);
  Vec2 origin{rect.min.x - offset.x, rect.min.y - offset.y};
  Ui content = ui.child_with_id(
      Rect::from_min_size(origin, {std::max(size.x, view.width()), std::max(size.y, view.height())}), id);
  content.set_clip_rect(ui.clip_rect().intersect(view));
  Rect visible = Rect::from_min_size(offset, view.size());
  ScrollBody scope(content, visible);
  // Scroll areas nested in the body finish here, so they get the first chance to claim a scroll
  // request.
  body(scope);
  // A positive delta reveals what lies above and to the left, as the wheel does.
  Vec2 moved = Vec2{} - scope.pending();

  bool hovered = ui.rect_contains_pointer(rect);
  if (options.wheel && hovered) moved = moved - ctx.input().wheel_delta;

  // Scroll bars: a thumb per axis that overflows; dragging it scrolls.
  bool bar_interacted = false;
  Painter painter = ui.painter().with_clip(clip);
  for (int axis = 0; axis < 2; ++axis) {
    const bool horizontal = axis == 0;
    // A solid bar runs the length of the view beside its own track.
    Rect along = rect;
    if (options.bar.solid) {
      if (horizontal)
        along.max.x = view.max.x;
      else
        along.max.y = view.max.y;
    }
    const ScrollBarOutput bar = scroll_bar(ui, id.with(horizontal ? "hbar" : "vbar"), along, horizontal,
                                           horizontal ? size.x : size.y, horizontal ? offset.x : offset.y, painter,
                                           options.bar);
    bar_interacted = bar_interacted || bar.interacted;
    if (horizontal)
      moved.x += bar.moved;
    else
      moved.y += bar.moved;
  }

  if (options.drag == ScrollDrag::Content && ctx.active_id() && ctx.is_being_dragged(*ctx.active_id())) {
    // Dragging anything inside the content moves it with the pointer, on
    // the axes whose offset the caller did not set itself this frame.
    if (const WidgetRecord* w = ctx.widget(*ctx.active_id());
        w && rect.intersects(w->rect) && !bar_interacted) {
      // Content follows the pointer, so the offset goes the other way: dragging down by 5 lowers
      // it by 5. Bar drags are excluded above because they have already been counted.
      if (!options.offset_x) moved.x -= ctx.input().pointer_delta.x;
      if (!options.offset_y) moved.y -= ctx.input().pointer_delta.y;
    }
  }

  offset = {clamp_axis(offset.x + moved.x, max.x), clamp_axis(offset.y + moved.y, max.y)};
  // The user's own motion wins over an easing under way.
  if (moved.y != 0.0f) ctx.memory().remove(ease_id);
  // A rectangle the body asked for, when it lies in this area's content.
  if (const std::optional<float> to =
          options.offset_y ? std::nullopt : take_scroll_request(ctx, content.max_rect(), rect.height(), max.y)) {
    if (ease_time > 0 && std::fabs(*to - offset.y) > 0.5f) {
      // The offset is left where it is; the next pass picks up the easing and starts from this
      // point.
      ctx.memory().insert(ease_id, Ease{offset.y, *to, ctx.input().time});
      ctx.request_repaint();
    } else {
      offset.y = *to;
      ctx.memory().remove(ease_id);
    }
  }
  ctx.memory().insert(offset_id, offset);
  ui.advance_past(rect);
  return {rect, offset, target, size, bar_interacted};
}

}  // namespace weft_ui::tk
