/*
 * Lets a list pass over items outside the clip rectangle by reserving the height they had when
 * last drawn at the same width. Callers ask skip_if_hidden first; on false they draw the item and
 * then call remember_height with the cursor's y from before it.
 */
#include "weft_ui/tk/virtual_list.hpp"

#include <cmath>

namespace weft_ui::tk {

namespace {

struct Measured {
  float width = 0.0f;
  float height = 0.0f;
};

Id key(Id id) { return id.with("virtual-list-height"); }

}  // namespace

bool skip_if_hidden(Ui& ui, Id id) {
  auto m = ui.ctx().memory().read<Measured>(key(id));
  if (!m) return false;
  const float width = ui.available_size().x;
  // A new width rewraps the item, so the old height says nothing.
  if (!(std::fabs(width - m->width) < 0.5f)) return false;
  const Rect would = Rect::from_min_size(ui.cursor(), {width, m->height});
  if (would.intersects(ui.clip_rect())) return false;
  ui.allocate_space({width, m->height});
  return true;
}

void remember_height(Ui& ui, Id id, float top) {
  // The cursor already stands past the item spacing, so that is taken off: from top 100 to cursor
  // 134 with spacing 4 leaves 30.
  const float height = ui.cursor().y - top - ui.spacing().item_spacing.y;
  if (!(height > 0.0f) || !std::isfinite(height)) return;
  ui.ctx().memory().insert(key(id), Measured{ui.available_size().x, height});
}

}  // namespace weft_ui::tk
