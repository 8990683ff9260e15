/*
 * Converts points between one page's user space and the screen, and finds that page's comments by
 * index or by screen point. Both lookups pass records through the same candidate filter and return
 * nothing while comments are hidden. The point lookup builds each remaining record's screen
 * rectangles and tests the point against them. Pointers returned refer into the annotation list in
 * info, so they last only as long as its elements stay put.
 */
#include "quarn_desktop/tools/comments/state.hpp"

#include <algorithm>
#include <string_view>

#include "quarn_desktop/canvas/comment_place.hpp"
#include "quarn_desktop/canvas/crop.hpp"

namespace quarn_desktop::tools::comments {

namespace {

namespace tk = weft_ui::tk;

bool is_markup(std::string_view subtype) {
  return subtype == "Highlight" || subtype == "Underline" || subtype == "Squiggly" || subtype == "StrikeOut";
}

// Inclusive of the border; a point that is not a number is never inside.
bool inside(const tk::Rect& r, tk::Vec2 p) {
  return r.min.x <= p.x && p.x <= r.max.x && r.min.y <= p.y && p.y <= r.max.y;
}

}  // namespace

namespace state {

UserPoint PageCx::to_user(tk::Vec2 screen) const {
  // A failed conversion gives a default UserPoint, which callers cannot tell from a real result.
  if (const auto p = canvas::crop::to_user(xf, info.pages, page, screen)) return {p->first, p->second};
  return {};
}

tk::Vec2 PageCx::to_screen(UserPoint user) const {
  if (page >= info.pages.size()) return {};
  return xf.user_to_screen(info.pages[page], user.x, user.y);
}

bool PageCx::candidate(const Annotation& record) const {
  return record.page == page && !record.in_reply_to && !record.state && record.subtype != "Popup";
}

const Annotation* PageCx::get(std::size_t index) const {
  if (comments_hidden) return nullptr;
  // Matches the record's own index field, not its position in the list.
  for (const Annotation& a : info.annotations)
    if (a.index == index && candidate(a)) return &a;
  return nullptr;
}

std::vector<tk::Rect> PageCx::screen_rects(const Annotation& record) const {
  std::vector<tk::Rect> out;
  if (is_markup(record.subtype) && !record.quads.empty()) {
    out.reserve(record.quads.size());
    for (const auto& q : record.quads) {
      // Even entries are x and odd ones y, so corner order does not matter: {10,50, 90,50, 10,40,
      // 90,40} gives {10, 40, 90, 50}.
      const float x0 = std::min({q[0], q[2], q[4], q[6]}), x1 = std::max({q[0], q[2], q[4], q[6]});
      const float y0 = std::min({q[1], q[3], q[5], q[7]}), y1 = std::max({q[1], q[3], q[5], q[7]});
      out.push_back(xf.user_rect(info, page, {x0, y0, x1, y1}));
    }
    return out;
  }
  // Markup without quads also lands here and gets a single rectangle.
  const std::uint16_t rotation = page < info.pages.size() ? info.pages[page].rotation : 0;
  out.push_back(xf.user_rect(info, page, record.shown_rect(rotation)));
  return out;
}

const Annotation* PageCx::comment_at(tk::Vec2 point, const std::function<bool(const Annotation&)>& admit) const {
  if (comments_hidden) return nullptr;
  constexpr float kSlack = 3.0f;
  const Annotation* won = nullptr;
  for (const Annotation& a : info.annotations) {
    if (!candidate(a) || (admit && !admit(a))) continue;
    // The highest index wins whatever the list order: with hits 4, 7, 5, record 7 stays.
    if (won && a.index < won->index) continue;
    const auto rects = screen_rects(a);
    if (std::any_of(rects.begin(), rects.end(), [&](const tk::Rect& r) { return inside(r.expand(kSlack), point); }))
      won = &a;
  }
  return won;
}

Resized PageCx::adjusted_rect(const Annotation& record, const Gesture* gesture, std::optional<tk::Vec2> pointer,
                              bool shift, const quarn_engine::edit::Edit* waiting) const {
  return canvas::comment_place::adjusted_rect(xf, info, page, record, gesture, pointer, shift, waiting);
}

}  // namespace state

namespace input {

// A fill_sign record gets 5 even when its subtype is markup.
int layer(const state::Annotation& record) { return !record.fill_sign && is_markup(record.subtype) ? 3 : 5; }

}  // namespace input

}  // namespace quarn_desktop::tools::comments
