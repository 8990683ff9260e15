#include "tools/prepare/page_input.hpp"

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/tools/object_ui/nudge.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/context.hpp"

namespace quarn_desktop::tools::prepare {

namespace tk = weft_ui::tk;
namespace edit = quarn_engine::edit;
using canvas::page_input::PageGeom;
using canvas::page_input::PageToolCx;
using quarn_forms::Field;

namespace {

tk::Rect to_tk(const ScreenRect& r) { return tk::Rect::from_min_max({r[0], r[1]}, {r[2], r[3]}); }

ScreenRect normalised(tk::Vec2 a, tk::Vec2 b) {
  return {std::min(a.x, b.x), std::min(a.y, b.y), std::max(a.x, b.x), std::max(a.y, b.y)};
}

ScreenRect clipped(ScreenRect r, const tk::Rect& page) {
  r[0] = std::clamp(r[0], page.min.x, page.max.x);
  r[2] = std::clamp(r[2], page.min.x, page.max.x);
  r[1] = std::clamp(r[1], page.min.y, page.max.y);
  r[3] = std::clamp(r[3], page.min.y, page.max.y);
  return r;
}

bool overlaps(const ScreenRect& a, const ScreenRect& b) {
  return a[0] <= b[2] && b[0] <= a[2] && a[1] <= b[3] && b[1] <= a[3];
}

bool within(const ScreenRect& r, tk::Vec2 p) { return r[0] <= p.x && p.x <= r[2] && r[1] <= p.y && p.y <= r[3]; }

std::vector<FieldWidget> selection(const PrepareView& view) {
  std::vector<FieldWidget> out;
  if (view.primary) out.push_back(*view.primary);
  out.insert(out.end(), view.others.begin(), view.others.end());
  return out;
}

bool selected(const PrepareView& view, const FieldWidget& item) {
  return (view.primary && *view.primary == item) ||
         std::find(view.others.begin(), view.others.end(), item) != view.others.end();
}

struct WidgetOnPage {
  FieldWidget item;
  ScreenRect screen;
};

// The widgets of the page on screen, in field then widget order.
std::vector<WidgetOnPage> widgets_on(const PageToolCx& cx, const PageGeom& geom) {
  std::vector<WidgetOnPage> out;
  const auto& info = cx.document->info();
  for (const Field& field : cx.fields)
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      const quarn_forms::Widget& w = field.widgets[i];
      if (w.page != geom.page) continue;
      out.push_back({{field.name, i}, screen_rect(geom.xf, info, geom.page, {w.rect[0], w.rect[1], w.rect[2], w.rect[3]})});
    }
  return out;
}

// The widget under the point: where widgets overlap, the first in field
// and widget order, as for the page's other hit targets.
std::optional<FieldWidget> widget_at(const std::vector<WidgetOnPage>& widgets, tk::Vec2 p) {
  for (const WidgetOnPage& w : widgets)
    if (within(w.screen, p)) return w.item;
  return std::nullopt;
}

// The primary widget's screen rectangle when it lies on this page.
std::optional<ScreenRect> primary_on(const PrepareView& view, const std::vector<WidgetOnPage>& widgets) {
  if (!view.primary) return std::nullopt;
  for (const WidgetOnPage& w : widgets)
    if (w.item == *view.primary) return w.screen;
  return std::nullopt;
}

// `item` becomes the primary widget; the one it replaces joins the others.
void make_primary(PrepareView& p, const FieldWidget& item) {
  if (p.primary && *p.primary == item) return;
  if (const auto it = std::find(p.others.begin(), p.others.end(), item); it != p.others.end()) p.others.erase(it);
  if (p.primary) p.others.push_back(*p.primary);
  p.primary = item;
}

tk::CursorIcon handle_cursor(bool left, bool top) {
  return left == top ? tk::CursorIcon::ResizeNwSe : tk::CursorIcon::ResizeNeSw;
}

void place_field(canvas::DocView& view, const PageToolCx& cx, const PageGeom& geom, FieldTool tool, tk::Vec2 press,
                 tk::Vec2 end) {
  PrepareView& p = view.prepare;
  const auto& info = cx.document->info();
  const ScreenRect drawn = clipped(normalised(press, end), geom.xf.screen);
  const bool click = drawn[2] - drawn[0] < 4 || drawn[3] - drawn[1] < 4;
  if (tool == FieldTool::TextTable) {
    // The table dialog takes the area in the page as shown.
    const std::array<float, 4> v = table_rect(geom.xf, drawn);
    view.requests.new_field_table = canvas::NewFieldTableRequest{geom.page, {v[0], v[1], v[2], v[3]}};
    return;
  }
  std::optional<FieldRect> rect;
  if (click) {
    if (const auto at = to_user(geom.xf, info, geom.page, press)) {
      const auto [w, h] = default_size(tool);
      rect = FieldRect{at->first, at->second - h, at->first + w, at->second};
    }
  } else {
    rect = user_rect(geom.xf, info, geom.page, drawn);
  }
  if (!rect) return;
  const Field* group = p.primary ? find_field(cx.fields, p.primary->first) : nullptr;
  std::optional<quarn_forms::author::NewField> kind = new_field(tool, group);
  if (!kind) return;
  p.pending_count = cx.fields.size();
  view.requests.queue_edit(edit::AddField{std::nullopt, std::move(*kind), geom.page, edit::Rect(*rect)});
}

void end_move(canvas::DocView& view, const PageToolCx& cx, const PageGeom& geom, tk::Vec2 end, bool keep_aspect) {
  PrepareView& p = view.prepare;
  const tk::Vec2 d{end.x - p.drag_point.x, end.y - p.drag_point.y};
  if (std::hypot(d.x, d.y) < 1.0f || !p.primary) return;
  const quarn_forms::Widget* w = find_widget(cx.fields, *p.primary);
  if (!w || w->page != geom.page) return;
  const auto& info = cx.document->info();
  const ScreenRect start = screen_rect(geom.xf, info, geom.page, {w->rect[0], w->rect[1], w->rect[2], w->rect[3]});
  const ScreenRect moved = dragged(start, p.drag, d.x, d.y, keep_aspect);
  if (const auto rect = user_rect(geom.xf, info, geom.page, moved))
    view.requests.queue_edit(rect_edit(*p.primary, *rect));
}

void end_marquee(PrepareView& p, const std::vector<WidgetOnPage>& widgets, const PageGeom& geom, tk::Vec2 end) {
  p.marquee_saved.reset();
  const ScreenRect box = clipped(normalised(p.drag_point, end), geom.xf.screen);
  for (const WidgetOnPage& w : widgets) {
    if (!overlaps(box, w.screen)) continue;
    if (!p.primary)
      p.primary = w.item;
    else if (!selected(p, w.item))
      p.others.push_back(w.item);
  }
}

// What a press landed on, kept until the toolkit tells a drag (past its
// threshold, so a shaky click stays a click) from a click. Dragged, the
// widget leads the selection; clicked, it is selected as a click selects,
// from the selection as it was.
struct PressedSelected {
  enum class On : std::uint8_t { Corner, Widget, Empty };
  std::optional<std::size_t> waiting;  // the page of a press not yet a drag or a click
  On on = On::Empty;
  bool left = false, top = false;  // Corner
  std::optional<FieldWidget> item;
  std::optional<FieldWidget> primary;  // the selection as it was before the drag
  std::vector<FieldWidget> others;
};

// A second click on the same widget within half a second opens its
// properties.
void count_click(tk::Context& ctx, canvas::DocView& view, const FieldWidget& item) {
  struct LastClick {
    double time = -1.0;
    FieldWidget item;
  };
  LastClick& last = ctx.memory().get_or_insert<LastClick>(tk::Id::from("prepare-last-click"));
  const double now = ctx.input().time;
  if (last.item == item && now - last.time < 0.5) {
    view.requests.field_properties = item;
    last = LastClick{};
  } else {
    last = LastClick{now, item};
  }
}

}  // namespace

std::optional<FieldTool> field_tool(const state::QuickTool& tool) {
  if (const auto* field = std::get_if<state::tool::Field>(&tool)) return from_name(field->name);
  return std::nullopt;
}

bool page_input(tk::Context& ctx, canvas::DocView& view, const PageToolCx& cx, const PageGeom& geom) {
  PrepareView& p = view.prepare;
  if (!cx.document) return false;
  const tk::InputState& input = ctx.input();
  const bool primary_down = input.is_down(tk::PointerButton::Primary);
  if (p.ignore_until_release) {
    if (!primary_down) p.ignore_until_release = false;
    return false;
  }
  // Escape abandons a marquee and the rest of its drag.
  if (p.drag.kind == DragKind::Marquee && p.drag_page == geom.page &&
      ctx.input().consume_key({}, tk::Key::Escape) > 0) {
    cancel_marquee(p);
    ctx.request_repaint();
    return true;
  }
  const bool toggle = input.modifiers.shift || input.modifiers.ctrl || input.modifiers.command;
  const std::vector<WidgetOnPage> widgets = widgets_on(cx, geom);
  const std::optional<FieldTool> tool = field_tool(cx.tool);
  const bool editable = cx.edit_enabled;
  // Whether the frame used the pointer: the selection changed, or a drag
  // started or ended (every edit is queued at the end of one).
  const std::vector<FieldWidget> was = selection(p);
  bool claimed = false;

  // A right click selects the widget, so the field menu acts on what was
  // clicked: one of the further selection becomes the primary (the primary
  // joins the others), the primary stays, any other replaces the selection.
  // Not in the middle of a drag.
  if (cx.right_click && p.drag.kind == DragKind::None)
    if (const auto hit = widget_at(widgets, *cx.right_click)) {
      if (const auto it = std::find(p.others.begin(), p.others.end(), *hit); it != p.others.end()) {
        p.others.erase(it);
        if (p.primary) p.others.push_back(*p.primary);
        p.primary = *hit;
      } else if (!(p.primary && *p.primary == *hit)) {
        select(p, *hit, false);
      }
    }

  // A press starts the gesture, when the page's router gave it a widget, a
  // corner of the primary widget or nothing (a comment or a link over the
  // widgets keeps its own press).
  const auto& go = view.gesture_owner;
  const std::optional<canvas::page_input::Owner> owner = go.owner_on(geom.page);
  const bool elsewhere = go.state == canvas::page_router::GestureOwner::State::Decided && go.page != geom.page;
  const auto* on_widget = owner ? std::get_if<canvas::page_input::Owner::PrepareField>(&owner->value) : nullptr;
  const auto* on_corner = owner ? std::get_if<canvas::page_input::Owner::PrepareCorner>(&owner->value) : nullptr;
  const bool ours = !elsewhere && (!owner || on_widget || on_corner);
  auto& pressed = ctx.memory().get_or_insert<PressedSelected>(tk::Id::from("prepare-pressed-selected"));
  if (const auto press = cx.pointer.first_press();
      press && ours && p.drag.kind == DragKind::None &&
      within({geom.xf.screen.min.x, geom.xf.screen.min.y, geom.xf.screen.max.x, geom.xf.screen.max.y}, *press)) {
    p.drag_page = geom.page;
    p.drag_point = *press;
    pressed = PressedSelected{};
    if (tool) {
      // A field is drawn from the press: a small drag drops it as a click.
      p.drag = editable ? Drag{DragKind::Draw} : Drag{};
      claimed = p.drag.kind != DragKind::None;
    } else if (on_corner && primary_on(p, widgets)) {
      pressed.on = PressedSelected::On::Corner;
      pressed.left = on_corner->left;
      pressed.top = on_corner->top;
      pressed.waiting = geom.page;
    } else if (on_widget && on_widget->field < cx.fields.size()) {
      pressed.on = PressedSelected::On::Widget;
      pressed.item = FieldWidget{cx.fields[on_widget->field].name, on_widget->widget};
      pressed.waiting = geom.page;
    } else if (!owner) {
      pressed.on = PressedSelected::On::Empty;
      pressed.waiting = geom.page;
    }
    claimed |= pressed.waiting.has_value();
    ctx.request_repaint();
  }

  // The toolkit's drag start turns the press into a move, a resize or a
  // marquee, from where the button went down.
  if (pressed.waiting == geom.page && p.drag.kind == DragKind::None && primary_down && cx.response &&
      cx.response->drag_started) {
    pressed.waiting.reset();
    const tk::Vec2 at = cx.pointer.interaction.value_or(p.drag_point);
    if (within({geom.xf.screen.min.x, geom.xf.screen.min.y, geom.xf.screen.max.x, geom.xf.screen.max.y}, at)) {
      p.drag_point = at;
      switch (pressed.on) {
        case PressedSelected::On::Corner:
          if (primary_on(p, widgets)) p.drag = Drag{DragKind::Resize, pressed.left, pressed.top};
          break;
        case PressedSelected::On::Widget:
          // The dragged widget leads the selection and the rest of the
          // selection stays; a drag that comes back to its start selects it
          // as a click does, from the selection as it was.
          pressed.primary = p.primary;
          pressed.others = p.others;
          if (selected(p, *pressed.item))
            make_primary(p, *pressed.item);
          else
            p.primary = *pressed.item;
          p.drag = Drag{DragKind::Move};
          break;
        case PressedSelected::On::Empty:
          p.marquee_saved = selection(p);
          if (!toggle) {
            p.primary.reset();
            p.others.clear();
          }
          p.drag = Drag{DragKind::Marquee};
          break;
      }
      claimed = p.drag.kind != DragKind::None;
      ctx.request_repaint();
    }
  }

  // Released without a drag: a click selects the widget, and on empty space
  // clears the selection, Shift or not.
  if (pressed.waiting == geom.page && !primary_down) {
    pressed.waiting.reset();
    if (cx.response && cx.response->clicked) {
      claimed = true;
      if (pressed.on == PressedSelected::On::Widget) {
        select(p, *pressed.item, toggle);
        if (!toggle && p.primary) count_click(ctx, view, *p.primary);
      } else if (pressed.on == PressedSelected::On::Empty) {
        p.primary.reset();
        p.others.clear();
      }
      ctx.request_repaint();
    }
  }

  // The cursor over the page.
  if (cx.pointer.pointer && cx.record_hints) {
    tk::CursorIcon icon = tk::CursorIcon::Default;
    if (p.drag.kind == DragKind::Resize) {
      icon = handle_cursor(p.drag.left, p.drag.top);
    } else if (p.drag.kind == DragKind::Move) {
      icon = tk::CursorIcon::Grabbing;
    } else if (tool) {
      icon = tk::CursorIcon::Crosshair;
    } else if (const auto primary = primary_on(p, widgets); primary && corner_at(*primary, *cx.pointer.pointer)) {
      const auto h = *corner_at(*primary, *cx.pointer.pointer);
      icon = handle_cursor(h.first, h.second);
    } else if (widget_at(widgets, *cx.pointer.pointer)) {
      icon = tk::CursorIcon::Grab;
    }
    view.hit_hints.claim(canvas::page_cursor::Layer::L8, {std::nullopt, icon});
  }

  // The release ends it, on the page it began on.
  if (p.drag.kind != DragKind::None && p.drag_page == geom.page && !primary_down) {
    const tk::Vec2 end = cx.pointer.release.value_or(input.pointer_pos.value_or(p.drag_point));
    const Drag drag = std::exchange(p.drag, Drag{});
    claimed = true;
    switch (drag.kind) {
      case DragKind::Draw:
        if (tool && editable) place_field(view, cx, geom, *tool, p.drag_point, end);
        break;
      case DragKind::Move:
      case DragKind::Resize:
        if (drag.kind == DragKind::Move) {
          const bool back = std::hypot(end.x - p.drag_point.x, end.y - p.drag_point.y) < 1.0f;
          if (pressed.item && back) {
            p.primary = pressed.primary;
            p.others = pressed.others;
            select(p, *pressed.item, toggle);
          }
          pressed = PressedSelected{};
          if (back && !toggle && p.primary) count_click(ctx, view, *p.primary);
        }
        if (editable) {
          p.drag = drag;  // `dragged` reads the gesture
          end_move(view, cx, geom, end, input.modifiers.shift);
          p.drag = Drag{};
        }
        break;
      case DragKind::Marquee:
        // A click on empty space clears the selection, Shift or not.
        if (std::hypot(end.x - p.drag_point.x, end.y - p.drag_point.y) < 1.0f) {
          p.marquee_saved.reset();
          p.primary.reset();
          p.others.clear();
        } else {
          end_marquee(p, widgets, geom, end);
        }
        break;
      case DragKind::None: break;
    }
    ctx.request_repaint();
  }
  return claimed || selection(p) != was;
}

void paint(tk::Context& ctx, const tk::Painter& painter, const canvas::DocView& view, const PageToolCx& cx,
           const PageGeom& geom, std::optional<tk::Vec2> pointer) {
  if (!cx.document) return;
  const PrepareView& p = view.prepare;
  const auto& info = cx.document->info();
  if (geom.page >= info.pages.size()) return;
  const tk::Color32 accent = theme::Tokens::get(ctx).accent;
  const tk::Color32 tint = tk::Color32::premultiplied(27, 52, 84, 89);
  const tk::Color32 grey = tk::Color32::rgb(90, 90, 90);
  const tk::Color32 white = tk::Color32::white();
  const bool drag_here = p.drag_page == geom.page && p.drag.kind != DragKind::None;
  // The tag size follows the zoom.
  const float f = tag_font_size(geom.xf);
  const bool shift = ctx.input().modifiers.shift;
  for (const quarn_forms::Field& field : cx.fields)
    for (std::size_t i = 0; i < field.widgets.size(); ++i) {
      const quarn_forms::Widget& w = field.widgets[i];
      if (w.page != geom.page) continue;
      const FieldWidget item{field.name, i};
      const bool primary = p.primary && *p.primary == item;
      const bool further = !primary && selected(p, item);
      ScreenRect r = screen_rect(geom.xf, info, geom.page, {w.rect[0], w.rect[1], w.rect[2], w.rect[3]});
      // The primary widget is shown where the drag would put it.
      if (primary && drag_here && (p.drag.kind == DragKind::Move || p.drag.kind == DragKind::Resize) && pointer)
        r = dragged(r, p.drag, pointer->x - p.drag_point.x, pointer->y - p.drag_point.y, shift);
      const tk::Rect box = to_tk(r);
      painter.rect_filled(box, 0.0f, tint);
      painter.rect_stroke(box.shrink(further ? 1.0f : 0.5f), 0.0f,
                          {further ? 2.0f : 1.0f, primary || further ? accent : grey});
      // The name tag, centred and kept inside the widget.
      const tk::Vec2 text = ctx.text_size(field.name, f);
      const tk::Vec2 c = box.center();
      const tk::Rect tag = tk::Rect::from_min_size({c.x - (text.x + 6) / 2, c.y - (text.y + 2) / 2}, {text.x + 6, text.y + 2});
      const tk::Painter clipped = painter.with_clip(painter.clip_rect().intersect(box));
      clipped.rect_filled(tag, 1.0f, primary ? accent : tk::Color32::black());
      clipped.text({tag.min.x + 3, tag.min.y + 1}, field.name, f, white);
      if (!primary) continue;
      painter.rect_stroke(box.expand(2.0f), 0.0f, {2.0f, accent});
      for (float y : {r[1], r[3]})
        for (float x : {r[0], r[2]}) {
          painter.circle_filled({x, y}, 4.25f, accent);
          painter.circle_filled({x, y}, 2.75f, white);
        }
    }
  if (!pointer || !drag_here) return;
  if (p.drag.kind == DragKind::Marquee || p.drag.kind == DragKind::Draw) {
    const tk::Rect r = to_tk(clipped(normalised(p.drag_point, *pointer), geom.xf.screen));
    painter.rect_filled(r, 0.0f, tint);
    painter.rect_stroke(r.shrink(0.5f), 0.0f, {1.0f, accent});
  }
}

tk::Vec2 nudge_direction(const canvas::xform::PageXform& xf, tk::Vec2 at, tk::Vec2 direction) {
  const tk::Vec2 a = xf.screen_to_view(at);
  const tk::Vec2 b = xf.screen_to_view({at.x + direction.x, at.y + direction.y});
  const float dx = b.x - a.x, dy = b.y - a.y;
  const float length = std::hypot(dx, dy);
  if (!(length > 0) || !std::isfinite(length)) return {0, 0};
  return {dx / length, dy / length};
}

void keys(tk::Context& ctx, canvas::DocView& view, const quarn_engine::document::Document& doc) {
  PrepareView& p = view.prepare;
  if (ctx.wants_keyboard_input() || !doc.fields()) return;
  const std::span<const Field> fields = *doc.fields();
  tk::InputState& input = ctx.input();
  const tk::Modifiers none{};
  const tk::Modifiers ctrl{.ctrl = true, .command = true};
  if (input.consume_key(ctrl, tk::Key::A) > 0) select_all(p, fields, view.current_page);
  if (p.drag.kind != DragKind::None) return;
  if (p.primary && (input.consume_key(none, tk::Key::Delete) + input.consume_key(none, tk::Key::Backspace)) > 0) {
    if (auto e = delete_selected(p)) view.requests.queue_edit(std::move(*e));
    return;
  }
  if (!p.primary) return;
  // Escape lets go of the selected fields.
  if (input.consume_key(none, tk::Key::Escape) > 0) {
    p.primary.reset();
    p.others.clear();
    return;
  }
  const quarn_forms::Widget* w = find_widget(fields, *p.primary);
  if (!w || !w->page) return;
  const auto shown = std::find_if(view.pages_on_screen.begin(), view.pages_on_screen.end(),
                                  [&](const canvas::PageOnScreen& s) { return s.page == *w->page; });
  if (shown == view.pages_on_screen.end() || *w->page >= doc.info().pages.size()) return;
  // Summed presses: 1 per press, 10 with Shift; Alt or Ctrl leave them.
  const tk::Vec2 sum = object_ui::take_arrows(input);
  if (sum.x == 0 && sum.y == 0) return;
  const auto xf = canvas::xform::PageXform::of(shown->rect, doc.info().pages[*w->page], shown->rotation);
  const tk::Vec2 centre = shown->rect.center();
  const tk::Vec2 ux = nudge_direction(xf, centre, {1, 0});
  const tk::Vec2 uy = nudge_direction(xf, centre, {0, 1});
  const double vx = static_cast<double>(ux.x) * sum.x + static_cast<double>(uy.x) * sum.y;
  const double vy = static_cast<double>(ux.y) * sum.x + static_cast<double>(uy.y) * sum.y;
  const auto offset = doc.object_move_offset(*w->page, vx, vy);
  if (!offset || !std::isfinite(offset->first) || !std::isfinite(offset->second) ||
      (offset->first == 0 && offset->second == 0))
    return;
  const FieldRect moved{w->rect[0] + offset->first, w->rect[1] + offset->second, w->rect[2] + offset->first,
                        w->rect[3] + offset->second};
  view.requests.queue_edit(rect_edit(*p.primary, moved));
}

}  // namespace quarn_desktop::tools::prepare
