// Placing a custom stamp: its stored bytes become a picture stamp centred
// on the click.

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/stamps_ui_canvas.hpp"
#include "quarn_engine/document.hpp"
#include "quarn_platform/base64.hpp"

namespace quarn_desktop::tools::stamps_ui {

bool place(canvas::DocView& view, const canvas::page_input::PageToolCx& cx, const canvas::page_input::PageGeom& geom,
           std::size_t index) {
  if (index >= cx.custom_stamps.size() || !cx.document || !cx.response || !cx.response->clicked) return false;
  const auto at = cx.pointer.release ? cx.pointer.release : cx.pointer.pointer;
  const auto& r = geom.xf.screen;
  if (!at || at->x < r.min.x || at->x > r.max.x || at->y < r.min.y || at->y > r.max.y) return false;
  if (view.gesture_owner.owner_on(geom.page)) return false;
  const auto user = canvas::page_input::to_user(geom, cx.document->info(), *at);
  if (!user) return false;
  const auto& stamp = cx.custom_stamps[index];
  auto bytes = quarn_platform::base64::decode(stamp.data);
  if (!bytes) {
    view.requests.error = "The stamp \u201c" + stamp.name + "\u201d could not be read";
    return true;
  }
  quarn_engine::edit::AddPictureStamp add;
  add.name = stamp.name;
  add.picture = {stamp.file, std::make_shared<const std::vector<std::uint8_t>>(std::move(*bytes)),
                 static_cast<std::size_t>(stamp.page)};
  add.author = cx.author;
  add.page = geom.page;
  // A rectangle of no size: the picture's own size, centred here.
  add.rect = {user->first, user->second, user->first, user->second};
  view.requests.queue_edit(std::move(add));
  return true;
}

}  // namespace quarn_desktop::tools::stamps_ui
