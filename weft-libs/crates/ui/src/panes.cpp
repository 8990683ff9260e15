/*
 * Shows a host's panes, docked at an edge or floating in their own windows, and reports what the
 * user asked for without changing the pane list itself. show_erased filters the list, handles
 * keyboard cycling, draws docked and then floating panes, and collects the region each one
 * covered; track_focus then uses these regions to find the active pane. Moves, sizes, closings and
 * activations go out as requests that carry the pane's index in the caller's list. What must last
 * between frames, such as the active pane, is kept in the context's memory under memory_id.
 */
#include "weft_ui/panes.hpp"

#include <algorithm>
#include <cmath>

#include "weft_ui/layout/resize.hpp"
#include "weft_ui/tk/popup.hpp"

namespace weft_ui::panes {

using namespace weft_ui::tk;
using docking::chrome::ChromeStyle;

Id memory_id(Id host) { return host.with("pane-host-memory"); }

// A non-finite size falls back to 270 by 480, and the size never exceeds the area, even when the
// minimum is larger. Without a saved position the pane starts at 75% of the free width and 30% of
// the free height: in an area of 1000 by 800 from the origin, x is 730 * 0.75 rounded to 548 and y
// is 320 * 0.30 = 96.
Rect float_rect(std::optional<Geometry> saved, Rect area, float min_width, float min_height) {
  if (!area.is_finite() || !area.is_positive()) area = Rect::from_min_size({0, 0}, {270, 480});
  Geometry g = saved.value_or(Geometry{});
  auto size_of = [](float saved_v, float fallback, float min_v, float area_v) {
    float v = std::isfinite(saved_v) ? saved_v : fallback;
    v = std::max({v, min_v, 1.0f});
    return std::min(v, area_v);
  };
  Vec2 size{size_of(g.w, 270.0f, min_width, area.width()), size_of(g.h, 480.0f, min_height, area.height())};
  Vec2 pos{area.min.x + std::round(std::max(area.width() - size.x, 0.0f) * 0.75f),
           area.min.y + std::round(std::max(area.height() - size.y, 0.0f) * 0.30f)};
  if (std::isfinite(g.x)) pos.x = g.x;
  if (std::isfinite(g.y)) pos.y = g.y;
  pos.x = std::min(std::max(pos.x, area.min.x), std::max(area.max.x - size.x, area.min.x));
  pos.y = std::min(std::max(pos.y, area.min.y), std::max(area.max.y - size.y, area.min.y));
  Rect out = Rect::from_min_size(pos, size);
  if (area.width() <= 1e6f && area.height() <= 1e6f) out = docking::chrome::clamp(out, area);
  return out;
}

namespace {

// Gives the position within shown, not the index into the panes; callers go through shown to get
// that.
std::optional<std::size_t> index_of(const std::vector<PaneHost::Erased::Pane>& shown_panes,
                                    const std::vector<std::size_t>& shown, std::optional<Id> id) {
  if (!id) return std::nullopt;
  for (std::size_t k = 0; k < shown.size(); ++k)
    if (shown_panes[shown[k]].id == *id) return k;
  return std::nullopt;
}

}  // namespace

// Finds the active pane from a primary press and then from a change of focus, so a new focus
// overrides the press.
void PaneHost::track_focus(Context& ctx, LayerId host_layer, const std::vector<Region>& regions, Memory& mem) {
  auto decide = [&](std::optional<LayerId> layer, Vec2 at) {
    // A floating pane is known by its layer. A point on the host's own layer, or on none, is
    // tested against the docked rectangles, and outside them all no pane is active.
    if (layer && !(*layer == host_layer)) {
      for (const Region& r : regions)
        if (r.layer && *r.layer == *layer) {
          mem.active = r.pane;
          return;
        }
      return;  // some other layer (a popup, a dialog): leave the active pane
    }
    mem.active.reset();
    for (const Region& r : regions)
      if (!r.layer && r.rect.contains(at)) {
        mem.active = r.pane;
        return;
      }
  };
  const InputState& in = ctx.input();
  if (in.pressed(PointerButton::Primary) && in.pointer_pos) decide(ctx.layer_at(*in.pointer_pos), *in.pointer_pos);
  std::optional<Id> focused = ctx.focused();
  // Only a change counts: a widget that keeps the focus must not take the activation back after a
  // press elsewhere.
  if (focused && focused != mem.last_focus) {
    if (const WidgetRecord* w = ctx.widget(*focused)) decide(w->layer, w->rect.center());
  }
  mem.last_focus = focused;
}

// Draws a floating pane's title bar and its options menu, and turns clicks into requests. Moves
// are offered for movable panes only, and closing for closable ones.
void PaneHost::chrome(Ui& ui, std::size_t index, const Erased::Pane& pane, Rect bar, const ChromeStyle& style,
                      const Erased& content, bool take_focus, Rect host_area,
                      PaneHostResponse<std::size_t>& out) const {
  Context& ctx = ui.ctx();
  const std::string title = content.title(index);
  const bool movable = content.movable(index);
  const bool closable = content.closable(index);
  docking::chrome::TitleBar tb;
  tb.title = title;
  tb.id = pane.id.with("title");
  tb.drag_label = labels_.move_pane;
  // The 7 is the length of {title}; just the first one is replaced, and a label without it stays
  // as it is.
  if (auto at = tb.drag_label.find("{title}"); at != std::string::npos) tb.drag_label.replace(at, 7, title);
  tb.menu_label = labels_.options;
  if (closable) tb.close_label = labels_.close;
  tb.draggable = movable;
  if (take_focus) ctx.request_focus(tb.id);
  auto tr = tb.show(ui, bar, style);
  if (tr.close && tr.close->clicked) out.requests.push_back(request::Close<std::size_t>{index});
  if (!tr.menu) return;
  Popup menu;
  menu.id = tb.id.with("menu-popup");
  menu.anchor = tr.menu->rect;
  menu.fallbacks = {tk::Placement::above_start()};
  if (tr.menu->clicked) ctx.toggle_popup(menu.id);
  menu.show(ctx, [&](Ui& list) {
    if (movable) {
      struct Choice {
        const std::string* label;
        std::optional<Edge> edge;
      };
      for (Choice c : {Choice{&labels_.move_start, Edge::Start}, Choice{&labels_.move_end, Edge::End},
                       Choice{&labels_.float_, std::nullopt}}) {
        bool current = pane.edge == c.edge;
        if (list.selectable(current, *c.label).clicked && !current) {
          out.requests.push_back(request::Move<std::size_t>{c.edge, index});
          if (!c.edge) {
            // Floating needs a position as well, so the default rectangle for the host's area
            // follows the move as a second request.
            Rect r = float_rect(std::nullopt, host_area, 1.0f, 160.0f);
            out.requests.push_back(
                request::Place<std::size_t>{index, Geometry{r.min.x, r.min.y, r.width(), r.height()}});
          }
        }
      }
    }
    if (closable && list.button(labels_.close).clicked) out.requests.push_back(request::Close<std::size_t>{index});
  });
}

// The steps depend on their order: the list is filtered before the active pane is looked up in it,
// cycling is settled before drawing so that the chosen pane can ask for the focus as it is drawn,
// and the regions are complete only after both kinds of pane are done.
PaneHostResponse<std::size_t> PaneHost::show_erased(Ui& ui, const std::vector<Erased::Pane>& panes,
                                                    const Erased& content) const {
  Context& ctx = ui.ctx();
  PaneHostResponse<std::size_t> out;
  const Rect area = ui.available_rect();
  ChromeStyle chrome = ChromeStyle::from_ui(ui);
  chrome.mirrored = mirrored_;
  Memory mem = ctx.memory().read<Memory>(memory_id(id_)).value_or(Memory{});
  // A cycle already waiting in the memory is carried out below even with these keys switched off.
  if (cycle_keys_) {
    if (ctx.input().consume_key(Modifiers::SHIFT(), Key::F6) > 0) mem.cycle = Cycle::Backward;
    else if (ctx.input().consume_key(Modifiers::none(), Key::F6) > 0) mem.cycle = Cycle::Forward;
  }

  // The shown list: duplicates dropped, one pane per edge when asked.
  std::vector<std::size_t> shown;
  for (std::size_t i = 0; i < panes.size(); ++i) {
    bool dup = std::any_of(shown.begin(), shown.end(), [&](std::size_t k) { return panes[k].id == panes[i].id; });
    if (!dup) shown.push_back(i);
  }
  if (one_per_edge_) {
    bool seen[3] = {false, false, false};
    std::vector<std::size_t> kept;
    // Walks from the back, so the last pane on an edge stays and earlier ones go: with A and B at
    // Start and C floating, B and C remain, in their old order. Floating panes are not limited.
    for (auto it = shown.rbegin(); it != shown.rend(); ++it) {
      const auto& e = panes[*it].edge;
      if (e) {
        if (seen[static_cast<int>(*e)]) continue;
        seen[static_cast<int>(*e)] = true;
      }
      kept.insert(kept.begin(), *it);
    }
    shown = std::move(kept);
  }
  // An active pane that is no longer shown is cleared before the starting value is noted, so its
  // loss is not taken for a change made in this frame.
  if (!index_of(panes, shown, mem.active)) mem.active.reset();
  const std::optional<Id> active_at_start = mem.active;

  // Keyboard cycling.
  std::optional<Id> focus_target;
  bool cycled = false;
  if (mem.cycle) {
    Cycle dir = *mem.cycle;
    mem.cycle.reset();
    cycled = true;
    std::optional<std::size_t> target;
    // Cycling does not wrap round. With three panes, going forward from none active gives the
    // first, second and third in turn, and the next step clears the focus and tells the caller
    // through focus_released.
    if (auto k = index_of(panes, shown, mem.active)) {
      if (dir == Cycle::Forward && *k + 1 < shown.size()) target = *k + 1;
      if (dir == Cycle::Backward && *k > 0) target = *k - 1;
    } else if (!shown.empty()) {
      target = dir == Cycle::Forward ? 0 : shown.size() - 1;
    }
    if (target) {
      mem.active = panes[shown[*target]].id;
      focus_target = mem.active;
    } else {
      mem.active.reset();
      ctx.clear_focus();
      out.focus_released = true;
    }
  }

  // Docked panes are recorded without a layer and floating ones with theirs, which is how
  // track_focus tells them apart.
  std::vector<Region> regions;
  const Painter host_painter = ui.painter();

  // Docked panes, edge by edge.
  for (Edge edge : {Edge::Start, Edge::End, Edge::Bottom}) {
    for (std::size_t i : shown) {
      const auto& pane = panes[i];
      if (pane.edge != edge) continue;
      Ui::PanelSide side = edge == Edge::Bottom ? Ui::PanelSide::Bottom
                           : (edge == Edge::Start) != mirrored_ ? Ui::PanelSide::Left
                                                                : Ui::PanelSide::Right;
      const bool is_bottom = side == Ui::PanelSide::Bottom;
      const float min = content.min_width(i);
      const float area_extent = is_bottom ? area.height() : area.width();
      // The upper limit is 520 or a share of the area, whichever is less, but never below min, as
      // std::clamp needs. With a min of 200 and a share of 0.4, an area of 1000 allows 400, while
      // one of 300 gives 120 and is raised to 200.
      const float max = std::max(min, std::min(std::max(min, 520.0f), area_extent * max_fraction_));
      float wanted = std::isfinite(pane.extent) ? pane.extent : std::isfinite(content.width(i)) ? content.width(i) : min;
      wanted = std::clamp(wanted, min, max);
      // A side pane takes no more than the width still free, so the panes
      // never reach past the area; what is left between them is the pages'.
      if (!is_bottom) wanted = std::max(0.0f, std::min(wanted, ui.available_rect().width()));

      PanelFrame frame = frame_.value_or(PanelFrame{ui.spacing().panel_margin, {}, 0.0f, 0.0f,
                                                    ui.visuals().panel_fill, {}});
      Id body_id = pane.id.with("body");
      Rect panel_rect = ui.panel(side, pane.id.with("panel"), wanted, [&](Ui& panel) {
        Rect r = panel.max_rect();
        panel.painter().rect_filled(r, frame.rounding, frame.fill);
        panel.painter().rect_stroke(r, frame.rounding, frame.stroke);
        Response body = panel.interact(r, body_id, Sense::focus_only());
        AccessNode& node = ctx.access().node(body_id);
        node.role = Role::Pane;
        node.label = content.title(i);
        if (focus_target == pane.id) ctx.request_focus(body_id);
        Ui inner = panel.child_with_id(
            Rect::from_min_max(r.min + frame.inner_margin, r.max - frame.inner_margin), pane.id.with("content"));
        inner.set_clip_rect(panel.clip_rect().intersect(r));
        inner.set_min_width(inner.max_rect().width());
        content.body(inner, i);
        // Painted after the body so the content cannot cover the focus outline.
        if (ctx.has_focus(body_id)) panel.painter().rect_stroke(r.shrink(1.0f), 0.0f, {1.0f, chrome.accent});
        (void)body;
      });
      // The separator along the inner edge.
      Stroke sep = ui.visuals().widgets.noninteractive.bg_stroke;
      float inner_edge = side == Ui::PanelSide::Left    ? panel_rect.max.x
                         : side == Ui::PanelSide::Right ? panel_rect.min.x
                                                        : panel_rect.min.y;
      if (sep.width > 0.0f) {
        if (is_bottom) host_painter.line_segment({panel_rect.min.x, inner_edge}, {panel_rect.max.x, inner_edge}, sep);
        else host_painter.line_segment({inner_edge, panel_rect.min.y}, {inner_edge, panel_rect.max.y}, sep);
      }

      // The splitter on the inner edge, above the panel.
      layout::resize::ResizeHandle handle;
      handle.rect = is_bottom ? Rect::from_min_max({panel_rect.min.x, inner_edge - 2}, {panel_rect.max.x, inner_edge + 2})
                              : Rect::from_min_max({inner_edge - 2, panel_rect.min.y}, {inner_edge + 2, panel_rect.max.y});
      handle.label = labels_.resize;
      handle.id = pane.id.with("splitter");
      handle.hover_color = Color32{static_cast<std::uint8_t>(std::lround(chrome.accent.r * 0.5)),
                                   static_cast<std::uint8_t>(std::lround(chrome.accent.g * 0.5)),
                                   static_cast<std::uint8_t>(std::lround(chrome.accent.b * 0.5)),
                                   static_cast<std::uint8_t>(std::lround(chrome.accent.a * 0.5))};
      handle.drag_color = handle.focus_color = chrome.accent;
      handle.grow = 3.0f;
      handle.step = 8.0f;
      handle.vertical = is_bottom;
      // The handle straddles the pane's inner edge, half of it over the
      // pages, which are drawn later in the frame in the same layer and
      // would take a press there. A sub-layer of the host's layer keeps the
      // whole strip the handle's, to grab, hover and paint, while windows
      // and popups above the host stay above it too.
      const Rect grab = is_bottom ? handle.rect.expand2({0.0f, handle.grow}) : handle.rect.expand2({handle.grow, 0.0f});
      const LayerId splitter_layer{ui.layer().order, pane.id.with("splitter-layer")};
      ctx.set_sublayer(ui.layer(), splitter_layer);
      ctx.register_layer_rect(splitter_layer, grab.intersect(ui.clip_rect()));
      Ui splitter_ui(ctx, splitter_layer, pane.id.with("splitter-ui"), ui.max_rect(), ui.clip_rect());
      splitter_ui.set_enabled(ui.enabled());
      auto [resp, step] = handle.show(splitter_ui);
      float extent = is_bottom ? panel_rect.height() : panel_rect.width();
      std::optional<float> next;
      // The new extent runs from the pane's outer edge to the pointer: a left pane starting at x 0
      // with the pointer at 310 wants 310.
      if (resp.dragged && ctx.input().pointer_pos) {
        Vec2 p = *ctx.input().pointer_pos;
        next = side == Ui::PanelSide::Left    ? p.x - panel_rect.min.x
               : side == Ui::PanelSide::Right ? panel_rect.max.x - p.x
                                              : panel_rect.max.y - p.y;
      } else if (step != 0.0f) {
        // A positive step moves the edge right or down, which widens a left pane but shrinks a
        // right or bottom one.
        next = extent + (side == Ui::PanelSide::Left ? step : -step);
      }
      if (next) {
        float v = std::round(std::clamp(*next, min, max));
        // A size equal to the one drawn sends no request, and a new one takes effect once the
        // caller passes it back as the pane's extent.
        if (v != extent) out.requests.push_back(request::Resize<std::size_t>{i, v});
      }
      regions.push_back({panel_rect, pane.id, std::nullopt});
    }
  }

  // Floating panes.
  const Rect host_area = area;
  for (std::size_t i : shown) {
    const auto& pane = panes[i];
    if (pane.edge) continue;
    const float min_w = content.min_width(i);
    Rect rect = float_rect(std::nullopt, host_area, min_w, 160.0f);
    Id window_id = pane.id.with("window");
    Area window(window_id, Order::Middle);
    window.fixed_pos(rect.min).min_size(rect.size()).constrain_to(host_area);
    AreaResponse shown_area = window.show(ctx, [&](Ui& wui) {
      wui.allocate_space(rect.size());
      Painter p = wui.painter();
      p.rect_filled(rect, 0.0f, chrome.window_fill);
      float bar_top = std::min(rect.min.y + 4.0f, rect.max.y);
      Rect bar = Rect::from_min_max({rect.min.x, bar_top}, {rect.max.x, bar_top + 24.0f});
      this->chrome(wui, i, pane, bar, chrome, content, focus_target == pane.id, host_area, out);
      Rect body = Rect::from_min_max({rect.min.x + body_margin_.left, bar.max.y + body_margin_.top},
                                     {rect.max.x - body_margin_.right, rect.max.y - body_margin_.bottom});
      // A window too low or too narrow for its title bar and margins shows no content.
      if (body.is_positive()) {
        Ui inner = wui.child_with_id(body, pane.id.with("content"));
        inner.set_clip_rect(wui.clip_rect().intersect(body));
        content.body(inner, i);
      }
      p.rect_stroke(rect, 0.0f, chrome.border);
      docking::chrome::FloatingFrame frame;
      frame.min_size = {min_w, 160.0f};
      frame.max_size = {std::max(host_area.width(), frame.min_size.x), std::max(host_area.height(), frame.min_size.y)};
      frame.label = labels_.resize;
      frame.id = window_id;
      auto fr = frame.handles(wui, rect, host_area, chrome);
      if (fr.rect)
        out.requests.push_back(request::Place<std::size_t>{
            i, Geometry{fr.rect->min.x, fr.rect->min.y, fr.rect->width(), fr.rect->height()}});
    });
    regions.push_back({rect, pane.id, shown_area.layer});
  }

  // A frame that cycled keeps its choice, whatever was pressed or focused in it. last_focus is
  // left as it was, so the next frame sees the new focus as a change and follows it.
  if (!cycled) track_focus(ctx, ui.layer(), regions, mem);
  // Activate goes out only when the active pane changed to one that is shown. A change to none
  // sends no request, while out.active reports the current pane in every frame.
  if (mem.active != active_at_start) {
    if (auto k = index_of(panes, shown, mem.active)) out.requests.push_back(request::Activate<std::size_t>{shown[*k]});
  }
  mem.cycle.reset();
  ctx.memory().insert(memory_id(id_), mem);
  if (auto k = index_of(panes, shown, mem.active)) out.active = shown[*k];
  return out;
}

}  // namespace weft_ui::panes
