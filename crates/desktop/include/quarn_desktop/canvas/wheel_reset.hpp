#pragma once
// Clears the toolkit's leftover wheel movement after the canvas took the
// wheel: the next pass that starts after a new frame gets a synthetic wheel
// cancel in front of its input, which the toolkit processes and which is
// then removed before any other code sees it.

#include <cstdint>
#include <string_view>

#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::wheel_reset {

namespace tk = weft_ui::tk;

inline constexpr std::string_view kName = "quarn-wheel-reset";

// The temporary values, keyed with the viewport: the frame that asked for a
// reset, the reset event was injected into this pass, the pass in which it
// took effect.
tk::Id pending_id(tk::Id viewport);
tk::Id injected_id(tk::Id viewport);
tk::Id applied_id(tk::Id viewport);

// The injected event: no movement, unit point, phase cancel, mouse source,
// no modifiers.
tk::event::Wheel synthetic_event();

class WheelReset final : public tk::Plugin {
 public:
  std::string_view name() const override { return kName; }
  void on_input(tk::Context& ctx, tk::RawInput& raw) override;
  void on_begin_pass(tk::Context& ctx) override;
};

// Registers the plug-in when the context has none and asks for a reset
// after `frame`.
void request(tk::Context& ctx, std::uint64_t frame);

}  // namespace quarn_desktop::canvas::wheel_reset
