#pragma once
// Plug-ins: named helpers registered with a context that see each pass's
// raw input before the context takes it, the pass once it has begun, and
// what the pass produced once it has ended.
// Frame logic uses them for work that must happen at the edge of the next
// pass, such as putting a synthetic event in front of its input.

#include <string_view>

#include "weft_ui/tk/input.hpp"

namespace weft_ui::tk {

class Context;
struct FrameOutput;

class Plugin {
 public:
  virtual ~Plugin() = default;
  // One plug-in of a name per context.
  virtual std::string_view name() const = 0;
  // The raw input of the next pass, before the context applies it. The pass
  // number has already advanced.
  virtual void on_input(Context& ctx, RawInput& raw) {
    (void)ctx;
    (void)raw;
  }
  // The pass has begun: its input is applied and its events may be edited.
  virtual void on_begin_pass(Context& ctx) { (void)ctx; }
  // The pass has ended: what it produced, its widget tree still readable
  // through the context.
  virtual void on_output(Context& ctx, const FrameOutput& out) {
    (void)ctx;
    (void)out;
  }
};

}  // namespace weft_ui::tk
