/*
 * Paints and runs the chrome of docked and floating frames: a title bar with a drag area and
 * optional buttons, and the handles that resize a floating frame. TitleBar::show and
 * FloatingFrame::handles move nothing themselves; they report what happened and the caller applies
 * it. A pointer resize spans several frames: a handle stores an AnchoredResize in the context
 * memory when the drag starts, reads it back on later frames, and drops it once no button is held
 * or the resize is cancelled. AnchoredResize::rect applies the size and bounds limits, for arrow
 * keys as well as for the pointer.
 */
#include "weft_ui/docking/chrome.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/focus.hpp"
#include "weft_ui/layout/resize.hpp"

namespace weft_ui::docking::chrome {

using namespace weft_ui::tk;
using resize::AnchoredResize;

ChromeStyle ChromeStyle::from_ui(const Ui& ui) {
  const Visuals& v = ui.visuals();
  ChromeStyle s;
  s.title_font = {12.0f, true};
  s.border = v.window_stroke;
  s.window_fill = v.window_fill;
  s.bar_fill = v.extreme_bg_color;
  s.text = v.text_color();
  s.weak_text = v.weak_text();
  s.accent = v.selection_stroke.color;
  s.highlight = v.widgets.active.bg_fill;
  // Not taken from the Ui: a caller that wants a mirrored bar sets it after this call.
  s.mirrored = false;
  return s;
}

TextRow truncated(const Ui& ui, std::string_view title, float max_width, FontId font) {
  return layout_row(ui.ctx(), title, font.size, max_width);
}

namespace {

// Reflects r within the span x0..x1. The old max gives the new min, so the width stays positive:
// in 0..200, a rect at 170..190 lands at 10..30.
Rect mirror_x(Rect r, float x0, float x1) { return Rect::from_min_max({x0 + x1 - r.max.x, r.min.y}, {x0 + x1 - r.min.x, r.max.y}); }

Response chrome_button(Ui& ui, Id id, Rect rect, const std::string& label) {
  Response r = ui.interact(rect, id, Sense::clicks());
  ui.hover_cursor(r);
  AccessNode& n = ui.ctx().access().node(id);
  n.role = Role::Button;
  n.label = label;
  return r;
}

}  // namespace

TitleResponse TitleBar::show(Ui& ui, Rect rect, const ChromeStyle& style) const {
  const float x0 = rect.min.x, x1 = rect.max.x, y0 = rect.min.y, y1 = rect.max.y;
  const float h = y1 - y0, cy = (y0 + y1) * 0.5f;
  Painter painter = ui.painter();
  painter.rect_filled(rect, 0.0f, style.bar_fill);

  std::optional<Rect> close_rect, menu_rect;
  // End of the space still free. Buttons are placed from the end inward and each one moves it, so
  // the drag area gets what remains.
  float right = x1 - 3.0f;
  if (close_label) {
    // The centre is 10 from x1 whatever the height. With h = 20 the button covers x1 - 20 to x1,
    // the menu button then covers x1 - 42 to x1 - 22, and dragging ends at x1 - 42.
    close_rect = Rect::from_min_size({x1 - 10.0f - h * 0.5f, y0}, {h, h});
    right = close_rect->min.x - 2.0f;
  }
  if (menu_label) {
    menu_rect = Rect::from_min_max({right - h, y0}, {right, y1});
    right = menu_rect->min.x;
  }
  // On a bar narrower than its buttons right falls below x0; the max turns that into an empty drag
  // area instead of an inverted one.
  Rect drag = Rect::from_min_max({x0, y0}, {std::max(right, x0), y1});
  // The layout is worked out unmirrored and flipped once here, before any interaction or painting,
  // so hit areas and pixels agree.
  if (style.mirrored) {
    drag = mirror_x(drag, x0, x1);
    if (close_rect) close_rect = mirror_x(*close_rect, x0, x1);
    if (menu_rect) menu_rect = mirror_x(*menu_rect, x0, x1);
  }

  TitleResponse out;
  out.drag = ui.interact(drag, id, Sense::click_and_drag());
  {
    AccessNode& n = ui.ctx().access().node(id);
    n.role = Role::Button;
    n.label = drag_label;
  }
  if (draggable && out.drag.hovered) ui.ctx().set_cursor(CursorIcon::Grab);

  if (title) {
    // The 12 is the 6 of padding at both ends, and the width is held at 0 when the drag area is
    // narrower than that.
    TextRow row = truncated(ui, *title, std::max(drag.width() - 12.0f, 0.0f), style.title_font);
    if (!row.text.empty()) {
      float tx = style.mirrored ? drag.max.x - 6.0f - row.size.x : drag.min.x + 6.0f;
      painter.text({tx, cy - row.size.y * 0.5f}, row.text, style.title_font.size, style.text);
    }
  }
  if (out.drag.has_focus) painter.rect_stroke(drag.shrink(1.0f), 0.0f, {1.0f, style.accent});

  if (menu_rect) {
    Response r = chrome_button(ui, id.with("menu"), *menu_rect, *menu_label);
    Color32 c = (r.hovered || r.has_focus) ? style.text : style.weak_text;
    float cx = menu_rect->center().x;
    Vec2 tri[3] = {{cx - 3.5f, cy - 1.5f}, {cx + 3.5f, cy - 1.5f}, {cx, cy + 2.5f}};
    painter.convex_polygon(tri, c);
    out.menu = r;
  }
  if (close_rect) {
    Response r = chrome_button(ui, id.with("close"), *close_rect, *close_label);
    Color32 c = (r.hovered || r.has_focus) ? style.text : style.weak_text;
    Vec2 ctr = close_rect->center();
    // Half the arm span of the cross: 5 for a bar 20 high, and never below 2 on a very low bar.
    float rad = std::max(h * 0.5f, 4.0f) * 0.5f;
    painter.line_segment({ctr.x - rad, ctr.y - rad}, {ctr.x + rad, ctr.y + rad}, {1.2f, c});
    painter.line_segment({ctr.x + rad, ctr.y - rad}, {ctr.x - rad, ctr.y + rad}, {1.2f, c});
    out.close = r;
  }
  return out;
}

// Fits rect into screen by shrinking first and moving second. An unusable screen (not finite,
// empty or wider or higher than 1e6) leaves rect as it was.
Rect clamp(Rect rect, Rect screen) {
  if (!screen.is_finite() || !(screen.width() > 0.0f) || !(screen.height() > 0.0f) || screen.width() > 1e6f ||
      screen.height() > 1e6f)
    return rect;
  Vec2 size{std::clamp(rect.width(), 1.0f, screen.width()), std::clamp(rect.height(), 1.0f, screen.height())};
  // An infinite size was already cut by the clamp above, but NaN passes through it because its
  // comparisons are false, so it is replaced here.
  if (!std::isfinite(size.x)) size.x = screen.width();
  if (!std::isfinite(size.y)) size.y = screen.height();
  // Needs the reduced size: as that is no larger than the screen, holding the far edge inside
  // cannot push the near edge out. On a screen 0..800, a rect at 700..1000 moves to 500..800.
  Vec2 pos{std::min(std::max(rect.min.x, screen.min.x), screen.max.x - size.x),
           std::min(std::max(rect.min.y, screen.min.y), screen.max.y - size.y)};
  return Rect::from_min_size(pos, size);
}

namespace {

// One resize handle. dx and dy name the edge it moves on each axis: -1 the min edge, 1 the max
// edge, 0 none. The salt makes the widget id, and "resize" also selects the painted grip.
struct HandleDef {
  const char* salt;
  Rect rect;
  int dx, dy;
};

// The corner of w that a handle moves. On an axis with direction 0 it yields the max edge, which
// AnchoredResize::rect ignores.
Vec2 edge_of(Rect w, int dx, int dy) { return {dx < 0 ? w.min.x : w.max.x, dy < 0 ? w.min.y : w.max.y}; }

CursorIcon cursor_for(int dx, int dy) {
  if (dx == 0) return CursorIcon::ResizeVertical;
  if (dy == 0) return CursorIcon::ResizeHorizontal;
  // Equal signs are the top-left and bottom-right corners, which share one diagonal.
  if (dx == dy) return CursorIcon::ResizeNwSe;
  return CursorIcon::ResizeNeSw;
}

}  // namespace

FrameResponse FloatingFrame::handles(Ui& ui, Rect w, Rect bounds, const ChromeStyle& style) const {
  Context& ctx = ui.ctx();
  FrameResponse out;
  // Not short-circuited: focus::lost must be asked every frame to see the edge.
  const bool cancel = ctx.input().key_pressed(Key::Escape) | focus::lost(ctx);
  // The minimum is raised to at least 40 by 38 but never above max_size, because
  // AnchoredResize::rect gives no result when the minimum exceeds the maximum.
  Vec2 min{std::min(std::max(min_size.x, 40.0f), max_size.x), std::min(std::max(min_size.y, 38.0f), max_size.y)};
  Vec2 max = max_size;
  const float x0 = w.min.x, y0 = w.min.y, x1 = w.max.x, y1 = w.max.y;
  // Side strips are 4 thick and stop 12 short of the corners. The top corners are only 4 deep, so
  // the 8 below them stay free of handles. The min and max calls keep corners inside a frame
  // narrower than 12.
  const HandleDef handles_def[8] = {
      {"resize", Rect::from_min_max({std::max(x1 - 12, x0), std::max(y1 - 12, y0)}, {x1, y1}), 1, 1},
      {"resize-left", Rect::from_min_max({x0, y0 + 12}, {std::min(x0 + 4, x1), y1 - 12}), -1, 0},
      {"resize-right", Rect::from_min_max({std::max(x1 - 4, x0), y0 + 12}, {x1, y1 - 12}), 1, 0},
      {"resize-bottom", Rect::from_min_max({x0 + 12, std::max(y1 - 4, y0)}, {x1 - 12, y1}), 0, 1},
      {"resize-bottom-left", Rect::from_min_max({x0, std::max(y1 - 12, y0)}, {std::min(x0 + 12, x1), y1}), -1, 1},
      {"resize-top", Rect::from_min_max({std::min(x0 + 12, x1), y0}, {std::max(x1 - 12, x0), std::min(y0 + 4, y1)}), 0, -1},
      {"resize-top-left", Rect::from_min_max({x0, y0}, {std::min(x0 + 12, x1), std::min(y0 + 4, y1)}), -1, -1},
      {"resize-top-right", Rect::from_min_max({std::max(x1 - 12, x0), y0}, {x1, std::min(y0 + 4, y1)}), 1, -1},
  };
  const bool window_ok = w.is_finite() && w.is_positive();
  for (const HandleDef& def : handles_def) {
    const Rect& r = def.rect;
    // Small frames lose some handles: at 20 wide the bottom strip would run from 12 to 8, so it is
    // skipped.
    if (!r.is_finite() || !r.is_positive() || r.width() > 1e6f || r.height() > 1e6f) continue;
    Id hid = id.with(def.salt);
    Response resp = ui.interact(r, hid, Sense::drags());
    {
      AccessNode& n = ctx.access().node(hid);
      n.role = Role::Button;
      n.label = label;
    }
    if (resp.hovered) ctx.set_cursor(cursor_for(def.dx, def.dy));
    if (resp.enabled) layout::resize::drag_focus(ctx, resp);
    // Read again after drag_focus, so that a change of focus there already counts for the arrow
    // keys below.
    resp.has_focus = ctx.has_focus(hid);
    Id anchor_id = hid.with("anchor");

    if (resp.drag_started && window_ok && ctx.input().press_origin && ctx.input().press_origin->is_finite()) {
      Vec2 press = *ctx.input().press_origin;
      // Keeps the frame as it was at the press and the distance from the edge to the pointer, so
      // the edge does not jump. Pressed at 297 on a right edge at 300, grab is -3, and a pointer
      // at 350 puts the edge at 353.
      ctx.memory().insert(anchor_id, AnchoredResize{w, press - edge_of(w, def.dx, def.dy), def.dx, def.dy});
      out.started = hid;
    }

    std::optional<Rect> produced;
    if (resp.has_focus) {
      // A lock lasts for the next frame only, so it is renewed on every frame with focus.
      ctx.lock_arrows(hid, true, true);
      InputState& in = ctx.input();
      bool l = in.take_presses(Key::ArrowLeft) > 0, rt = in.take_presses(Key::ArrowRight) > 0;
      bool u = in.take_presses(Key::ArrowUp) > 0, d = in.take_presses(Key::ArrowDown) > 0;
      // Opposite keys cancel out, and an axis this handle does not move stays 0.
      Vec2 move{def.dx != 0 ? (rt ? 8.0f : 0.0f) - (l ? 8.0f : 0.0f) : 0.0f,
                def.dy != 0 ? (d ? 8.0f : 0.0f) - (u ? 8.0f : 0.0f) : 0.0f};
      if ((move.x != 0.0f || move.y != 0.0f) && window_ok) {
        // Poses as a pointer held at w.max, so the keyboard obeys the same limits. For a left edge
        // at 100 and a right edge at 300, grab is 200; one press to the right gives 308 - 200 =
        // 108.
        AnchoredResize a{w, w.max - edge_of(w, def.dx, def.dy), def.dx, def.dy};
        produced = a.rect(w.max + move, bounds, min, max);
      }
    }
    if (resp.dragged || resp.drag_stopped) {
      const AnchoredResize* a = ctx.memory().get<AnchoredResize>(anchor_id);
      if (a && ctx.input().pointer_pos) produced = a->rect(*ctx.input().pointer_pos, bounds, min, max);
    }
    // Set only when the frame would really change, so a caller can take any value here as a
    // resize.
    if (produced && resp.enabled && !cancel && !(*produced == w)) out.rect = produced;
    // Must follow the read above, since the frame of the release still needs the anchor. After a
    // cancel the rest of the drag finds no anchor and does nothing.
    if (cancel || !ctx.input().any_down()) ctx.memory().remove(anchor_id);

    if (std::string_view(def.salt) == "resize" && (resp.hovered || resp.dragged || resp.has_focus))
      ui.painter().line_segment({r.min.x, r.max.y}, {r.max.x, r.min.y}, {2.0f, style.accent});
    // Skipped handles add nothing, so a position in this list does not identify a handle.
    out.responses.push_back(resp);
  }
  return out;
}

}  // namespace weft_ui::docking::chrome

namespace weft_ui::docking::resize {

// Recomputes the frame from its state at the start of the drag, not from the last result, so
// clamping never accumulates. No value means the inputs allow no resize.
std::optional<tk::Rect> AnchoredResize::rect(tk::Vec2 pointer, tk::Rect bounds, tk::Vec2 min_size,
                                             tk::Vec2 max_size) const {
  using tk::Rect;
  if (!pointer.is_finite() || !bounds.is_finite() || !bounds.is_positive()) return std::nullopt;
  if (!min_size.is_finite() || !max_size.is_finite() || min_size.x <= 0.0f || min_size.y <= 0.0f ||
      min_size.x > max_size.x || min_size.y > max_size.y)
    return std::nullopt;
  if (!bounds.contains(start.min) || !bounds.contains(start.max)) return std::nullopt;
  // There is no matching test for the maximum: a frame that starts larger shrinks to it on the
  // axis being dragged.
  if (start.width() < min_size.x || start.height() < min_size.y) return std::nullopt;
  Rect out = start;
  // Moves one edge of one axis to e within the limits while the opposite edge stays put. It
  // returns false when no position is allowed; direction 0 changes nothing and succeeds.
  auto axis = [&](int dir, float e, float s_lo, float s_hi, float b_lo, float b_hi, float mn, float mx, float& lo_edge,
                  float& hi_edge) {
    if (dir < 0) {
      // With the right edge at 300, sizes 40 to 250 and bounds from 0, the left edge may lie in
      // 50..260.
      float lo = std::max(b_lo, s_hi - mx), hi = s_hi - mn;
      // std::clamp requires lo <= hi, so an empty range has to leave first.
      if (lo > hi) return false;
      lo_edge = std::clamp(e, lo, hi);
    } else if (dir > 0) {
      float lo = s_lo + mn, hi = std::min(b_hi, s_lo + mx);
      if (lo > hi) return false;
      hi_edge = std::clamp(e, lo, hi);
    }
    return true;
  };
  tk::Vec2 e = pointer - grab;
  if (!axis(dir_x, e.x, start.min.x, start.max.x, bounds.min.x, bounds.max.x, min_size.x, max_size.x, out.min.x,
            out.max.x))
    return std::nullopt;
  if (!axis(dir_y, e.y, start.min.y, start.max.y, bounds.min.y, bounds.max.y, min_size.y, max_size.y, out.min.y,
            out.max.y))
    return std::nullopt;
  return out;
}

}  // namespace weft_ui::docking::resize
