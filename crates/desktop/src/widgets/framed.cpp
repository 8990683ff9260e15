/*
 * Draws content on a filled, rounded frame. The fill has to be painted before the content, whose
 * height is known only afterwards, so it uses the height stored in the last frame; the first frame
 * has no fill, and a changed height asks for another one.
 */
#include "quarn_desktop/widgets/framed.hpp"

namespace quarn_desktop::widgets {

void framed(tk::Ui& ui, tk::Id id, tk::Color32 fill, float margin, const std::function<void(tk::Ui&)>& add,
            std::optional<float> content_width) {
  const tk::Id key = id.with("frame-height");
  // The given width excludes the margins: 200 with a margin of 8 makes a frame 216 wide.
  const float width = content_width ? *content_width + 2.0f * margin : ui.available_rect().width();
  const tk::Vec2 top = ui.cursor();
  const float last = ui.ctx().memory().read<float>(key).value_or(0.0f);
  if (last > 0.0f) ui.painter().rect_filled(tk::Rect::from_min_size(top, {width, last}), 6.0f, fill);
  const tk::Rect inner =
      tk::Rect::from_min_max({top.x + margin, top.y + margin}, {top.x + width - margin, ui.max_rect().max.y});
  tk::Ui body = ui.child_with_id(inner, id);
  add(body);
  const float height = body.min_rect().height() + 2.0f * margin;
  ui.ctx().memory().insert(key, height);
  ui.advance_past(tk::Rect::from_min_size(top, {width, height}));
  if (last != height) ui.ctx().request_repaint();
}

}  // namespace quarn_desktop::widgets
