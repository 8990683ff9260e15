#pragma once
// Typed drag-and-drop: a drag source sets a payload of any type when its
// drag starts; targets look at it while the pointer hovers them and take it
// on the frame the button is released. A payload nobody took ends with the
// release: from the next frame on it is gone.

#include <any>
#include <optional>

#include "weft_ui/tk/context.hpp"

namespace weft_ui::dnd {

namespace detail {
struct Held {
  std::any value;
  std::optional<tk::Vec2> origin;  // where the press that began the drag went down
};
inline tk::Id slot() { return tk::Id::from("weft-dnd-payload"); }
// Whether a drag can still be under way: the primary button is held, or it
// was let go in this very frame.
inline bool live(const tk::Context& ctx, const Held& held) {
  const tk::InputState& in = ctx.input();
  return (in.is_down(tk::PointerButton::Primary) || in.released(tk::PointerButton::Primary)) &&
         in.press_origin == held.origin;
}
}  // namespace detail

template <typename T>
void set_payload(tk::Context& ctx, T value) {
  ctx.memory().insert(detail::slot(), detail::Held{std::any(std::move(value)), ctx.input().press_origin});
}

// The payload while a drag of that type is under way.
template <typename T>
const T* payload(const tk::Context& ctx) {
  const auto* held = ctx.memory().get<detail::Held>(detail::slot());
  if (!held || !detail::live(ctx, *held)) return nullptr;
  return std::any_cast<T>(&held->value);
}

// The payload of that type on the frame the button is released; the drag
// ends with it.
template <typename T>
std::optional<T> take_on_release(tk::Context& ctx) {
  if (!ctx.input().released(tk::PointerButton::Primary)) return std::nullopt;
  const T* value = payload<T>(ctx);
  if (!value) return std::nullopt;
  std::optional<T> out(*value);
  ctx.memory().remove(detail::slot());
  return out;
}

// Drops the payload of a drag that was cancelled rather than released.
inline void cancel(tk::Context& ctx) { ctx.memory().remove(detail::slot()); }

inline bool dragging(const tk::Context& ctx) {
  const auto* held = ctx.memory().get<detail::Held>(detail::slot());
  return held && detail::live(ctx, *held);
}

}  // namespace weft_ui::dnd
