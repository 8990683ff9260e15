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

// The last click on a link, to tell a second click within half a second.
struct LinkClick {
  double time = 0;
  std::size_t page = 0;
  std::size_t index = 0;
};

}  // namespace

std::optional<canvas::LinkRef> link_ref(const quarn_engine::document::Document& doc, std::size_t page,
                                        const std::optional<canvas::page_input::Owner>& owner) {
  const auto* link = owner ? std::get_if<canvas::page_input::Owner::Link>(&owner->value) : nullptr;
  if (!link) return std::nullopt;
  std::size_t n = 0;
  for (const auto& item : doc.links()) {
    if (item.page != page) continue;
    if (item.index == link->index) return canvas::LinkRef{page, n};
    ++n;
  }
  return std::nullopt;
}

bool link_drag(tk::Context& ctx, canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
               const canvas::page_input::PageGeom& geom, const std::optional<canvas::page_input::Owner>& owner,
               const std::optional<canvas::page_input::Owner>& right_clicked) {
  const page_drag::Outcome out =
      page_drag::drag(ctx, view, cx, geom, kDrag, kMinSide, starts_link, page_drag::Begin::AtPress);
  if (out.rect) view.requests.new_link = canvas::NewLinkRequest{geom.page, *out.rect};
  if (!cx.pointer.pointer || !geom.xf.screen.contains(*cx.pointer.pointer)) return out.active;
  view.hit_hints.claim(canvas::page_cursor::Layer::L0, {std::nullopt, tk::CursorIcon::Crosshair});
  if (!cx.document || !cx.response || out.active) return out.active;
  // What the router gave the gesture decides: a click on a link selects it
  // (a second click on it within half a second opens its properties); a
  // click that nothing owns lets go; a click something else owns (a
  // comment, a field) leaves the selected link as it is.
  const tk::Id record = tk::Id::from("link-click").with(static_cast<std::uint64_t>(view.doc.value));
  if (cx.response->secondary_clicked)
    if (const auto hit = link_ref(*cx.document, geom.page, right_clicked)) {
      view.requests.selected_link = hit;
      view.requests.context_link = hit;
      return true;
    }
  if (!cx.response->clicked) return out.active;
  if (!owner) {
    view.requests.selected_link.reset();
    ctx.memory().remove(record);
    return out.active;
  }
  const auto hit = link_ref(*cx.document, geom.page, owner);
  if (!hit) return out.active;
  const double now = ctx.input().time;
  const auto last = ctx.memory().read<LinkClick>(record);
  // The toolkit's own double click counts too: its interval may be the
  // desktop's rather than half a second.
  const bool second = ctx.input().released_clicks(tk::PointerButton::Primary) >= 2 ||
                      (last && last->page == geom.page && last->index == hit->index && now - last->time >= 0 &&
                       now - last->time < 0.5);
  view.requests.selected_link = hit;
  if (second) {
    view.requests.link_properties = hit;
    ctx.memory().remove(record);
  } else {
    ctx.memory().insert(record, LinkClick{now, geom.page, hit->index});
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
