#include "quarn_desktop/tools/object_ui/object_input.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/crop.hpp"
#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::object_ui {

namespace tk = weft_ui::tk;

namespace {

constexpr tk::Color32 kAccent{20, 115, 230, 255};
constexpr std::uint8_t kMoving = 0;

tk::Rect on_screen(const ObjectInput& in, const quarn_content::Rect& r) {
  return in.xf.user_rect(in.document->info(), in.page,
                         {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                          static_cast<float>(r.y1)});
}

bool same(const EditableObject& a, const EditableObject& b) {
  return a.kind == b.kind && a.index == b.index;
}

}  // namespace

bool inside_clipped(tk::Rect rect, tk::Rect clip, tk::Vec2 p) {
  return rect.contains(p) && clip.contains(p);
}

bool object_input(tk::Context& ctx, const tk::Painter& painter, const ObjectInput& in,
                  canvas::DocView& view) {
  if (!in.document || in.page >= in.document->info().pages.size()) return false;
  ObjectSelection& s = view.objects;
  const bool mine = s.page == in.page && !s.objects.empty();
  const auto& shown = s.moved ? *s.moved : s.objects;
  if (mine)
    for (const auto& o : shown)
      painter.rect_stroke(on_screen(in, o.rect).expand(2.0f), 0.0f, {1.5f, kAccent});
  if (!in.interact) return false;

  const auto& pages = in.document->info().pages;
  // A drag of the selection.
  if (mine && s.gesture == kMoving) {
    const auto from = s.press_user.value_or(std::pair{0.0, 0.0});
    const auto to =
        canvas::crop::to_user(in.xf, pages, in.page, in.pointer.value_or(*s.press)).value_or(from);
    const double dx = to.first - from.first, dy = to.second - from.second;
    const tk::Vec2 shift = in.pointer.value_or(*s.press) - *s.press;
    for (const auto& o : s.objects)
      painter.rect_stroke(on_screen(in, o.rect).translate(shift), 0.0f, {1.0f, kAccent});
    if ((in.response && in.response->drag_stopped) || !in.primary_down) {
      s.gesture = kNoGesture;
      if (dx != 0 || dy != 0) {
        view.requests.queue_edit(s.move_by(in.page, dx, dy));
        s.clear();
      }
    }
    return true;
  }
  if (mine && in.response && in.response->drag_started && in.press_origin)
    for (const auto& o : s.objects)
      if (on_screen(in, o.rect).expand(2.0f).contains(*in.press_origin)) {
        s.gesture = kMoving;
        s.press = *in.press_origin;
        s.press_user = canvas::crop::to_user(in.xf, pages, in.page, *in.press_origin);
        return true;
      }

  // Delete and Backspace take the selection away in one step.
  if (mine && !ctx.wants_keyboard_input() &&
      (ctx.input().key_pressed(tk::Key::Delete) || ctx.input().key_pressed(tk::Key::Backspace))) {
    std::vector<ObjectTarget> targets;
    for (const auto& o : s.objects) targets.push_back({o.kind, o.index});
    if (auto change = delete_edit(in.page, targets)) view.requests.queue_edit(std::move(*change));
    s.clear();
    return true;
  }

  // Clicks: a modified one adds or removes the object under the pointer.
  const bool clicked =
      in.response && in.response->clicked && in.pointer && in.xf.screen.contains(*in.pointer);
  if (!clicked) return false;
  if (!modified(ctx)) {
    if (!s.objects.empty() && s.page == in.page) s.clear();
    return false;
  }
  const Inventory listed = s.inventory(*in.document, in.page);
  if (!listed) {
    s.message = listed.error();
    return true;
  }
  std::optional<EditableObject> hit;
  // Added items come first in the listing and lie above the page's own
  // objects; among those the later are drawn on top.
  for (auto it = listed->rbegin(); it != listed->rend(); ++it)
    if (inside_clipped(on_screen(in, it->rect), painter.clip_rect(), *in.pointer)) {
      if (!hit || it->kind == ObjectKind::Added) hit = *it;
    }
  if (!hit) return true;
  leave_single(view);
  if (s.page != in.page) s.clear();
  s.page = in.page;
  s.moved.reset();
  const auto found =
      std::find_if(s.objects.begin(), s.objects.end(), [&](const auto& o) { return same(o, *hit); });
  if (found != s.objects.end())
    s.objects.erase(found);
  else
    s.objects.push_back(*hit);
  return true;
}

}  // namespace quarn_desktop::tools::object_ui
