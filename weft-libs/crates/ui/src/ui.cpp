/*
 * Lays out and draws immediate-mode widgets on ImGui draw lists. A Ui hands out rectangles from a
 * moving cursor, and interact turns a rectangle and an id into a Response while filling the access
 * node for that id. Buttons and selectable rows take space first, then interact, then paint, since
 * their colours depend on the Response. Nested layouts run in a child Ui with its own cursor, and
 * the room it used comes back to the parent through advance_past.
 */
#include "weft_ui/tk/ui.hpp"

#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cmath>

namespace weft_ui::tk {

// ---- Response --------------------------------------------------------------

Response Response::united(const Response& o) const {
  // Starts from a copy of the left side, so id, layer, sense, enabled and drag_delta stay those of
  // this response; the rectangles grow to cover both and the flags are or-ed.
  Response r = *this;
  r.rect = rect.unite(o.rect);
  r.interact_rect = interact_rect.unite(o.interact_rect);
  r.hovered |= o.hovered;
  r.contains_pointer |= o.contains_pointer;
  r.is_pointer_down_on |= o.is_pointer_down_on;
  r.pressed |= o.pressed;
  r.clicked |= o.clicked;
  r.secondary_clicked |= o.secondary_clicked;
  r.drag_started |= o.drag_started;
  r.dragged |= o.dragged;
  r.drag_stopped |= o.drag_stopped;
  r.has_focus |= o.has_focus;
  r.gained_focus |= o.gained_focus;
  r.lost_focus |= o.lost_focus;
  r.changed |= o.changed;
  return r;
}

// ---- Painter ---------------------------------------------------------------

ImDrawList* Painter::list() const { return ctx_->draw_list(layer_); }

Color32 Painter::fade(Color32 c) const { return opacity_ >= 1.0f ? c : c.scaled(std::clamp(opacity_, 0.0f, 1.0f)); }

namespace {
ImVec2 iv(Vec2 v) { return ImVec2(v.x, v.y); }

// Holds a clip rectangle on the draw list for the life of the object; the destructor pops it,
// which keeps ImGui's clip stack balanced when a painting method returns.
struct ClipScope {
  ImDrawList* l;
  ClipScope(ImDrawList* list, Rect clip) : l(list) {
    // Infinite clip edges are cut to a million points either way, so ImGui gets finite numbers.
    Rect c = clip.intersect(Rect::from_min_max({-1e6f, -1e6f}, {1e6f, 1e6f}));
    l->PushClipRect(iv(c.min), iv(c.max), false);
  }
  ~ClipScope() { l->PopClipRect(); }
};
}  // namespace

void Painter::rect_filled(Rect r, float rounding, Color32 fill) const {
  if (fill.a == 0 || !r.is_finite()) return;
  ClipScope c(list(), clip_);
  list()->AddRectFilled(iv(r.min), iv(r.max), fade(fill).to_imgui(), rounding);
}

void Painter::rect_stroke(Rect r, float rounding, Stroke stroke) const {
  if (stroke.width <= 0.0f || stroke.color.a == 0 || !r.is_finite()) return;
  ClipScope c(list(), clip_);
  list()->AddRect(iv(r.min), iv(r.max), fade(stroke.color).to_imgui(), rounding, 0, stroke.width);
}

void Painter::line_segment(Vec2 a, Vec2 b, Stroke stroke) const {
  if (stroke.width <= 0.0f || stroke.color.a == 0) return;
  ClipScope c(list(), clip_);
  list()->AddLine(iv(a), iv(b), fade(stroke.color).to_imgui(), stroke.width);
}

void Painter::circle_filled(Vec2 center, float radius, Color32 fill) const {
  if (fill.a == 0 || radius <= 0.0f) return;
  ClipScope c(list(), clip_);
  list()->AddCircleFilled(iv(center), radius, fade(fill).to_imgui(), 16);
}

void Painter::convex_polygon(std::span<const Vec2> points, Color32 fill) const {
  if (fill.a == 0 || points.size() < 3) return;
  ClipScope c(list(), clip_);
  std::vector<ImVec2> pts;
  for (Vec2 p : points) pts.push_back(iv(p));
  list()->AddConvexPolyFilled(pts.data(), static_cast<int>(pts.size()), fade(fill).to_imgui());
}

void Painter::text(Vec2 pos, std::string_view text, float size, Color32 color) const {
  if (text.empty() || color.a == 0) return;
  ctx_->draw_text(layer_, clip_, pos, text, size, fade(color));
}

void Painter::galley(Vec2 pos, const Galley& galley, std::optional<Color32> color) const {
  ctx_->draw_galley(layer_, clip_, pos, galley, color, std::clamp(opacity_, 0.0f, 1.0f));
}

void Painter::image(TextureId texture, Rect r, Color32 tint) const {
  if (!texture || !r.is_positive()) return;
  ClipScope c(list(), clip_);
  list()->AddImage(reinterpret_cast<ImTextureID>(texture), iv(r.min), iv(r.max), ImVec2(0, 0), ImVec2(1, 1),
                   fade(tint).to_imgui());
}

// ---- Ui --------------------------------------------------------------------

Ui::Ui(Context& ctx, LayerId layer, Id id, Rect max_rect, Rect clip_rect)
    : ctx_(&ctx),
      layer_(layer),
      id_(id),
      max_rect_(max_rect),
      clip_(clip_rect),
      cursor_(max_rect.min),
      min_rect_(Rect::from_min_size(max_rect.min, {0, 0})),
      style_(ctx.style()) {}

// Disabled content is dimmed on top of its own opacity: 0.8 with a disabled_alpha of 0.5 paints at
// 0.4.
Painter Ui::painter() const { return Painter(*ctx_, layer_, clip_, enabled_ ? opacity_ : opacity_ * std::clamp(style_.disabled_alpha, 0.0f, 1.0f)); }

// The room left from the cursor on. In the two reversed directions the cursor is the far edge, and
// std::max stops it from crossing the near edge, which gives a zero size there instead of a
// negative one.
Rect Ui::available_rect() const {
  if (direction_ == Direction::TopDown) return Rect::from_min_max({max_rect_.min.x, cursor_.y}, max_rect_.max);
  if (direction_ == Direction::RightToLeft)
    return Rect::from_min_max({max_rect_.min.x, cursor_.y}, {std::max(max_rect_.min.x, cursor_.x), max_rect_.max.y});
  if (direction_ == Direction::BottomUp)
    return Rect::from_min_max(max_rect_.min, {max_rect_.max.x, std::max(max_rect_.min.y, cursor_.y)});
  return Rect::from_min_max({cursor_.x, cursor_.y}, max_rect_.max);
}

void Ui::set_min_width(float w) {
  min_rect_.max.x = std::max(min_rect_.max.x, min_rect_.min.x + w);
  max_rect_.max.x = std::max(max_rect_.max.x, max_rect_.min.x + w);
}

void Ui::set_min_height(float h) { min_rect_.max.y = std::max(min_rect_.max.y, min_rect_.min.y + h); }

// Takes size at the cursor without checking it against the room left, so an oversized item runs
// past max_rect_. In the reversed directions the cursor is the item's right or bottom edge, hence
// the subtraction.
Rect Ui::allocate_space(Vec2 size) {
  Rect r;
  if (direction_ == Direction::RightToLeft) {
    r = Rect::from_min_size({cursor_.x - size.x, cursor_.y}, size);
  } else if (direction_ == Direction::BottomUp) {
    r = Rect::from_min_size({cursor_.x, cursor_.y - size.y}, size);
  } else {
    // A line breaks only when something already stands on it, so an item wider than the whole row
    // does not leave an empty line first. In a row from 0 to 100 with the cursor at 80, a 30 wide
    // item would end at 110 and moves to x 0, below the used area.
    if (wraps_ && direction_ == Direction::LeftToRight && cursor_.x > max_rect_.min.x &&
        cursor_.x + size.x > max_rect_.max.x)
      cursor_ = {max_rect_.min.x, min_rect_.max.y + style_.spacing.item_spacing.y};
    r = Rect::from_min_size(cursor_, size);
  }
  advance_past(r);
  return r;
}

// Adds r to the used area and moves the cursor beyond it: in a column, an r ending at y 30 with
// spacing 4 puts it at 34. The max and min calls keep the cursor from going backwards when r lies
// behind it.
void Ui::advance_past(Rect r) {
  min_rect_ = min_rect_.unite(r);
  const Vec2 sp = style_.spacing.item_spacing;
  if (direction_ == Direction::TopDown) cursor_ = {max_rect_.min.x, std::max(cursor_.y, r.max.y + sp.y)};
  else if (direction_ == Direction::RightToLeft) cursor_ = {std::min(cursor_.x, r.min.x - sp.x), cursor_.y};
  else if (direction_ == Direction::BottomUp) cursor_ = {max_rect_.min.x, std::min(cursor_.y, r.min.y - sp.y)};
  else cursor_ = {std::max(cursor_.x, r.max.x + sp.x), cursor_.y};
}

// Moves the cursor alone: min_rect_ does not grow and no item spacing is added.
void Ui::add_space(float amount) {
  if (direction_ == Direction::TopDown) cursor_.y += amount;
  else if (direction_ == Direction::RightToLeft) cursor_.x -= amount;
  else if (direction_ == Direction::BottomUp) cursor_.y -= amount;
  else cursor_.x += amount;
}

Response Ui::allocate_exact(Vec2 size, Sense sense, std::optional<Id> id) {
  Rect r = allocate_space(size);
  // value_or evaluates its argument even when an id is given, so the counter advances either way.
  // Automatic ids depend on the order of calls: one more widget earlier on shifts the ids that
  // follow.
  return interact(r, id.value_or(id_.with(child_count_++)), sense);
}

Response Ui::interact(Rect rect, Id id, Sense sense) {
  Context::Interaction in = ctx_->interact(id, layer_, rect, clip_, sense, enabled_);
  Response r;
  r.id = id;
  r.rect = rect;
  r.interact_rect = rect.intersect(clip_);
  r.layer = layer_;
  r.sense = sense;
  r.enabled = enabled_;
  r.hovered = in.hovered;
  r.contains_pointer = in.contains_pointer;
  r.is_pointer_down_on = in.is_pointer_down_on;
  r.pressed = in.pressed;
  r.clicked = in.clicked;
  r.secondary_clicked = in.secondary_clicked;
  r.drag_started = in.drag_started;
  r.dragged = in.dragged;
  r.drag_stopped = in.drag_stopped;
  r.drag_delta = in.drag_delta;
  r.has_focus = ctx_->has_focus(id);
  // note_focus hands back whether the id had focus before, so the next two lines find the change:
  // focus now but not before is a gain, the reverse a loss.
  bool had = ctx_->note_focus(id, r.has_focus);
  r.gained_focus = r.has_focus && !had;
  r.lost_focus = !r.has_focus && had;
  if (r.clicked) ctx_->report_event(WidgetEvent::Kind::Clicked, id);
  if (r.gained_focus) ctx_->report_event(WidgetEvent::Kind::FocusGained, id);
  AccessNode& node = ctx_->access().node(id);
  node.bounds = rect;
  node.enabled = enabled_;
  node.focusable = sense.focusable;
  node.focused = r.has_focus;
  return r;
}

void Ui::hover_cursor(const Response& r) const {
  if (r.hovered && r.enabled && style_.visuals.interact_cursor) ctx_->set_cursor(*style_.visuals.interact_cursor);
}

Ui Ui::child(Rect max_rect) const { return child_with_id(max_rect, id_.with(child_count_++)); }

// The child copies style, enabled state and opacity, so changing them there leaves the parent as
// it was. Direction and wrapping are not inherited; callers set them on the result.
Ui Ui::child_with_id(Rect max_rect, Id id) const {
  Ui c(*ctx_, layer_, id, max_rect, clip_);
  c.style_ = style_;
  c.enabled_ = enabled_;
  c.opacity_ = opacity_;
  return c;
}

void Ui::run(Direction direction, std::optional<Vec2> start, const std::function<void(Ui&)>& add) {
  Ui line = child(available_rect());
  line.direction_ = direction;
  // The used area must begin at the same corner as the cursor. Left at the top-left corner, its
  // union with the items would stretch over the whole row or column.
  if (start) {
    line.cursor_ = *start;
    line.min_rect_ = Rect::from_min_size(*start, {0, 0});
  }
  add(line);
  advance_past(line.min_rect());
}

void Ui::horizontal(const std::function<void(Ui&)>& add) { run(Direction::LeftToRight, std::nullopt, add); }

void Ui::horizontal_wrapped(const std::function<void(Ui&)>& add) {
  Ui line = child(available_rect());
  line.direction_ = Direction::LeftToRight;
  line.wraps_ = true;
  add(line);
  advance_past(line.min_rect());
}

void Ui::right_to_left(const std::function<void(Ui&)>& add) {
  const Rect avail = available_rect();
  // Starts at the top right: in a row from 0 to 300 with spacing 8, a 50 wide first item covers
  // 250 to 300 and the next one ends at 242.
  run(Direction::RightToLeft, Vec2{avail.max.x, avail.min.y}, add);
}

void Ui::bottom_up(const std::function<void(Ui&)>& add) {
  const Rect avail = available_rect();
  run(Direction::BottomUp, Vec2{avail.min.x, avail.max.y}, add);
}

void Ui::vertical(const std::function<void(Ui&)>& add) { run(Direction::TopDown, std::nullopt, add); }

void Ui::scope(const std::function<void(Ui&)>& add) {
  const Rect avail = available_rect();
  Ui s = child(avail);
  // A scope goes on in the parent's direction, but does not take over its wrapping.
  s.direction_ = direction_;
  // In a right-to-left row the scope goes on from the row's cursor, its
  // right end, rather than from the row's far left.
  if (direction_ == Direction::RightToLeft) {
    s.cursor_ = {avail.max.x, avail.min.y};
    s.min_rect_ = Rect::from_min_size(s.cursor_, {0, 0});
  }
  // Likewise in a bottom-up column, from its cursor at the bottom.
  if (direction_ == Direction::BottomUp) {
    s.cursor_ = {avail.min.x, avail.max.y};
    s.min_rect_ = Rect::from_min_size(s.cursor_, {0, 0});
  }
  add(s);
  advance_past(s.min_rect());
}

// Cuts a strip off one side of the free area, shrinks max_rect_ to the rest and fills the strip
// through add. The order of calls shapes the layout, as a later panel gets what earlier ones left:
// of 1000 points of width, a left panel of 200 leaves 200 to 1000.
Rect Ui::panel(PanelSide side, Id id, float extent, const std::function<void(Ui&)>& add) {
  extent = std::max(0.0f, extent);
  Rect free = Rect::from_min_max({max_rect_.min.x, std::max(max_rect_.min.y, cursor_.y)}, max_rect_.max);
  Rect r;
  switch (side) {
    case PanelSide::Left:
      r = Rect::from_min_max(free.min, {free.min.x + extent, free.max.y});
      max_rect_.min.x = r.max.x;
      break;
    case PanelSide::Right:
      r = Rect::from_min_max({free.max.x - extent, free.min.y}, free.max);
      max_rect_.max.x = r.min.x;
      break;
    case PanelSide::Bottom:
      r = Rect::from_min_max({free.min.x, free.max.y - extent}, free.max);
      max_rect_.max.y = r.min.y;
      break;
    case PanelSide::Top:
      r = Rect::from_min_max(free.min, {free.max.x, free.min.y + extent});
      max_rect_.min.y = r.max.y;
      break;
  }
  cursor_ = {max_rect_.min.x, std::max(cursor_.y, max_rect_.min.y)};
  // The caller's id is used instead of a counted one, so the ids inside the panel do not shift
  // when siblings come or go.
  Ui inner = child_with_id(r, id);
  inner.clip_ = clip_.intersect(r);
  add(inner);
  // Reported after add, so with nested panels on the background layer the outer one reports last.
  if (layer_ == LayerId::background()) ctx_->set_content_rect(Rect::from_min_max(max_rect_.min, max_rect_.max));
  return r;
}

Response Ui::label(std::string_view text) {
  float size = style_.body_size;
  Vec2 ts = ctx_->text_size(text, size);
  Rect r = allocate_space(ts);
  painter().text(r.min, text, size, style_.visuals.text_color());
  Response resp = interact(r, id_.with(child_count_++), Sense::hover());
  AccessNode& n = ctx_->access().node(resp.id);
  n.role = Role::Label;
  n.label = std::string(text);
  return resp;
}

namespace {
// The order decides which look wins: disabled comes before held, and held before hover or keyboard
// focus. The result refers into v, so v must outlive it.
const WidgetVisuals& state_visuals(const Visuals& v, const Response& r) {
  if (!r.enabled) return v.widgets.noninteractive;
  if (r.is_pointer_down_on || r.dragged) return v.widgets.active;
  if (r.hovered || r.has_focus) return v.widgets.hovered;
  return v.widgets.inactive;
}
}  // namespace

Response Ui::button(std::string_view text) {
  float size = style_.button_size;
  Vec2 ts = ctx_->text_size(text, size);
  Vec2 pad = style_.spacing.button_padding;
  // Padding counts on both sides, and the height is raised to the interaction height: 14 point
  // text with padding 4 makes 22, which a minimum of 24 lifts to 24.
  Vec2 sz{ts.x + 2 * pad.x, std::max(ts.y + 2 * pad.y, style_.spacing.interact_size.y)};
  Rect r = allocate_space(sz);
  Response resp = interact(r, id_.with(child_count_++), Sense::clicks());
  hover_cursor(resp);
  const WidgetVisuals& wv = state_visuals(style_.visuals, resp);
  // The expansion changes the painted frame alone; the space taken and the area that reacts stay
  // r.
  painter().rect_filled(r.expand(wv.expansion), wv.rounding, wv.weak_bg_fill);
  painter().rect_stroke(r.expand(wv.expansion), wv.rounding, wv.bg_stroke);
  painter().text({r.min.x + pad.x, r.center().y - ts.y / 2}, text, size, wv.fg_stroke.color);
  AccessNode& n = ctx_->access().node(resp.id);
  n.role = Role::Button;
  n.label = std::string(text);
  return resp;
}

Response Ui::selectable(bool selected, std::string_view text) {
  float size = style_.button_size;
  Vec2 ts = ctx_->text_size(text, size);
  Vec2 pad = style_.spacing.button_padding;
  // In a column the row fills the width, so the space right of the text can be clicked too; in a
  // horizontal layout it is as wide as its text and padding.
  float w = direction_ == Direction::TopDown || direction_ == Direction::BottomUp ? std::max(ts.x + 2 * pad.x, available_rect().width()) : ts.x + 2 * pad.x;
  if (!std::isfinite(w)) w = ts.x + 2 * pad.x;
  Vec2 sz{w, std::max(ts.y + 2 * pad.y, style_.spacing.interact_size.y)};
  Rect r = allocate_space(sz);
  Response resp = interact(r, id_.with(child_count_++), Sense::clicks());
  hover_cursor(resp);
  const WidgetVisuals& wv = state_visuals(style_.visuals, resp);
  // The selection fill wins over the hover fill, and an idle unselected row gets no background.
  if (selected) painter().rect_filled(r, wv.rounding, style_.visuals.selection_fill);
  else if (resp.hovered || resp.has_focus) painter().rect_filled(r, wv.rounding, wv.weak_bg_fill);
  Color32 tc = selected ? style_.visuals.selection_stroke.color : wv.fg_stroke.color;
  painter().text({r.min.x + pad.x, r.center().y - ts.y / 2}, text, size, tc);
  AccessNode& n = ctx_->access().node(resp.id);
  n.role = Role::ListBoxOption;
  n.label = std::string(text);
  n.selected = selected;
  return resp;
}

void Ui::separator() {
  float w = available_rect().width();
  if (!std::isfinite(w)) w = min_rect_.width();
  Rect r = allocate_space({w, 6.0f});
  painter().line_segment({r.min.x, r.center().y}, {r.max.x, r.center().y}, style_.visuals.widgets.noninteractive.bg_stroke);
}

bool Ui::rect_contains_pointer(Rect rect) const {
  const auto& p = ctx_->input().pointer_pos;
  if (!p || !rect.intersect(clip_).contains(*p)) return false;
  // A pointer over another layer does not count, so a popup covering this rectangle hides it; a
  // point where no layer is found does count.
  auto top = ctx_->layer_at(*p);
  return !top || *top == layer_;
}

}  // namespace weft_ui::tk
