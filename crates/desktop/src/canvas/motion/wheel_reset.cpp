#include "quarn_desktop/canvas/wheel_reset.hpp"

#include <memory>

namespace quarn_desktop::canvas::wheel_reset {

tk::Id pending_id(tk::Id viewport) { return tk::Id::from("quarn-wheel-reset-pending").with(viewport); }
tk::Id injected_id(tk::Id viewport) { return tk::Id::from("quarn-wheel-reset-injected").with(viewport); }
tk::Id applied_id(tk::Id viewport) { return tk::Id::from("quarn-wheel-reset-applied").with(viewport); }

tk::event::Wheel synthetic_event() {
  return tk::event::Wheel{{0, 0}, {}, tk::WheelUnit::Point, tk::WheelPhase::Cancel, tk::wheel_source_mouse};
}

void WheelReset::on_input(tk::Context& ctx, tk::RawInput& raw) {
  // The context has one viewport; the raw input is always its own.
  const tk::Id v = ctx.viewport_id();
  tk::Memory& memory = ctx.memory();
  memory.remove(applied_id(v));
  const std::optional<std::uint64_t> pending = memory.read<std::uint64_t>(pending_id(v));
  if (!pending) return;
  // The pass number has advanced for the pass this input starts; the same
  // number means no new frame began since the request.
  if (ctx.pass() == *pending) return;
  raw.events.insert(raw.events.begin(), tk::Event(synthetic_event()));
  memory.remove(pending_id(v));
  memory.insert(injected_id(v), true);
}

void WheelReset::on_begin_pass(tk::Context& ctx) {
  const tk::Id v = ctx.viewport_id();
  tk::Memory& memory = ctx.memory();
  if (memory.take<bool>(injected_id(v)) != true) return;
  std::vector<tk::Event>& events = ctx.input().events;
  if (events.empty()) return;
  const auto* w = std::get_if<tk::event::Wheel>(&events.front());
  if (!w || !(*w == synthetic_event())) return;
  events.erase(events.begin());
  memory.insert(applied_id(v), ctx.pass());
}

void request(tk::Context& ctx, std::uint64_t frame) {
  if (!ctx.has_plugin(kName)) ctx.add_plugin(std::make_shared<WheelReset>());
  ctx.memory().insert(pending_id(ctx.viewport_id()), frame);
}

}  // namespace quarn_desktop::canvas::wheel_reset
