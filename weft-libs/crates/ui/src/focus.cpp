/*
 * Reports true in the pass where the window loses focus; the state is kept per viewport, so
 * repeated calls in one pass agree and a gap between passes reports no loss.
 */
#include "weft_ui/focus.hpp"

namespace weft_ui::focus {

bool lost(tk::Context& ctx) {
  const bool now_focused = ctx.input().window_focused;
  const std::uint64_t pass = ctx.pass();
  tk::Id key = ctx.viewport_id().with("window-focus-seen");
  bool previous = now_focused;
  bool now = now_focused;
  if (const Seen* seen = ctx.memory().get<Seen>(key)) {
    if (seen->pass == pass) {
      previous = seen->previous;
      now = seen->current;
    } else if (seen->pass + 1 == pass) {
      previous = seen->current;
    }
  }
  ctx.memory().insert(key, Seen{pass, previous, now});
  return previous && !now;
}

}  // namespace weft_ui::focus
