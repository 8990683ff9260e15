// Crop, MarqueeZoom and Snapshot drags on a page.

#include "quarn_desktop/tools/area_tools/area_tools.hpp"

#include <algorithm>
#include <variant>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_engine/edit.hpp"
#include "tools/page_drag.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::area_tools {

using namespace canvas;

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;

namespace {

constexpr std::string_view kCrop = "crop";
constexpr std::string_view kArea = "area";
// A crop narrower or lower than this is a slip of the hand, not a crop.
constexpr float kMinCrop = 4.0f;
const tk::Color32 kOutline = tk::Color32::rgb(20, 115, 230);

bool free_page(const DocView& view, const page_input::PageGeom& geom, tk::Vec2) {
  return !view.gesture_owner.owner_on(geom.page);
}

bool is_crop(const state::QuickTool& tool) { return std::holds_alternative<state::tool::Crop>(tool); }
bool is_area(const state::QuickTool& tool) {
  return std::holds_alternative<state::tool::MarqueeZoom>(tool) || std::holds_alternative<state::tool::Snapshot>(tool);
}

bool inside(const tk::Rect& r, tk::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

}  // namespace

snapshot::MarkedArea marked_area(const xform::PageXform& xf, std::size_t page, tk::Rect screen) {
  snapshot::MarkedArea area;
  area.page = page;
  area.screen = {screen.min.x, screen.min.y, screen.max.x, screen.max.y};
  // The page is rendered without the view's turn, so the area is measured
  // on the page as it lies before that turn.
  const tk::Vec2 a = xf.screen_to_view(screen.min), b = xf.screen_to_view(screen.max);
  area.page_rect = {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
  return area;
}

bool page_input(tk::Context& ctx, DocView& view, const page_input::PageToolCx& cx, const page_input::PageGeom& geom) {
  if (!cx.document || geom.page >= cx.document->info().pages.size()) return false;
  const bool crop = is_crop(cx.tool);
  if (!crop && !is_area(cx.tool)) return false;
  const tk::Rect page = geom.xf.screen;
  const bool hovering = cx.pointer.pointer && inside(page, *cx.pointer.pointer);
  if (hovering)
    view.hit_hints.claim(page_cursor::Layer::L0,
                         {std::nullopt, !crop || cx.edit_enabled ? tk::CursorIcon::Crosshair : tk::CursorIcon::NotAllowed});

  if (crop) {
    // A double click opens Set Page Boxes on this page.
    if (hovering && cx.response && ctx.input().released_clicks(tk::PointerButton::Primary) >= 2) {
      view.current_page = geom.page;
      view.requests.page_boxes_dialog = true;
      return true;
    }
    if (!cx.edit_enabled) return false;
    const auto out = tools::page_drag::drag(ctx, view, cx, geom, kCrop, kMinCrop, free_page);
    if (out.rect) {
      const auto& r = *out.rect;
      view.requests.queue_edit(edit::Edit(edit::SetPageBox{
          quarn_organize::boxes::BoxChange{quarn_organize::boxes::BoxChange::Rect{r[0], r[1], r[2], r[3]}},
          {geom.page},
          quarn_organize::boxes::PageBox::Crop}));
    }
    return out.active;
  }

  // Marquee and snapshot: whatever was dragged, or the point clicked, is
  // the area; the canvas decides after drawing what a tiny one means.
  const auto out = tools::page_drag::drag(ctx, view, cx, geom, kArea, 0.0f, free_page);
  if (out.screen) {
    view.snapshot.marked = marked_area(geom.xf, geom.page, *out.screen);
    return true;
  }
  if (!out.active && cx.response && cx.response->clicked && cx.pointer.release && inside(page, *cx.pointer.release)) {
    const tk::Vec2 at = *cx.pointer.release;
    view.snapshot.marked = marked_area(geom.xf, geom.page, tk::Rect::from_min_max(at, at));
    return true;
  }
  return out.active;
}

void overlay(tk::Context& ctx, const tk::Painter& painter, const DocView& view, const page_input::PageToolCx& cx,
             const page_input::PageGeom& geom) {
  const bool crop = is_crop(cx.tool);
  if (!crop && !is_area(cx.tool)) return;
  auto box = tools::page_drag::shown(ctx, view, cx, geom, crop ? kCrop : kArea);
  if (!box) return;
  const tk::Rect page = geom.xf.screen;
  const tk::Rect r = box->intersect(page);
  if (crop) {
    // Everything outside the selection is dimmed: the bands above and below
    // across the page, and the parts left and right at its height.
    const tk::Color32 dim = tk::Color32::premultiplied(0, 0, 0, 70);
    painter.rect_filled(tk::Rect::from_min_max(page.min, {page.max.x, r.min.y}), 0, dim);
    painter.rect_filled(tk::Rect::from_min_max({page.min.x, r.max.y}, page.max), 0, dim);
    painter.rect_filled(tk::Rect::from_min_max({page.min.x, r.min.y}, {r.min.x, r.max.y}), 0, dim);
    painter.rect_filled(tk::Rect::from_min_max({r.max.x, r.min.y}, {page.max.x, r.max.y}), 0, dim);
  }
  painter.rect_stroke(r, 0.0f, {1.0f, kOutline});
}

}  // namespace quarn_desktop::tools::area_tools
