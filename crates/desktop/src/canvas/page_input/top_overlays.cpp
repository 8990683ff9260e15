/*
 * Draws marks that lie over a page: shaded comparison differences, then the fading flash outline.
 * Both come from the view's state and are filtered to the page being drawn, so one call handles
 * one page. The flash keeps its clock in the view, and drawing it starts the clock, fades the
 * outline and finally clears it.
 */
#include <algorithm>
#include <array>

#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/canvas/page_tool.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::canvas::page_input {

namespace tk = weft_ui::tk;

namespace {

xform::UserRect user_rect(const std::array<double, 4>& r) {
  return {static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2]), static_cast<float>(r[3])};
}

}  // namespace

std::optional<std::pair<double, double>> to_user(const PageGeom& geom, const xform::DocInfo& info, tk::Vec2 screen) {
  return crop::to_user(geom.xf, info.pages, geom.page, screen);
}

void page_top_overlays(tk::Context& ctx, const tk::Painter& painter, DocView& view, const xform::DocInfo& info,
                       const PageGeom& geom) {
  if (geom.page >= info.pages.size()) return;
  // Layer 19: each difference grown by 1.5, its colour bytes at 28 %.
  for (const CompareShade& s : view.compare_shading) {
    if (s.page != geom.page) continue;
    const tk::Rect r = geom.xf.user_rect(info, s.page, user_rect(s.rect));
    if (!r.is_positive()) continue;
    // Adding 0.5 before the cast rounds to nearest: 100 gives 28.5 and becomes 28, 255 gives 71.9
    // and becomes 71. Alpha is scaled along with the colours because they are premultiplied.
    const auto part = [](std::uint8_t v) {
      return static_cast<std::uint8_t>(std::clamp(static_cast<double>(v) * 0.28 + 0.5, 0.0, 255.0));
    };
    painter.rect_filled(r.expand(1.5f), 2.0f,
                        tk::Color32::premultiplied(part(s.rgba[0]), part(s.rgba[1]), part(s.rgba[2]), part(s.rgba[3])));
  }
  // Layer 20: the flash, outlined outside the rectangle grown by 4, fading.
  if (!view.flash || view.flash->page != geom.page) return;
  const double now = ctx.input().time;
  // A start of 0 means not yet shown: the time counts from the first frame that draws the flash's
  // page, not from when the flash was set.
  if (view.flash->start == 0) view.flash->start = now;
  const double elapsed = now - view.flash->start;
  if (!(elapsed < Flash::kSeconds)) {
    view.flash.reset();
    return;
  }
  const auto alpha =
      static_cast<std::uint8_t>(std::clamp((Flash::kSeconds - elapsed) / Flash::kSeconds * 255.0, 0.0, 255.0));
  const tk::Rect r = geom.xf.user_rect(info, geom.page, user_rect(view.flash->rect));
  constexpr float kWidth = 2.5f;
  if (r.min.x <= r.max.x && r.min.y <= r.max.y)
    painter.rect_stroke(r.expand(4.0f + kWidth * 0.5f), 3.0f,
                        {kWidth, tk::Color32::rgb(27, 99, 224).scaled(static_cast<float>(alpha) / 255.0f)});
  // The fade needs further frames even when no input arrives.
  ctx.request_repaint();
}

}  // namespace quarn_desktop::canvas::page_input
