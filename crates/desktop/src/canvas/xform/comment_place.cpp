/*
 * Works out where a comment is drawn while a move or resize of it is still under way.
 * adjusted_rect starts from the record's own rectangle and lets a waiting edit win over a live
 * gesture, so the comment does not jump back before the edit is applied. queued_move finds a
 * waiting move, also inside a batch.
 */
#include "quarn_desktop/canvas/comment_place.hpp"

#include <algorithm>
#include <cstdint>
#include <variant>

namespace quarn_desktop::canvas::comment_place {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;
namespace gesture = tool_states::comments::state::gesture;

std::optional<edit::Point> queued_move(const edit::Edit& waiting, const CommentKey& key) {
  auto of = [&](const edit::Edit& e) -> std::optional<edit::Point> {
    if (const auto* m = std::get_if<edit::MoveComment>(&e.value);
        m && m->target.page == key.first && m->target.index == key.second)
      return m->offset;
    return std::nullopt;
  };
  if (auto offset = of(waiting)) return offset;
  // A batch is searched one level deep, and the first move of this comment wins; offsets of
  // several moves are not added up.
  if (const auto* batch = std::get_if<edit::Batch>(&waiting.value))
    for (const edit::Edit& e : batch->edits)
      if (auto offset = of(e)) return offset;
  return std::nullopt;
}

Resized adjusted_rect(const xform::PageXform& xf, const xform::DocInfo& info, std::size_t page,
                      const quarn_render::inspect::model::Annotation& record, const Gesture* gesture,
                      std::optional<tk::Vec2> pointer, bool shift, const edit::Edit* waiting) {
  // A page outside the document gives a default Resized, before any page data is read.
  if (page >= info.pages.size()) return {};
  const auto& shown_page = info.pages[page];
  const std::uint16_t rotation = shown_page.rotation;
  const tk::Rect base = xf.user_rect(info, page, record.shown_rect(rotation));
  const auto screen = [&](double x, double y) { return xf.user_to_screen(shown_page, x, y); };
  const CommentKey key{page, record.index};
  if (waiting) {
    // The offset is a distance in user space, so the screen position of the origin is subtracted.
    // That keeps the scale, turn and y flip of the page but drops its position on screen.
    if (const auto offset = queued_move(*waiting, key)) return {base.translate(screen(offset->x, offset->y) - screen(0, 0))};
    if (const auto* z = std::get_if<edit::ResizeComment>(&waiting->value);
        z && z->target.page == key.first && z->target.index == key.second) {
      // The new /Rect as the page shows it: a comment that keeps upright
      // turns about its upper-left corner on a turned page.
      const auto s = record.shown({z->rect.x0, z->rect.y0, z->rect.x1, z->rect.y1}, rotation);
      const tk::Vec2 p = screen(s[0], s[1]), q = screen(s[2], s[3]);
      // Turning the page or flipping y can swap which corner is the smaller one, so the rectangle
      // is rebuilt from the minima and maxima.
      return {tk::Rect::from_min_max({std::min(p.x, q.x), std::min(p.y, q.y)}, {std::max(p.x, q.x), std::max(p.y, q.y)})};
    }
  }
  // A gesture counts only with a pointer position and for the comment it was started on; other
  // comments keep their base rectangle.
  if (gesture && pointer) {
    if (const auto* move = std::get_if<gesture::Move>(gesture);
        move && move->page == key.first && move->comment == key.second)
      return {base.translate(*pointer - move->grab)};
    if (const auto* resize = std::get_if<gesture::Resize>(gesture);
        resize && resize->page == key.first && resize->comment == key.second)
      return tool_states::comments::state::resized(base, tool_states::comments::state::handle_dirs(resize->handle),
                                                   *pointer - resize->grab, shift, resize->keep_aspect, resize->aspect);
  }
  return {base};
}

}  // namespace quarn_desktop::canvas::comment_place
