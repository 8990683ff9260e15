#pragma once
// Input settings of a context that frame logic may change while running:
// how far one wheel notch scrolls. Kept in the context's memory under a
// fixed identifier, so readers and writers need nothing else.

#include "weft_ui/tk/context.hpp"

namespace weft_ui::tk {

struct InputOptions {
  float line_scroll_points = 100.0f;  // points scrolled per wheel notch
};

inline Id input_options_id() { return Id::from("weft-input-options"); }

inline InputOptions input_options(const Context& ctx) {
  if (const auto* o = ctx.memory().get<InputOptions>(input_options_id())) return *o;
  return {};
}

inline void set_input_options(Context& ctx, const InputOptions& options) {
  ctx.memory().insert(input_options_id(), options);
}

}  // namespace weft_ui::tk
