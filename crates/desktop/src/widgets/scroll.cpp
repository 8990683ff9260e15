#include "quarn_desktop/widgets/scroll.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::widgets {

namespace {

tk::Id height_key(tk::Id id) { return id.with("content-height"); }

}  // namespace

void scroll_column(tk::Ui& ui, tk::Id id, tk::Rect rect, const std::function<void(tk::Ui&)>& body) {
  const tk::Id height_id = height_key(id);
  const float height = ui.ctx().memory().read<float>(height_id).value_or(rect.height());
  tk::ScrollAreaOptions options;
  options.content_size = {rect.width(), height};
  tk::scroll_area(ui, id, rect, options, [&](tk::ScrollBody& scroll) {
    tk::Ui& content = scroll.ui();
    const float top = content.cursor().y;
    body(content);
    // Nothing drawn leaves an empty rectangle: no content height then.
    const float bottom = content.min_rect().max.y;
    const float measured = std::isfinite(bottom) ? std::max(0.0f, bottom - top) : 0.0f;
    ui.ctx().memory().insert(height_id, measured);
    if (measured != height) ui.ctx().request_repaint();
  });
  ui.advance_past(rect);
}

void capped_scroll_list(tk::Ui& ui, tk::Id id, float max_height, const std::function<void(tk::Ui&)>& body) {
  const float measured = ui.ctx().memory().read<float>(height_key(id)).value_or(0.0f);
  const float width = std::max(1.0f, ui.available_size().x);
  scroll_column(ui, id, tk::Rect::from_min_size(ui.cursor(), {width, std::min(measured, max_height)}), body);
}

}  // namespace quarn_desktop::widgets
