/*
 * Draws the window's own minimize, maximize and close buttons and a border of resize strips, and
 * turns clicks and drags on them into requests queued in the toolkit context's memory. buttons()
 * and resize_edges() only queue; the caller of take_requests() receives the list and acts on it. A
 * resize also hands the pointer to the desktop and sets a flag beside the queue, which
 * release_after_desktop_grab() later consumes while it edits raw input so that the toolkit sees
 * the primary button go up. A separate helper converts a cursor position from pixels to window
 * points.
 */
#include "quarn_desktop/platform/window_controls/window_controls.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>
#include <string>

#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::platform::window_controls {

namespace tk = weft_ui::tk;

namespace {

// The presence of this key is the signal: desktop_grab() stores it, grab_pending() only looks for
// it and release_after_desktop_grab() removes it.
tk::Id grab_key() {
  return tk::Id::from("quarn-window-controls").with("desktop-grab");
}
tk::Id requests_key() {
  return tk::Id::from("quarn-window-controls").with("requests");
}
tk::Id edges_layer_id() {
  return tk::Id::from("quarn-window-controls").with("edges");
}


// Each channel times the factor plus one half, clamped and truncated.
Color32 times(Color32 c, float f) {
  // Alpha is scaled along with the colours, so 255 at a factor of 0.28 gives 71.9, stored as 71.
  auto ch = [f](std::uint8_t v) {
    float x = static_cast<float>(v) * f + 0.5f;
    return static_cast<std::uint8_t>(std::clamp(x, 0.0f, 255.0f));
  };
  return {ch(c.r), ch(c.g), ch(c.b), ch(c.a)};
}

// Draws 32 chords of 11.25 degrees each. The last one ends at a full turn, where the first began,
// so the ring closes.
void circle_stroke(const tk::Painter& p, Vec2 c, float radius, tk::Stroke stroke) {
  constexpr int kSegments = 32;
  Vec2 prev{c.x + radius, c.y};
  for (int i = 1; i <= kSegments; ++i) {
    float a = static_cast<float>(i) * 2.0f * std::numbers::pi_v<float> / kSegments;
    Vec2 next{c.x + radius * std::cos(a), c.y + radius * std::sin(a)};
    p.line_segment(prev, next, stroke);
    prev = next;
  }
}

tk::CursorIcon cursor_for(ResizeDirection d) {
  switch (d) {
    case ResizeDirection::North:
    case ResizeDirection::South:
      return tk::CursorIcon::ResizeVertical;
    case ResizeDirection::East:
    case ResizeDirection::West:
      return tk::CursorIcon::ResizeHorizontal;
    case ResizeDirection::NorthWest:
    case ResizeDirection::SouthEast:
      return tk::CursorIcon::ResizeNwSe;
    case ResizeDirection::NorthEast:
    case ResizeDirection::SouthWest:
      return tk::CursorIcon::ResizeNeSw;
  }
  // Reached only by a value outside the enumeration, since the switch returns for the named
  // directions.
  return tk::CursorIcon::Default;
}

void draw_glyph(const tk::Painter& p, Vec2 centre, WindowButton button, bool maximized, Color32 color) {
  const tk::Stroke stroke{1.25f, color};
  // Glyph coordinates count from the corner of a 16-point box around the centre. With the centre
  // at (100, 100) the corner is (92, 92), and at(4, 11) gives (96.5, 103.5).
  const Vec2 o{centre.x - 8.0f, centre.y - 8.0f};
  // Whole points plus one half: a 1.25 stroke stays crisp on the pixel grid.
  auto at = [&](float x, float y) { return Vec2{std::round(o.x + x) + 0.5f, std::round(o.y + y) + 0.5f}; };
  auto polyline = [&](std::initializer_list<Vec2> pts) {
    const Vec2* prev = nullptr;
    for (const Vec2& q : pts) {
      if (prev) p.line_segment(*prev, q, stroke);
      prev = &q;
    }
  };
  switch (button) {
    case WindowButton::Minimize:
      p.line_segment(at(4, 11), at(11, 11), stroke);
      break;
    case WindowButton::Maximize:
      if (!maximized) {
        p.rect_stroke(Rect::from_min_max(at(4, 4), at(11, 11)), 1.0f, stroke);
      } else {
        // The restore glyph is a full front square plus the part of a rear square that shows
        // behind it: the line leaves the front square's top edge and comes back to its right edge.
        p.rect_stroke(Rect::from_min_max(at(4, 6), at(10, 12)), 1.0f, stroke);
        polyline({at(6, 6), at(6, 4), at(12, 4), at(12, 10), at(10, 10)});
      }
      break;
    case WindowButton::Close:
      p.line_segment(at(4, 4), at(11, 11), stroke);
      p.line_segment(at(11, 4), at(4, 11), stroke);
      break;
  }
}

}  // namespace

// Each corner is an L of two strips, 16 points long and 5 thick, and the sides fill the gaps
// between them. In an 800 by 600 window at the origin, the north side runs from x = 16 to x = 784.
std::vector<Zone> resize_zones(Rect r) {
  const float x0 = r.min.x, y0 = r.min.y, x1 = r.max.x, y1 = r.max.y;
  using D = ResizeDirection;
  // (near, far) pairs whose far end is raised to the near one when it would
  // fall before it.
  auto z = [](D d, float ax, float ay, float bx, float by) {
    // In a window 20 points wide the north side would run from 16 back to 4. Raising the far end
    // to 16 leaves it with no width, and resize_edges() skips it.
    return Zone{d, Rect::from_min_max({ax, ay}, {std::max(ax, bx), std::max(ay, by)})};
  };
  return {
      z(D::NorthWest, x0, y0, x0 + 16, y0 + 5),  z(D::NorthWest, x0, y0 + 5, x0 + 5, y0 + 16),
      z(D::NorthEast, x1 - 16, y0, x1, y0 + 5),  z(D::NorthEast, x1 - 5, y0 + 5, x1, y0 + 16),
      z(D::SouthWest, x0, y1 - 5, x0 + 16, y1),  z(D::SouthWest, x0, y1 - 16, x0 + 5, y1 - 5),
      z(D::SouthEast, x1 - 16, y1 - 5, x1, y1),  z(D::SouthEast, x1 - 5, y1 - 16, x1, y1 - 5),
      z(D::North, x0 + 16, y0, x1 - 16, y0 + 5), z(D::South, x0 + 16, y1 - 5, x1 - 16, y1),
      z(D::West, x0, y0 + 16, x0 + 5, y1 - 16),  z(D::East, x1 - 5, y0 + 16, x1, y1 - 16),
  };
}

// The list is created by the first request and keeps the order of sending.
void send_request(tk::Context& ctx, WindowRequest r) {
  ctx.memory().get_or_insert<std::vector<WindowRequest>>(requests_key()).push_back(r);
}

// Taking removes the list, so a request is handed out once and a second call without new requests
// returns an empty list.
std::vector<WindowRequest> take_requests(tk::Context& ctx) {
  return ctx.memory().take<std::vector<WindowRequest>>(requests_key()).value_or(std::vector<WindowRequest>{});
}

void buttons(tk::Ui& ui, std::span<const WindowButton> list, const WindowInfo& window, const Colors& colors) {
  bool first = true;
  for (WindowButton b : list) {
    if (!first) ui.add_space(6.0f);
    first = false;
    std::string label = b == WindowButton::Minimize ? i18n::t("Minimize")
                        : b == WindowButton::Close  ? i18n::t("Close")
                        : window.maximized          ? i18n::t("Restore")
                                                    : i18n::t("Maximize");
    // The id comes from the kind of button, not its place in the list, so a kind should appear
    // only once per list.
    tk::Response resp = ui.allocate_exact({24.0f, 24.0f}, tk::Sense::clicks(),
                                          ui.make_id("window-button").with(static_cast<int>(b)));
    // Filled in before the clip test, so a button outside the visible part still has its role and
    // label.
    tk::AccessNode& node = ui.ctx().access().node(resp.id);
    node.role = tk::Role::Button;
    node.label = label;
    const tk::Painter painter = ui.painter();
    // Only painting depends on the clip; the click is handled below either way.
    if (ui.clip_rect().intersects(resp.rect)) {
      const Vec2 centre = resp.rect.center();
      // Pressed is tested before hovered because a pressed button is usually hovered too, and the
      // stronger shade has to win.
      float factor = resp.is_pointer_down_on ? 0.28f : resp.hovered ? 0.16f : 0.10f;
      painter.circle_filled(centre, 12.0f, times(colors.strong, factor));
      // A 1-point stroke at radius 11.5 covers 11 to 12, so the focus ring ends exactly at the
      // disc's edge.
      if (resp.has_focus) circle_stroke(painter, centre, 11.5f, {1.0f, colors.accent});
      draw_glyph(painter, centre, b, window.maximized, colors.strong);
      if (resp.hovered) {
        // The label as hover text, below the button.
        const float size = 12.0f;
        Vec2 ts = ui.ctx().text_size(label, size);
        Rect tip = Rect::from_min_size({resp.rect.min.x, resp.rect.max.y + 4.0f}, {ts.x + 8.0f, ts.y + 4.0f});
        // A tooltip layer of its own with an unlimited clip lets the text reach past the area the
        // buttons are clipped to.
        tk::Painter top(ui.ctx(), {tk::Order::Tooltip, resp.id.with("hover-text")}, tk::Rect::everything());
        top.rect_filled(tip, 3.0f, Color32::rgb(0xFF, 0xFF, 0xFF));
        top.rect_stroke(tip, 3.0f, {1.0f, times(colors.strong, 0.28f)});
        top.text({tip.min.x + 4.0f, tip.min.y + 2.0f}, label, size, colors.strong);
      }
    }
    if (!resp.clicked) continue;
    switch (b) {
      case WindowButton::Minimize:
        send_request(ui.ctx(), request::Minimize{});
        break;
      case WindowButton::Maximize:
        if (window.maximized)
          send_request(ui.ctx(), request::Restore{});
        else
          send_request(ui.ctx(), request::Maximize{});
        break;
      case WindowButton::Close:
        send_request(ui.ctx(), request::Close{});
        break;
    }
  }
}

// Puts the strips over the window's border and draws its outline. A maximized or fullscreen window
// gets neither.
void resize_edges(tk::Context& ctx, const WindowInfo& window, const Colors& colors) {
  if (window.maximized || window.fullscreen) return;
  const tk::LayerId layer{tk::Order::Foreground, edges_layer_id()};
  const Rect content = ctx.screen_rect();
  tk::Ui ui(ctx, layer, edges_layer_id(), content, content);
  const auto zones = resize_zones(content);
  for (std::size_t i = 0; i < zones.size(); ++i) {
    const Zone& zone = zones[i];
    if (!zone.rect.is_positive()) continue;
    // The index goes into the id, not the direction, because both strips of a corner share one
    // direction.
    tk::Id id = edges_layer_id().with("edge").with(i);
    // A layer per zone: a layer covers one rectangle, and one spanning all
    // twelve zones would take the pointer from the whole window.
    const tk::LayerId zone_layer{tk::Order::Foreground, id};
    ctx.register_layer_rect(zone_layer, zone.rect);
    auto in = ctx.interact(id, zone_layer, zone.rect, ui.clip_rect(), tk::Sense{.drag = true}, true);
    // The drag test keeps the resize cursor while the pointer is off the thin strip during a drag.
    if (in.hovered || ctx.is_being_dragged(id)) ctx.set_cursor(cursor_for(zone.direction));
    if (in.drag_started) desktop_grab(ctx, request::BeginResize{zone.direction});
  }
  const Color32 outline = Color32::premultiplied(0, 0, 0, colors.dark ? 160 : 60);
  // Drawn inside the rectangle: the 1-point stroke's centre half a point in.
  ui.painter().rect_stroke(content.shrink(0.5f), 0.0f, {1.0f, outline});
}

// The flag records that the desktop may swallow the button's release. The repaint brings another
// frame without waiting for new input.
void desktop_grab(tk::Context& ctx, WindowRequest r) {
  send_request(ctx, r);
  ctx.memory().insert(grab_key(), true);
  ctx.request_repaint();
}

bool grab_pending(const tk::Context& ctx) {
  return ctx.memory().contains(grab_key());
}

// Ensures a primary release follows a desktop grab, ahead of the pointer leaving or a new press,
// so the toolkit doesn't go on believing the button is held.
void release_after_desktop_grab(tk::Context& ctx, tk::RawInput& raw) {
  if (!ctx.memory().take<bool>(grab_key())) return;
  std::optional<std::size_t> first_gone;
  std::optional<std::size_t> primary_press;
  // Starts at the last known position and follows the moves in this batch, so a made-up release
  // lands where the pointer was.
  std::optional<Vec2> last_pos = ctx.input().pointer_pos;
  auto& events = raw.events;
  std::size_t i = 0;
  for (; i < events.size(); ++i) {
    const tk::Event& e = events[i];
    if (std::holds_alternative<tk::event::PointerGone>(e)) {
      if (!first_gone) first_gone = i;
      continue;
    }
    if (auto* m = std::get_if<tk::event::PointerMoved>(&e)) {
      last_pos = m->pos;
      continue;
    }
    auto* b = std::get_if<tk::event::PointerButton>(&e);
    if (!b || b->button != tk::PointerButton::Primary) continue;
    if (b->pressed) {
      primary_press = i;
      // A press with no release before it starts a new click, so the grab's release has to go in
      // front of it.
      break;
    }
    // The system delivered a release: only its place may need mending.
    if (first_gone) {
      // For gone, moved, release the result is release, gone, moved. The target index lies before
      // the erased one, so erasing doesn't shift it.
      tk::Event release = std::move(events[i]);
      events.erase(events.begin() + static_cast<std::ptrdiff_t>(i));
      events.insert(events.begin() + static_cast<std::ptrdiff_t>(*first_gone), std::move(release));
    }
    return;
  }
  tk::event::PointerButton release{last_pos.value_or(Vec2{0, 0}), tk::PointerButton::Primary, false,
                                   ctx.input().modifiers};
  // A departure was found before the loop stopped at a press, so it is the earlier of the two.
  // With neither, the release goes last.
  std::size_t at = first_gone ? *first_gone : primary_press ? *primary_press : events.size();
  events.insert(events.begin() + static_cast<std::ptrdiff_t>(at), release);
}

}  // namespace quarn_desktop::platform::window_controls

namespace quarn_desktop::platform::drag_pointer {

// The cursor is in pixels and the window's rectangle in points: a cursor at (400, 300), scale 2
// and a window at (50, 20) give (150, 130). A cursor outside the window gives coordinates outside
// it too, as nothing is clamped.
std::optional<weft_ui::tk::Vec2> in_window(std::optional<weft_ui::tk::Vec2> cursor,
                                           std::optional<weft_ui::tk::Rect> inner, float ppp) {
  if (!cursor || !inner) return std::nullopt;
  // NaN compares false with zero, so it needs the separate finite test.
  if (!std::isfinite(ppp) || ppp <= 0.0f) return std::nullopt;
  weft_ui::tk::Vec2 p{cursor->x / ppp - inner->min.x, cursor->y / ppp - inner->min.y};
  if (!p.is_finite()) return std::nullopt;
  return p;
}

}  // namespace quarn_desktop::platform::drag_pointer
