/*
 * Turns presses, drags and the delete keys on a page into a selection of several objects and into
 * edits that move or delete it. object_input runs per page and works through its cases in a fixed
 * order, from a press already claimed to a fresh one; its answer says whether the input was taken
 * or goes on to other tools. A drag starts by recording a gesture and a press point in the view's
 * ObjectSelection, later calls update the current point, and the release hands over to
 * finish_marquee or finish_move. paint_selection reads that same state to draw the frames. Hit
 * tests are done in screen coordinates, while moves are converted to page offsets before an edit
 * is queued.
 */
#include "quarn_desktop/tools/object_ui/object_input.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/tools/object_ui/object_ui.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::object_ui {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;

namespace {

constexpr tk::Color32 kAccent{20, 115, 230, 255};
// Drags of this many screen points or less are clicks.
constexpr float kClickTravel = 3.0f;
// How far the editors' handles reach into the box they sit on.
constexpr float kHandleGrip = 8.0f;

// Dereferences in.document, so callers check it first.
tk::Rect on_screen(const ObjectInput& in, const quarn_content::Rect& r) {
  return in.xf.user_rect(in.document->info(), in.page,
                         {static_cast<float>(r.x0), static_cast<float>(r.y0), static_cast<float>(r.x1),
                          static_cast<float>(r.y1)});
}

// Identity is kind and index; the rectangle is left out because it changes when an object moves.
bool same(const EditableObject& a, const EditableObject& b) {
  return a.kind == b.kind && a.index == b.index;
}

// Sorts the corners, so a drag in any direction gives a proper rectangle: (50, 40) and (10, 60)
// become (10, 40) to (50, 60).
tk::Rect spanned(tk::Vec2 a, tk::Vec2 b) {
  return {{std::min(a.x, b.x), std::min(a.y, b.y)}, {std::max(a.x, b.x), std::max(a.y, b.y)}};
}

// The count is written into the text, not taken from kMostObjects, so the two have to be changed
// together.
void limit_notice(ObjectSelection& s) { s.message = i18n::t("Select at most 1000 objects at a time."); }

// A marquee let go: what it touches joins the selection (or replaces it).
void finish_marquee(const ObjectInput& in, ObjectSelection& s) {
  // Works on a copy, since the old selection is still needed for the comparison at the end.
  std::vector<EditableObject> kept = s.adding ? s.objects : std::vector<EditableObject>{};
  const tk::Rect marquee = spanned(*s.press, s.current).intersect(in.xf.screen);
  // Both sides must exceed the click travel: a 40 by 2 marquee picks nothing, which empties the
  // selection unless it was adding to one.
  if (marquee.width() > kClickTravel && marquee.height() > kClickTravel) {
    const Inventory listed = s.inventory(*in.document, in.page);
    if (listed) {
      // kept is passed by value, so when the limit is hit it still holds the earlier selection.
      auto picked = marquee_pick(kept, *listed, marquee, [&](const EditableObject& o) { return on_screen(in, o.rect); });
      if (picked)
        kept = std::move(*picked);
      else
        limit_notice(s);
    }
  }
  s.gesture = kNoGesture;
  s.press.reset();
  s.adding = false;
  if (kept.empty()) {
    s.clear();
    return;
  }
  // The moved rectangles belong to one set of objects and are dropped when that set changes. The
  // size test comes first because std::equal would otherwise read past the end of a shorter
  // selection.
  if (kept.size() != s.objects.size() || !std::equal(kept.begin(), kept.end(), s.objects.begin(), same))
    s.moved.reset();
  s.objects = std::move(kept);
}

// A move let go: the objects go where the pointer took them.
bool finish_move(const ObjectInput& in, ObjectSelection& s, canvas::DocView& view) {
  // The press and the double-press flag are copied out before the state is reset, so each return
  // below leaves no gesture behind.
  const tk::Vec2 from = *s.press, to = s.current;
  // Straight-line travel: 2 across and 2 down is about 2.8 and still a click, 3 and 4 is 5 and a
  // drag.
  const bool travelled = std::hypot(to.x - from.x, to.y - from.y) > kClickTravel;
  const bool double_press = s.double_press;
  s.gesture = kNoGesture;
  s.press.reset();
  s.double_press = false;
  if (!travelled) {
    if (!double_press) return true;
    // The double click goes on to the paragraph under it.
    s.clear();
    return false;
  }
  // With another edit still waiting the drag is dropped and the objects stay where they were.
  if (view.requests.edit_waiting()) return true;
  const tk::Vec2 a = in.xf.screen_to_view(from), b = in.xf.screen_to_view(to);
  const auto offset = in.document->object_move_offset(in.page, double(b.x) - a.x, double(b.y) - a.y);
  if (!offset || !std::isfinite(offset->first) || !std::isfinite(offset->second)) {
    s.message = i18n::t("These objects could not be moved. Select them again and try a smaller move.");
    return true;
  }
  // move_by must come before the read of s.moved, which it fills.
  view.requests.queue_edit(s.move_by(in.page, offset->first, offset->second));
  // The next drag starts where this one left the objects.
  s.objects = *s.moved;
  return true;
}

}  // namespace

// The point has to lie in the visible part as well, so a page area scrolled out of the clip
// doesn't react.
bool inside_clipped(tk::Rect rect, tk::Rect clip, tk::Vec2 p) {
  return rect.contains(p) && clip.contains(p);
}

// Adds what the marquee touches to the given selection, skipping objects already in it. It is all
// or nothing: with room for one more and two new objects touched, the result is nullopt, not a
// partial selection.
std::optional<std::vector<EditableObject>> marquee_pick(std::vector<EditableObject> selected,
                                                        std::span<const EditableObject> listed, tk::Rect marquee,
                                                        const std::function<tk::Rect(const EditableObject&)>& screen) {
  for (const EditableObject& o : listed) {
    if (!screen(o).intersects(marquee)) continue;
    if (std::any_of(selected.begin(), selected.end(), [&](const EditableObject& s) { return same(s, o); })) continue;
    if (selected.size() >= kMostObjects) return std::nullopt;
    selected.push_back(o);
  }
  return selected;
}

// Kind outranks list order: an added object beats text, and text beats an image, even if the image
// is listed later. Within a kind the last listed wins. Each box is widened by 2 screen points to
// make thin objects easier to hit.
std::optional<EditableObject> object_at(std::span<const EditableObject> listed, tk::Vec2 point,
                                        const std::function<tk::Rect(const EditableObject&)>& screen) {
  for (const ObjectKind kind : {ObjectKind::Added, ObjectKind::Text, ObjectKind::Image})
    for (auto it = listed.rbegin(); it != listed.rend(); ++it)
      if (it->kind == kind && screen(*it).expand(2.0f).contains(point)) return *it;
  return std::nullopt;
}

void paint_selection(const tk::Painter& painter, const ObjectInput& in, const ObjectSelection& s) {
  if (!in.document || in.page >= in.document->info().pages.size() || s.page != in.page) return;
  const bool moving = s.gesture == kMoveDrag && s.press;
  const tk::Vec2 shift = moving ? s.current - *s.press : tk::Vec2{0, 0};
  // During a drag the rectangles from its start are drawn with the pointer's shift added; at rest
  // the moved ones are used if there are any. Adding the shift to moved rectangles could count a
  // move twice.
  const auto& shown = !moving && s.moved ? *s.moved : s.objects;
  tk::Rect all = tk::Rect::nothing();
  for (const auto& o : shown) {
    const tk::Rect r = on_screen(in, o.rect).translate(shift);
    painter.rect_filled(r, 0.0f, kAccent.scaled(0.05f));
    painter.rect_stroke(r.expand(0.75f), 0.0f, {1.5f, kAccent});
    all = all.unite(r);
  }
  // Two or more objects also get a frame around them all.
  if (shown.size() >= 2) painter.rect_stroke(all.expand(4.5f), 0.0f, {1.0f, kAccent.scaled(0.7f)});
  if (s.gesture == kMarqueeDrag && s.press) {
    const tk::Rect marquee = spanned(*s.press, s.current).intersect(in.xf.screen);
    if (!marquee.is_empty()) {
      painter.rect_filled(marquee, 0.0f, kAccent.scaled(0.08f));
      painter.rect_stroke(marquee.expand(0.5f), 0.0f, {1.0f, kAccent});
    }
  }
}

// Returns true when this page has taken the input. The order of the cases matters: a claimed press
// and text editing are settled before the delete keys, and a running drag before a new press.
bool object_input(tk::Context& ctx, const tk::Painter& painter, const ObjectInput& in, canvas::DocView& view) {
  if (!in.document || in.page >= in.document->info().pages.size() || !in.interact) return false;
  // 1. A menu or popup open takes the pointer.
  if (!ctx.open_popups().empty()) return false;
  ObjectSelection& s = view.objects;
  const bool press_here = in.press && inside_clipped(in.xf.screen, painter.clip_rect(), *in.press);

  // A press taken without a drag stays claimed until its release.
  if (s.held_press == in.page) {
    // Stays true through the frame of the release as well, so other tools don't see the end of a
    // press they never got.
    if (in.primary_down) return true;
    s.held_press.reset();
    return true;
  }

  // 2. While text is edited, several objects are not selected.
  if (in.typing) {
    if (press_here && modified(ctx)) {
      s.message = i18n::t("Finish or discard the text being edited before selecting several objects.");
      s.held_press = in.page;
      return true;
    }
    return false;
  }

  // 3. Delete and Backspace take the selection away in one step.
  if (s.page == in.page && !s.objects.empty() && s.gesture == kNoGesture && !view.requests.edit_waiting() &&
      !ctx.wants_keyboard_input() &&
      (ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Delete) > 0 ||
       ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Backspace) > 0)) {
    std::vector<ObjectTarget> targets;
    for (const auto& o : s.objects) targets.push_back({o.kind, o.index});
    if (auto change = delete_edit(in.page, targets)) {
      // The key deletes content, whatever was selected: one object's own
      // edit ("Edit text", "Delete image") goes under that undo label too.
      if (!std::holds_alternative<edit::Batch>(change->value))
        change = edit::Edit(edit::Batch{"Delete content", {std::move(*change)}});
      view.requests.queue_edit(std::move(*change));
    }
    s.clear();
    return true;
  }

  // 4. A drag under way follows the pointer and ends at the release.
  if (s.page == in.page && s.gesture != kNoGesture && s.press) {
    // Without a pointer position the last known one is kept.
    if (in.pointer) s.current = *in.pointer;
    const bool released = !in.primary_down || (in.response && in.response->drag_stopped);
    if (s.gesture == kMarqueeDrag) {
      view.hit_hints.claim(canvas::page_cursor::Layer::L8, {std::nullopt, tk::CursorIcon::Crosshair});
      if (released) finish_marquee(in, s);
      return true;
    }
    view.hit_hints.claim(canvas::page_cursor::Layer::L8, {std::nullopt, tk::CursorIcon::Move});
    // This can answer false, for a double click that didn't travel, and the press then goes on to
    // the text under it.
    if (released) return finish_move(in, s, view);
    return true;
  }

  // 5. A press on the page.
  if (!press_here) return false;
  const tk::Vec2 at = *in.press;
  const Inventory listed = s.inventory(*in.document, in.page);
  const bool with_modifier = modified(ctx);
  // No listing means the page can't offer a selection: a press with a modifier is claimed and
  // explained, a plain one is passed on.
  if (!listed) {
    if (with_modifier) {
      s.message = i18n::t("This page contains objects that cannot be selected together.");
      s.held_press = in.page;
      return true;
    }
    return false;
  }
  const auto screen = [&](const EditableObject& o) { return on_screen(in, o.rect); };
  const std::optional<EditableObject> hit = object_at(*listed, at, screen);
  // Points into *listed, so it is good for as long as that listing is held.
  const EditableObject* edited = nullptr;
  if (in.editing)
    for (const EditableObject& o : *listed)
      if (o.kind == in.editing->kind && o.index == in.editing->index) edited = &o;
  // The open editor's claim: either the caller says so, or the press falls within the editor's
  // reach around the edited object.
  const bool owned = in.press_owned || (edited && screen(*edited).expand(in.editing_reach).contains(at));
  // Sets everything about a drag except s.page. Callers set that themselves, and after s.clear()
  // where they clear.
  const auto start_drag = [&](std::uint8_t kind, bool adding) {
    s.gesture = kind;
    s.press = at;
    s.current = in.pointer.value_or(at);
    s.adding = adding;
    s.double_press = in.double_press;
  };

  if (with_modifier) {
    // Shift or Ctrl on the open editor's handles is that editor's business
    // (turning in steps, keeping proportions); on its body it starts a
    // selection from it.
    if (in.press_owned || (owned && !(edited && screen(*edited).shrink(kHandleGrip).contains(at)))) return false;
    // A selection belongs to one page, so a press on another page starts it afresh.
    if (s.page != in.page) {
      s.clear();
      s.page = in.page;
    }
    // The object in the editor joins first, so a modified click on a second object selects both.
    if (edited && std::none_of(s.objects.begin(), s.objects.end(), [&](const auto& k) { return same(k, *edited); }))
      s.objects.push_back(*edited);
    s.moved.reset();
    if (hit) {
      // A modified click toggles: a selected object leaves, another one joins if there is room.
      const auto found = std::find_if(s.objects.begin(), s.objects.end(), [&](const auto& o) { return same(o, *hit); });
      if (found != s.objects.end())
        s.objects.erase(found);
      else if (s.objects.size() >= kMostObjects)
        limit_notice(s);
      else
        s.objects.push_back(*hit);
      // The press is finished but the button is still down; holding it keeps the following frames
      // from treating it as something new.
      s.held_press = in.page;
    } else {
      start_drag(kMarqueeDrag, true);
    }
    leave_single(ctx, view);
    return true;
  }

  const bool on_selection =
      s.page == in.page && std::any_of(s.objects.begin(), s.objects.end(), [&](const EditableObject& o) {
        return screen(o).expand(2.0f).contains(at);
      });
  // A double press isn't made a drag here; it falls through, drops the selection and is passed on
  // if an object lies under it.
  if (on_selection && !in.double_press) {
    start_drag(kMoveDrag, false);
    return true;
  }
  // The frame of the paragraph being edited: the paragraph alone becomes
  // the selection and goes where the pointer takes it, the editor closed.
  if (!on_selection && in.paragraph_frame && edited && edited->kind == ObjectKind::Text &&
      in.paragraph_frame->expand(kFrameRing).contains(at) && !in.paragraph_frame->expand(2.0f).contains(at)) {
    s.clear();
    s.page = in.page;
    s.objects = {*edited};
    leave_single(ctx, view);
    start_drag(kMoveDrag, false);
    return true;
  }
  // A plain press elsewhere ends the selection. Over an object or the editor it is left to others;
  // over empty page it begins a marquee that replaces.
  s.clear();
  if (hit || owned) return false;
  leave_single(ctx, view);
  s.page = in.page;
  start_drag(kMarqueeDrag, false);
  return true;
}

}  // namespace quarn_desktop::tools::object_ui
