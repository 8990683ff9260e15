// Placing a stamp: a custom one's stored bytes become a picture stamp
// centred on the click, a standard one a stamp comment of its kind.

#include <optional>
#include <utility>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "tools/stamps_ui_canvas.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/create.hpp"

namespace quarn_desktop::tools::stamps_ui {

namespace {

// Where a primary click on free space of the page landed, on screen.
// Hovering the page shows the crosshair the stamp is placed with.
std::optional<weft_ui::tk::Vec2> clicked_at(canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
                                                    const canvas::page_input::PageGeom& geom) {
  const auto& r = geom.xf.screen;
  const auto over = [&](std::optional<weft_ui::tk::Vec2> p) {
    return p && p->x >= r.min.x && p->x <= r.max.x && p->y >= r.min.y && p->y <= r.max.y;
  };
  if (over(cx.pointer.pointer))
    view.hit_hints.claim(canvas::page_cursor::Layer::L0, {std::nullopt, weft_ui::tk::CursorIcon::Crosshair});
  if (!cx.document || !cx.response || !cx.response->clicked) return std::nullopt;
  const auto at = cx.pointer.release ? cx.pointer.release : cx.pointer.pointer;
  if (!over(at)) return std::nullopt;
  if (view.gesture_owner.owner_on(geom.page)) return std::nullopt;
  return *at;
}

}  // namespace

bool place(canvas::DocView& view, const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom,
           std::size_t index) {
  if (index >= cx.custom_stamps.size()) return false;
  const auto at = clicked_at(view, cx, geom);
  if (!at) return false;
  const auto user = canvas::page_input::to_user(geom, cx.document->info(), *at);
  if (!user) return false;
  const auto& stamp = cx.custom_stamps[index];
  if (!stamp.data) return false;
  quarn_engine::edit::AddPictureStamp add;
  add.name = stamp.name;
  add.picture = {stamp.file, stamp.data,
                 static_cast<std::size_t>(stamp.page)};
  add.author = cx.author;
  add.page = geom.page;
  // A rectangle of no size: the picture's own size, centred here.
  add.rect = {user->first, user->second, user->first, user->second};
  view.requests.queue_edit(std::move(add));
  return true;
}

bool place_standard(canvas::DocView& view, const canvas::page_input::PageToolCx& cx,
                    const canvas::page_input::PageGeom& geom, std::string_view kind_name) {
  namespace types = quarn_annot::types;
  const auto kind = types::stamp_kind_from_name(kind_name);
  if (!kind) return false;
  const auto at = clicked_at(view, cx, geom);
  if (!at) return false;
  const auto& pages = cx.document->info().pages;
  if (geom.page >= pages.size()) return false;
  // The stamp reads upright on the page as it is shown: its size is laid
  // out around the click in the page's view units, then taken back into
  // user space, which turns it sideways on a page with a quarter turn.
  const auto [w, h] = types::size(*kind);
  const weft_ui::tk::Vec2 v = geom.xf.screen_to_view(*at);
  const auto r = pages[geom.page].view_rect_to_user_exact(v.x - w / 2, v.y - h / 2, v.x + w / 2, v.y + h / 2);
  types::Shape::Stamp stamp;
  stamp.kind = *kind;
  stamp.rect = {r[0], r[1], r[2], r[3]};
  if (*kind >= types::StampKind::DynApproved && cx.stamp_by_line) stamp.by_line = *cx.stamp_by_line;
  types::NewAnnotation added;
  added.page = geom.page;
  added.shape = types::Shape{std::move(stamp)};
  added.style.color = quarn_annot::appearance::stamp_colour(*kind);
  added.style.width = 2;
  added.author = cx.author;
  view.requests.queue_edit(quarn_engine::edit::AddComment{std::move(added)});
  return true;
}

}  // namespace quarn_desktop::tools::stamps_ui
