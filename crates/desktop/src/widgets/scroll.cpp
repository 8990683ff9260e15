/*
 * Scrolls content whose height is not known beforehand: each frame measures what the content drew
 * and stores it for the next, asking for a repaint when it changed. Both public forms go through
 * measured_column; the capped one first reads the same stored height to size its viewport.
 */
#include "quarn_desktop/widgets/scroll.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/tk/scroll_area.hpp"
#include "weft_ui/tk/sticky_scroll.hpp"

namespace quarn_desktop::widgets {

namespace {

tk::Id height_key(tk::Id id) { return id.with("content-height"); }

// The measured column behind both forms; a following one keeps to the end
// of its content while it was there.
void measured_column(tk::Ui& ui, tk::Id id, tk::Rect rect, bool follow_end,
                     const std::function<void(tk::Ui&)>& body) {
  const tk::Id height_id = height_key(id);
  // Before the first measurement the content is taken to be as high as the viewport.
  const float height = ui.ctx().memory().read<float>(height_id).value_or(rect.height());
  tk::ScrollAreaOptions options;
  options.content_size = {rect.width(), height};
  const auto draw = [&](tk::ScrollBody& scroll) {
    tk::Ui& content = scroll.ui();
    const float top = content.cursor().y;
    body(content);
    // Nothing drawn leaves an empty rectangle: no content height then.
    const float bottom = content.min_rect().max.y;
    const float measured = std::isfinite(bottom) ? std::max(0.0f, bottom - top) : 0.0f;
    ui.ctx().memory().insert(height_id, measured);
    if (measured != height) ui.ctx().request_repaint();
  };
  if (follow_end)
    tk::sticky_scroll_area(ui, id, rect, options, draw);
  else
    tk::scroll_area(ui, id, rect, options, draw);
  // The cursor moves past the viewport, not past the content's full height.
  ui.advance_past(rect);
}

}  // namespace

void scroll_column(tk::Ui& ui, tk::Id id, tk::Rect rect, const std::function<void(tk::Ui&)>& body) {
  measured_column(ui, id, rect, false, body);
}

void capped_scroll_list(tk::Ui& ui, tk::Id id, float max_height, const std::function<void(tk::Ui&)>& body,
                        bool follow_end) {
  // Uses the key measured_column writes, so the list follows its content up to the cap: with a cap
  // of 200, content of 120 gives 120 and content of 500 gives 200. Unmeasured, it starts at zero
  // height.
  const float measured = ui.ctx().memory().read<float>(height_key(id)).value_or(0.0f);
  const float width = std::max(1.0f, ui.available_size().x);
  measured_column(ui, id, tk::Rect::from_min_size(ui.cursor(), {width, std::min(measured, max_height)}), follow_end,
                  body);
}

}  // namespace quarn_desktop::widgets
