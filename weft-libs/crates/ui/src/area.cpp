/*
 * Places, sizes and paints floating areas, and scrolls a column of content inside a region. Both
 * area and scroll region draw their body first and measure it afterwards, so each frame starts
 * from what the previous one stored: an area's size, a scroll region's offset. Placements work on
 * plain rectangles and choose where a popup of known size goes beside its anchor.
 */
#include "weft_ui/tk/area.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>

#include "weft_ui/tk/scroll_area.hpp"

namespace weft_ui::tk {

// One byte per alignment, anchor_x lowest; unpack reads them back in the same order.
std::uint32_t Placement::packed() const {
  return static_cast<std::uint32_t>(anchor_x) | (static_cast<std::uint32_t>(anchor_y) << 8) |
         (static_cast<std::uint32_t>(popup_x) << 16) | (static_cast<std::uint32_t>(popup_y) << 24);
}

Placement Placement::unpack(std::uint32_t bits) {
  // Clamping to 2 keeps a byte from unrelated bits within the Align range: 0xff reads as 2.
  auto a = [](std::uint32_t v) { return static_cast<Align>(std::min<std::uint32_t>(v & 0xff, 2)); };
  return {a(bits), a(bits >> 8), a(bits >> 16), a(bits >> 24)};
}

Placement Placement::mirrored_y() const {
  // Relies on Align counting 0, 1, 2 from start to end: 0 and 2 swap, the centre stays 1.
  auto flip = [](Align a) { return static_cast<Align>(2 - static_cast<int>(a)); };
  return {anchor_x, flip(anchor_y), popup_x, flip(popup_y)};
}

// Puts the popup's own alignment point on the anchor's. With an anchor spanning y 20 to 40,
// anchor_y End, popup_y Start and a gap of 4, the top lands at 44; with both reversed, a popup 100
// high starts at 20 - 100 - 4 = -84.
Rect Placement::place(Rect anchor, Vec2 size, float gap) const {
  auto at = [](Align a, float lo, float hi) {
    return a == Align::Start ? lo : a == Align::End ? hi : (lo + hi) * 0.5f;
  };
  auto frac = [](Align a) { return static_cast<float>(static_cast<int>(a)) * 0.5f; };
  Vec2 p{at(anchor_x, anchor.min.x, anchor.max.x), at(anchor_y, anchor.min.y, anchor.max.y)};
  Vec2 tl{p.x - size.x * frac(popup_x), p.y - size.y * frac(popup_y)};
  if (anchor_y == Align::End && popup_y == Align::Start) tl.y += gap;
  if (anchor_y == Align::Start && popup_y == Align::End) tl.y -= gap;
  // The sideways gap applies only when anchor_y is centred, so a popup above or below the anchor
  // is moved along y alone.
  if (anchor_x == Align::End && popup_x == Align::Start && anchor_y != Align::End && anchor_y != Align::Start) tl.x += gap;
  if (anchor_x == Align::Start && popup_x == Align::End && anchor_y != Align::End && anchor_y != Align::Start) tl.x -= gap;
  return Rect::from_min_size(tl, size);
}

// Takes the first placement lying wholly inside the bounds, touching edges included, in the order
// given. When none fits, the preferred one is returned although it overhangs.
Placement best_placement(Rect anchor, Vec2 size, Rect bounds, Placement preferred,
                         const std::vector<Placement>& fallbacks, float gap) {
  auto fits = [&](Placement p) {
    Rect r = p.place(anchor, size, gap);
    return r.min.x >= bounds.min.x && r.min.y >= bounds.min.y && r.max.x <= bounds.max.x &&
           r.max.y <= bounds.max.y;
  };
  if (fits(preferred)) return preferred;
  for (Placement p : fallbacks)
    if (fits(p)) return p;
  return preferred;
}

void paint_shadow(const Painter& painter, Rect frame, float rounding, const Shadow& shadow) {
  if (shadow.color.a == 0 || !frame.is_finite()) return;
  const float blur = std::isfinite(shadow.blur) ? std::max(0.0f, shadow.blur) : 0.0f;
  const float spread = std::isfinite(shadow.spread) ? shadow.spread : 0.0f;
  const Rect base = frame.translate(shadow.offset).expand(spread);
  // Layers from the outer edge (half the blur outside) inwards, each with
  // an equal share of the colour: the overlap ramps up across the blur.
  const int layers = blur > 0.0f ? std::clamp(static_cast<int>(std::ceil(blur * 0.5f)), 1, 12) : 1;
  const Color32 share = shadow.color.scaled(1.0f / static_cast<float>(layers));
  // A blur of 8 gives 4 layers that grow the base by 4, 2, 0 and -2, each with a quarter of the
  // colour. Without blur a single layer keeps the base size and the full colour.
  for (int i = 0; i < layers; ++i) {
    const float grow = blur * 0.5f - blur * static_cast<float>(i) / static_cast<float>(layers);
    const Rect r = base.expand(grow);
    // Inner layers shrink, so a small frame can have nothing left to fill.
    if (!r.is_positive()) continue;
    painter.rect_filled(r, std::max(0.0f, rounding + spread + grow), share);
  }
}

AreaResponse Area::show(Context& ctx, const std::function<void(Ui&)>& add, const Style* style) {
  LayerId layer{order_, id_};
  AreaState& st = ctx.area_state_mut(id_);
  // The size measured last time stands in for this frame's; an area without one starts at its
  // minimum.
  Vec2 size = st.size.value_or(min_size_);
  size = {std::max(size.x, min_size_.x), std::max(size.y, min_size_.y)};
  Vec2 pos = pos_;
  if (constrain_ && constrain_->is_finite()) {
    // The lower bound is applied last, so an area larger than its bounds keeps its top-left corner
    // inside: with bounds 0 to 100 and a width of 120, x becomes -20, then 0.
    pos.x = std::max(constrain_->min.x, std::min(pos.x, constrain_->max.x - size.x));
    pos.y = std::max(constrain_->min.y, std::min(pos.y, constrain_->max.y - size.y));
  }
  st.pos = pos;
  // The rectangle from the last frame decides hits until this frame's is known.
  ctx.register_layer_rect(layer, Rect::from_min_size(pos, size));

  ImDrawList* list = ctx.draw_list(layer);
  // The background needs the final frame, known only after the body has drawn. The body therefore
  // goes into channel 1 and the background into channel 0, which the merge puts underneath. ImGui
  // does not nest splits, so the body must not split this list itself.
  list->ChannelsSplit(2);
  list->ChannelsSetCurrent(1);
  Vec2 margin = framed_ ? margin_ : Vec2{};
  float inner_w = std::max(0.0f, std::max(min_size_.x, st.size ? st.size->x : 0.0f) - 2 * margin.x);
  float max_h = max_size_ ? std::max(0.0f, max_size_->y - 2 * margin.y) : std::numeric_limits<float>::infinity();
  Rect inner_max = Rect::from_min_size(pos + margin, {inner_w, max_h});
  Rect clip = constrain_ ? constrain_->intersect(ctx.screen_rect()) : ctx.screen_rect();
  Ui ui(ctx, layer, id_, inner_max, clip);
  if (style) ui.set_style(*style);
  ui.set_min_width(std::max(0.0f, min_size_.x - 2 * margin.x));
  add(ui);
  Rect content = ui.min_rect();
  Rect frame = Rect::from_min_max(pos, {std::max(content.max.x + margin.x, pos.x + min_size_.x),
                                        std::max(content.max.y + margin.y, pos.y + min_size_.y)});
  list->ChannelsSetCurrent(0);
  if (framed_) {
    Painter p(ctx, layer, clip);
    if (shadow_) paint_shadow(p, frame, rounding_, *shadow_);
    p.rect_filled(frame, rounding_, fill_);
    p.rect_stroke(frame, rounding_, stroke_);
  }
  list->ChannelsMerge();
  // Stored for the next show, which positions and hit-tests with it before its own body is
  // measured.
  st.size = frame.size();
  st.last_pass = ctx.pass();
  ctx.register_layer_rect(layer, frame);
  Ui bg(ctx, layer, id_, frame, clip);
  AreaResponse out;
  out.rect = frame;
  out.layer = layer;
  out.response = bg.interact(frame, id_.with("area-bg"), Sense::hover());
  return out;
}

ScrollOutput vertical_scroll(Ui& ui, Id id, float max_height, std::optional<float> force_offset,
                             const std::function<void(Ui&)>& add) {
  Memory& mem = ui.ctx().memory();
  Id offset_id = id.with("scroll-offset");
  float offset = force_offset.value_or(mem.read<float>(offset_id).value_or(0.0f));
  // A negative height becomes 0; an infinite or NaN one becomes 1e6, keeping the arithmetic below
  // finite.
  if (!std::isfinite(max_height) || max_height < 0.0f) max_height = std::max(0.0f, std::isfinite(max_height) ? 0.0f : 1e6f);
  Rect avail = ui.available_rect();
  float width = std::isfinite(avail.width()) ? avail.width() : 0.0f;
  Rect viewport = Rect::from_min_size(avail.min, {width, max_height});
  // The content starts above the viewport by the offset and has no lower limit, so its full height
  // can be measured; the clip hides what lies outside.
  Ui inner = ui.child_with_id(
      Rect::from_min_max({avail.min.x, avail.min.y - offset}, {avail.min.x + width, std::numeric_limits<float>::infinity()}),
      id);
  inner.set_clip_rect(ui.clip_rect().intersect(viewport));
  add(inner);
  // Measured from the shifted top: with the viewport at 100, an offset of 30 and content ending at
  // 370, the height is 370 - 70 = 300. A max_height of 200 then allows offsets from 0 to 100.
  float content_h = std::max(0.0f, inner.min_rect().max.y - (avail.min.y - offset));
  float visible_h = std::min(content_h, max_height);
  Rect visible = Rect::from_min_size(avail.min, {std::max(width, inner.min_rect().width()), visible_h});
  // The body has already drawn, so wheel motion shows only when a later frame reads the stored
  // offset.
  if (ui.rect_contains_pointer(visible)) offset -= ui.ctx().input().wheel_delta.y;
  const float max_offset = std::max(content_h - visible_h, 0.0f);
  // A rectangle the content asked to bring into view; the content drawn
  // this frame stands at the old offset, so another frame follows.
  if (!force_offset)
    if (const std::optional<float> to = take_scroll_request(
            ui.ctx(), Rect::from_min_size({avail.min.x, avail.min.y - offset}, {width, content_h}), visible_h,
            max_offset)) {
      if (std::fabs(*to - offset) > 0.5f) ui.ctx().request_repaint();
      offset = *to;
    }
  // Also pulls the offset back when the content has become shorter.
  offset = std::clamp(offset, 0.0f, max_offset);
  mem.insert(offset_id, offset);
  ui.advance_past(visible);
  return {visible, content_h, offset};
}

}  // namespace weft_ui::tk
