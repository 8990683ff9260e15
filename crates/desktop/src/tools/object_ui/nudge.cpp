/*
 * Moves the selected objects, or else the selected image, when arrow keys are pressed. Arrow
 * presses are summed into one step on screen, the step is converted through the page's transform
 * into a document offset, and a single edit is queued. The key events are taken from the input
 * after the checks on focus, pending edits and the selection have passed, so a refusal there
 * leaves them for other handlers. The selection state lives in the view and is shared with the
 * pointer drags, which is why nothing moves while a drag is under way.
 */
#include "quarn_desktop/tools/object_ui/nudge.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::object_ui {

namespace tk = weft_ui::tk;
using quarn_engine::doc_state::ImageEdit;

namespace {

// The pointer refers into view.pages_on_screen and holds until that list changes; null means the
// page isn't on screen.
const canvas::PageOnScreen* shown_page(const canvas::DocView& view, std::size_t page) {
  const auto it = std::find_if(view.pages_on_screen.begin(), view.pages_on_screen.end(),
                               [&](const canvas::PageOnScreen& p) { return p.page == page; });
  return it == view.pages_on_screen.end() ? nullptr : &*it;
}

tk::Rect screen_of(const canvas::xform::PageXform& xf, const quarn_engine::document::Document& doc,
                   std::size_t page, double x0, double y0, double x1, double y1) {
  return xf.user_rect(doc.info(), page,
                      {static_cast<float>(x0), static_cast<float>(y0), static_cast<float>(x1), static_cast<float>(y1)});
}

}  // namespace

// Adds up the frame's arrow presses and removes them from the input. Two presses of Right and one
// of Shift+Down give (2, 10), as y grows downwards. Releases and presses with Alt, Ctrl or Command
// stay in the queue.
tk::Vec2 take_arrows(tk::InputState& input) {
  tk::Vec2 sum{0, 0};
  input.remove_if([&](const tk::Event& e) {
    const auto* k = std::get_if<tk::event::Key>(&e);
    if (!k || !k->pressed || k->modifiers.alt || k->modifiers.ctrl || k->modifiers.command || k->modifiers.mac_cmd)
      return false;
    const float step = k->modifiers.shift ? 10.0f : 1.0f;
    switch (k->key) {
      case tk::Key::ArrowLeft: sum.x -= step; return true;
      case tk::Key::ArrowRight: sum.x += step; return true;
      case tk::Key::ArrowUp: sum.y -= step; return true;
      case tk::Key::ArrowDown: sum.y += step; return true;
      default: return false;
    }
  });
  return sum;
}

// True means arrow keys were used up, even when no edit came of it.
bool nudge_keys(tk::Context& ctx, canvas::DocView& view, const quarn_engine::document::Document& doc) {
  if (ctx.wants_keyboard_input() || view.requests.edit_waiting()) return false;
  ObjectSelection& objects = view.objects;
  const bool several = objects.page && !objects.objects.empty() && objects.gesture == kNoGesture;
  const auto& picked = view.requests.image_selection;
  // A selection of objects goes before a picked image, and an image that is being edited or
  // dragged is left alone.
  const bool image = !several && picked && !picked->editing && view.image_tool.drag == tool_states::image::kNoDrag;
  if (!several && !image) return false;
  const std::size_t page = several ? *objects.page : picked->page;
  const canvas::PageOnScreen* shown = shown_page(view, page);
  if (!shown || page >= doc.info().pages.size()) return false;
  const auto xf = canvas::xform::PageXform::of(shown->rect, doc.info().pages[page], shown->rotation);

  // Where the item is on screen: the move is measured at its middle.
  tk::Rect at = tk::Rect::nothing();
  const quarn_edit::images::PageImage* moving = nullptr;
  if (several) {
    for (const EditableObject& o : objects.objects)
      at = at.unite(screen_of(xf, doc, page, o.rect.x0, o.rect.y0, o.rect.x1, o.rect.y1));
  } else {
    const auto& listing = canvas::cached_edit_images(view.edit_images, doc, page);
    if (!listing || picked->image >= listing->size()) return false;
    moving = &(*listing)[picked->image];
    at = canvas::image_screen_rect(*moving, xf, doc.info(), page);
  }
  // Catches a selection without a visible extent while the arrow keys are still in the input.
  if (!at.is_positive()) return false;

  const tk::Vec2 by = take_arrows(ctx.input());
  if (by.x == 0 && by.y == 0) return false;
  // Both ends of the step go through the transform and are subtracted, so zoom and rotation are
  // accounted for: on a page drawn at twice its size, one screen point is half a page point.
  const tk::Vec2 from = xf.screen_to_view(at.center());
  const tk::Vec2 to = xf.screen_to_view(at.center() + by);
  const auto offset = doc.object_move_offset(page, double(to.x) - from.x, double(to.y) - from.y);
  // The presses are already gone from the input, so the answer is true although there is nothing
  // to queue.
  if (!offset || !std::isfinite(offset->first) || !std::isfinite(offset->second) ||
      (offset->first == 0 && offset->second == 0))
    return true;
  const auto [dx, dy] = *offset;
  if (several) {
    // move_by has to run first: the line after it reads the moved rectangles it leaves behind.
    view.requests.queue_edit(objects.move_by(page, dx, dy));
    // The next press starts where this one left the objects.
    objects.objects = *objects.moved;
  } else {
    // The same offset goes on both corners, so the size is kept: x from 10 to 30 with dx 1 becomes
    // 11 to 31.
    const auto& b = moving->bbox;
    view.requests.queue_edit(quarn_engine::edit::PageImage{
        ImageEdit{ImageEdit::Move{{b.x0 + dx, b.y0 + dy, b.x1 + dx, b.y1 + dy}}}, page, picked->image});
  }
  return true;
}

}  // namespace quarn_desktop::tools::object_ui
