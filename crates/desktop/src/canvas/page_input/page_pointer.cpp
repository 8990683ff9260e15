/*
 * Reduces one frame's pointer input to what a single page may act on. The frame's primary-button
 * events are walked in order, and those whose position the page claims become edges. A claim
 * weighs suppression, the active widget, containment and layer order, and is tested afresh for
 * each event's position and for the current pointer.
 */
#include "quarn_desktop/canvas/page_pointer.hpp"

#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::page_pointer {

namespace tk = weft_ui::tk;

namespace {

// Edges are inclusive: a widget exactly as large as the page counts as inside.
bool inside(const Rect& inner, const Rect& outer) {
  return inner.min.x >= outer.min.x && inner.min.y >= outer.min.y && inner.max.x <= outer.max.x &&
         inner.max.y <= outer.max.y;
}

}  // namespace

bool claims(const tk::Context& ctx, const PageClaim& page, Vec2 point) {
  if (page.suppressed) return false;
  // A widget being pressed or dragged elsewhere keeps the pointer; one
  // drawn on the page's layer within the page is part of the page.
  if (const auto active = ctx.active_id(); active && *active != page.page_id) {
    const tk::WidgetRecord* held = ctx.widget(*active);
    // An active id with no widget record can't be placed on the page, so the claim is refused.
    if (!held) return false;
    if (!(held->layer == page.layer && inside(held->rect, page.rect))) return false;
  }
  if (!page.contains_pointer) return false;
  const std::optional<tk::LayerId> topmost = ctx.layer_at(point);
  // A point with no layer under it still belongs to the page.
  return !topmost || *topmost == page.layer;
}

std::optional<Vec2> PagePointer::first_press() const {
  for (const ButtonEdge& e : edges)
    if (e.pressed) return e.pos;
  return std::nullopt;
}

// Can be true while release is empty, as after a release and a new press in one frame.
bool PagePointer::has_release() const {
  for (const ButtonEdge& e : edges)
    if (!e.pressed) return true;
  return false;
}

PagePointer PagePointer::read(const tk::Context& ctx, const PageClaim& page, std::optional<Vec2> interacted_at) {
  const tk::InputState& input = ctx.input();
  PagePointer out;
  out.primary_held = input.is_down(tk::PointerButton::Primary);
  out.any_held = input.any_down();
  std::optional<bool> last_primary;  // the kind of the frame's last primary event
  for (const tk::Event& e : input.events) {
    const auto* b = std::get_if<tk::event::PointerButton>(&e);
    if (!b || b->button != tk::PointerButton::Primary) continue;
    // Noted before the claim test, so a later press off the page also cancels a release on it.
    last_primary = b->pressed;
    if (!claims(ctx, page, b->pos)) continue;
    // Edges beyond kMaxEdges are dropped, but release below still follows them.
    if (out.edges.size() < kMaxEdges) out.edges.push_back({b->pos, b->pressed});
    if (!b->pressed) out.release = b->pos;
  }
  if (last_primary.value_or(true)) out.release.reset();
  if (input.pointer_pos && claims(ctx, page, *input.pointer_pos)) out.pointer = input.pointer_pos;
  out.interaction = interacted_at ? interacted_at : out.first_press();
  return out;
}

}  // namespace quarn_desktop::canvas::page_pointer
