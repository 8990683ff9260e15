/*
 * Paints a ring of dots whose angles come from the frame clock, so nothing is kept between frames.
 */
#include "widgets/spinner.hpp"

#include <cmath>
#include <numbers>

namespace quarn_desktop::widgets {

void spinner(tk::Ui& ui, tk::Color32 colour) {
  const tk::Response r = ui.allocate_exact({18.0f, 18.0f}, tk::Sense::hover(), ui.make_id("spinner"));
  const double t = ui.ctx().input().time;
  const tk::Vec2 c = r.rect.center();
  constexpr int kDots = 8;
  for (int i = 0; i < kDots; ++i) {
    const double a = 2.0 * std::numbers::pi * i / kDots + t * 4.0;
    // Goes from 1/8 for the first dot to 8/8 for the last, so no dot vanishes.
    const float fade = static_cast<float>(i + 1) / kDots;
    ui.painter().circle_filled(
        {c.x + 7.0f * static_cast<float>(std::cos(a)), c.y + 7.0f * static_cast<float>(std::sin(a))}, 1.6f,
        colour.scaled(fade));
  }
  // Without this the ring would stand still until something else caused a frame.
  ui.ctx().request_repaint();
}

}  // namespace quarn_desktop::widgets
