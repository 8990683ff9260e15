// The link tool's rectangle drag.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/link_ui_canvas.hpp"
#include "quarn_engine/document.hpp"
#include "tools/page_drag.hpp"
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

// The page's link under the point, within 2 points of its rectangle, as
// the view's link references count it (its place among the page's links
// of the document's list); the last, topmost one wins.
std::optional<std::size_t> link_at(const quarn_engine::document::Document& doc, const canvas::page_input::PageGeom& geom,
                                   tk::Vec2 point) {
  std::optional<std::size_t> found;
  std::size_t n = 0;
  for (const auto& item : doc.links()) {
    if (item.page != geom.page) continue;
    const tk::Rect r = geom.xf.user_rect(doc.info(), geom.page,
                                         {static_cast<float>(item.left), static_cast<float>(item.bottom),
                                          static_cast<float>(item.right), static_cast<float>(item.top)});
    if (r.expand(2.0f).contains(point)) found = n;
    ++n;
  }
  return found;
}

// The last click on a link, to tell a second click within half a second.
struct LinkClick {
  double time = 0;
  std::size_t page = 0;
  std::size_t index = 0;
};

}  // namespace

bool link_drag(tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
               const canvas::page_input::PageGeom& geom) {
  const page_drag::Outcome out = page_drag::drag(ctx, view, cx, geom, kDrag, kMinSide, starts_link);
  if (out.rect) view.requests.new_link = canvas::NewLinkRequest{geom.page, *out.rect};
  if (!cx.pointer.pointer || !geom.xf.screen.contains(*cx.pointer.pointer)) return out.active;
  view.hit_hints.claim(canvas::page_cursor::Layer::L0, {std::nullopt, tk::CursorIcon::Crosshair});
  if (!cx.document || !cx.response || out.active) return out.active;
  // A click selects the link under it (a second click on it within half a
  // second opens its properties); a click beside every link lets go.
  const tk::Id record = tk::Id::from("link-click").with(static_cast<std::uint64_t>(view.doc.value));
  const std::optional<std::size_t> hit = link_at(*cx.document, geom, *cx.pointer.pointer);
  if (cx.response->secondary_clicked && hit) {
    view.requests.selected_link = canvas::LinkRef{geom.page, *hit};
    view.requests.context_link = view.requests.selected_link;
    return true;
  }
  if (!cx.response->clicked) return out.active;
  if (!hit) {
    view.requests.selected_link.reset();
    ctx.memory().remove(record);
    return out.active;
  }
  const double now = ctx.input().time;
  const auto last = ctx.memory().read<LinkClick>(record);
  // The toolkit's own double click counts too: its interval may be the
  // desktop's rather than half a second.
  const bool second = ctx.input().released_clicks(tk::PointerButton::Primary) >= 2 ||
                      (last && last->page == geom.page && last->index == *hit && now - last->time >= 0 &&
                       now - last->time < 0.5);
  view.requests.selected_link = canvas::LinkRef{geom.page, *hit};
  if (second) {
    view.requests.link_properties = canvas::LinkRef{geom.page, *hit};
    ctx.memory().remove(record);
  } else {
    ctx.memory().insert(record, LinkClick{now, geom.page, *hit});
  }
  return true;
}

void link_overlay(tk::Context& ctx, const tk::Painter& painter, const canvas::DocView& view,
                  const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom) {
  constexpr tk::Color32 kAccent = tk::Color32::rgb(20, 115, 230);
  // The accent at 60 %, each channel rounded down after adding a half.
  constexpr tk::Color32 kOther = tk::Color32::premultiplied(12, 69, 138, 153);
  // The page's links, outside their rectangles: the selected one bold.
  if (cx.document) {
    std::size_t n = 0;
    for (const auto& item : cx.document->links()) {
      if (item.page != geom.page) continue;
      const bool selected = view.requests.selected_link == canvas::LinkRef{geom.page, n++};
      const tk::Rect r = geom.xf.user_rect(cx.document->info(), geom.page,
                                           {static_cast<float>(item.left), static_cast<float>(item.bottom),
                                            static_cast<float>(item.right), static_cast<float>(item.top)});
      if (!r.is_positive()) continue;
      const float width = selected ? 2.0f : 1.0f;
      painter.rect_stroke(r.expand(width / 2), 0.0f, {width, selected ? kAccent : kOther});
    }
  }
  // The rectangle being drawn, inside its edge.
  if (const auto box = page_drag::shown(ctx, view, cx, geom, kDrag)) {
    painter.rect_filled(*box, 0.0f, kAccent.scaled(0.08f));
    painter.rect_stroke(box->shrink(0.5f), 0.0f, {1.0f, kAccent});
  }
}

}  // namespace quarn_desktop::tools::link_ui
