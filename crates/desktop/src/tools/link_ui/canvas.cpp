// The link tool's rectangle drag.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/link_ui_canvas.hpp"
#include "quarn_desktop/tools/page_drag.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::link_ui {

namespace tk = weft_ui::tk;

namespace {

constexpr std::string_view kDrag = "link-rect";
constexpr float kMinSide = 4.0f;

// A new link may be drawn over free space and over an existing link.
bool starts_link(const canvas::DocView& view, const canvas::page_input::PageGeom& geom, tk::Vec2) {
  const auto owner = view.gesture_owner.owner_on(geom.page);
  return !owner || std::holds_alternative<canvas::page_input::Owner::Link>(owner->value);
}

}  // namespace

bool link_drag(tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
               const canvas::page_input::PageGeom& geom) {
  const page_drag::Outcome out = page_drag::drag(ctx, view, cx, geom, kDrag, kMinSide, starts_link);
  if (out.rect) view.requests.new_link = canvas::NewLinkRequest{geom.page, *out.rect};
  if (cx.pointer.pointer && geom.xf.screen.contains(*cx.pointer.pointer))
    view.hit_hints.claim(canvas::page_cursor::Layer::L0, {std::nullopt, tk::CursorIcon::Crosshair});
  return out.active;
}

void link_overlay(tk::Context& ctx, const tk::Painter& painter, const canvas::DocView& view,
                  const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom) {
  constexpr tk::Color32 kAccent = tk::Color32::rgb(20, 115, 230);
  // The accent at 60 %, each channel rounded down after adding a half.
  constexpr tk::Color32 kOther = tk::Color32::premultiplied(12, 69, 138, 153);
  // The page's links, outside their rectangles: the selected one bold.
  if (cx.document)
    for (const auto& link : cx.document->info().links) {
      if (link.page != geom.page) continue;
      const tk::Rect r = geom.xf.user_rect(cx.document->info(), geom.page, link.rect);
      if (!r.is_positive()) continue;
      const bool selected = view.requests.selected_link == canvas::LinkRef{geom.page, link.index};
      const float width = selected ? 2.0f : 1.0f;
      painter.rect_stroke(r.expand(width / 2), 0.0f, {width, selected ? kAccent : kOther});
    }
  // The rectangle being drawn, inside its edge.
  if (const auto box = page_drag::shown(ctx, view, cx, geom, kDrag)) {
    painter.rect_filled(*box, 0.0f, kAccent.scaled(0.08f));
    painter.rect_stroke(box->shrink(0.5f), 0.0f, {1.0f, kAccent});
  }
}

}  // namespace quarn_desktop::tools::link_ui
