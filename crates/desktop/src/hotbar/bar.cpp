// One frame of the hotbar: where it sits, its frame and content, the drag
// handle, the settings popup and its closing, and the clicked tool's command
// run once the record is back in the application.

#include <algorithm>
#include <functional>
#include <limits>
#include <utility>

#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/i18n/labels.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/prefs/record.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "widgets/tooltip.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/popup.hpp"
#include "weft_ui/tk/scroll_area.hpp"

namespace quarn_desktop::hotbar {

namespace {

const tk::Id kBarId = tk::Id::from("hotbar");
const tk::Id kPopupId = tk::Id::from("hotbar-settings");

constexpr float kHandle = 18;
constexpr tk::Vec2 kFirstSize{46, 220};

// The shadows' colour: black at `alpha`.
constexpr tk::Color32 black(std::uint8_t alpha) { return tk::Color32::premultiplied(0, 0, 0, alpha); }

// Six dots in two rows (vertical bar) or two columns (horizontal bar).
void drag_handle(tk::Ui& ui, Hotbar& bar, const theme::Tokens& tokens, tk::Rect bounds, tk::Vec2 bar_size,
                 tk::Vec2 corner) {
  const float bs = bar.button_size;
  const tk::Vec2 cell = bar.vertical ? tk::Vec2{bs, kHandle} : tk::Vec2{kHandle, bs};
  tk::Response r = ui.allocate_exact(cell, tk::Sense::drags(), ui.make_id("drag-handle"));
  const tk::Vec2 c = r.rect.center();
  const tk::Painter p = ui.painter();
  for (float a : {-6.0f, 0.0f, 6.0f})
    for (float b : {-3.0f, 3.0f})
      p.circle_filled(bar.vertical ? c + tk::Vec2{a, b} : c + tk::Vec2{b, a}, 1.5f, tokens.text_faint);
  const i18n::Text tip = i18n::t("Drag hotbar");
  ui.ctx().access().node(r.id).label = tip;
  widgets::hover_text(ui, r, tip);
  if (r.hovered || r.dragged) ui.ctx().set_cursor(r.dragged ? tk::CursorIcon::Grabbing : tk::CursorIcon::Grab);
  if (r.dragged && !bar.dock) drag_step(bar, bounds, bar_size, corner, ui.ctx().input().pointer_delta);
}

// How a hand-laid scrolled row runs: along which axis, and whether its
// offset counts from the content's far end (a strip laid out from its far
// end scrolls towards its start).
struct ScrollAxis {
  bool horizontal = true;
  bool from_end = false;
};

// The wheel over the visible part of a scrolled row moves it, within the
// part of the row that does not fit, and so does the scroll areas' own bar
// along it while something is hidden; the row's place is kept for the next
// frame and the layout goes on past the visible part. `sign` is -1 for a
// column scrolled from its bottom, whose offset grows towards its top.
void finish_scroll(tk::Ui& ui, tk::Id id, const tk::Rect& visible, float hidden, tk::Id offset_id, float offset,
                   ScrollAxis axis, float sign = 1.0f) {
  hidden = std::max(hidden, 0.0f);
  // The thumb shows the place this frame drew.
  const float shown = axis.horizontal ? visible.width() : visible.height();
  const float from_start = axis.from_end ? hidden - offset : offset;
  const tk::ScrollBarOutput bar = tk::scroll_bar(ui, id.with(axis.horizontal ? "hbar" : "vbar"), visible,
                                                 axis.horizontal, shown + hidden, from_start,
                                                 ui.painter().with_clip(ui.clip_rect().intersect(visible)));
  offset += axis.from_end ? -bar.moved : bar.moved;
  if (ui.rect_contains_pointer(visible)) {
    const tk::Vec2 wheel = ui.ctx().input().wheel_delta;
    offset -= sign * (wheel.x != 0 ? wheel.x : wheel.y);
  }
  offset = std::clamp(offset, 0.0f, hidden);
  ui.ctx().memory().insert(offset_id, offset);
  ui.advance_past(visible);
}

// A row that shrinks to its content and scrolls sideways once the content
// is wider than `max_width`; the wheel over it moves it. Its offset lives in
// memory under `id`.
void horizontal_scroll(tk::Ui& ui, tk::Id id, float max_width, float height,
                       const std::function<void(tk::Ui&)>& add) {
  tk::Memory& mem = ui.ctx().memory();
  const tk::Id offset_id = id.with("scroll-offset");
  float offset = mem.read<float>(offset_id).value_or(0.0f);
  const tk::Vec2 at = ui.cursor();
  const tk::Rect viewport = tk::Rect::from_min_size(at, {max_width, height});
  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({at.x - offset, at.y}, {std::numeric_limits<float>::infinity(), at.y + height}), id);
  inner.set_clip_rect(ui.clip_rect().intersect(viewport));
  inner.horizontal(add);
  const float content = std::max(0.0f, inner.min_rect().max.x - (at.x - offset));
  const float visible_width = std::min(content, max_width);
  const tk::Rect visible = tk::Rect::from_min_size(at, {visible_width, height});
  finish_scroll(ui, id, visible, content - visible_width, offset_id, offset, {true, false});
}

// The same row for a right-to-left strip: anchored at the cursor (its right
// end), it grows leftwards and scrolls towards its far, left end.
void right_to_left_scroll(tk::Ui& ui, tk::Id id, float max_width, float height,
                          const std::function<void(tk::Ui&)>& add) {
  tk::Memory& mem = ui.ctx().memory();
  const tk::Id offset_id = id.with("scroll-offset");
  float offset = mem.read<float>(offset_id).value_or(0.0f);
  const tk::Vec2 at = ui.cursor();
  const tk::Rect viewport = tk::Rect::from_min_max({at.x - max_width, at.y}, {at.x, at.y + height});
  const float end = at.x + offset;
  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({end - std::numeric_limits<float>::max() / 4, at.y}, {end, at.y + height}), id);
  inner.set_clip_rect(ui.clip_rect().intersect(viewport));
  float left = end;
  inner.right_to_left([&](tk::Ui& row) {
    add(row);
    left = row.min_rect().min.x;
  });
  const float content = std::max(0.0f, end - left);
  const float visible_width = std::min(content, max_width);
  const tk::Rect visible = tk::Rect::from_min_max({at.x - visible_width, at.y}, {at.x, at.y + height});
  finish_scroll(ui, id, visible, content - visible_width, offset_id, offset, {true, true});
}

// The same for a vertical strip, which runs from its bottom: a column
// anchored at the cursor (its bottom end) that grows upwards and scrolls
// towards its far, top end.
void bottom_up_scroll(tk::Ui& ui, tk::Id id, float max_height, float width,
                      const std::function<void(tk::Ui&)>& add) {
  tk::Memory& mem = ui.ctx().memory();
  const tk::Id offset_id = id.with("scroll-offset");
  float offset = mem.read<float>(offset_id).value_or(0.0f);
  const tk::Vec2 at{ui.max_rect().min.x, ui.cursor().y};
  const tk::Rect viewport = tk::Rect::from_min_max({at.x, at.y - max_height}, {at.x + width, at.y});
  const float end = at.y + offset;
  tk::Ui inner = ui.child_with_id(
      tk::Rect::from_min_max({at.x, end - std::numeric_limits<float>::max() / 4}, {at.x + width, end}), id);
  inner.set_clip_rect(ui.clip_rect().intersect(viewport));
  float top = end;
  inner.bottom_up([&](tk::Ui& col) {
    add(col);
    top = col.min_rect().min.y;
  });
  const float content = std::max(0.0f, end - top);
  const float visible_height = std::min(content, max_height);
  const tk::Rect visible = tk::Rect::from_min_max({at.x, at.y - visible_height}, {at.x + width, at.y});
  finish_scroll(ui, id, visible, content - visible_height, offset_id, offset, {false, true}, -1.0f);
}

// The line between the core tools and the user's: across a vertical bar,
// upright in a horizontal one.
void group_separator(tk::Ui& ui, bool vertical, float button_size) {
  if (vertical) {
    ui.separator();
    return;
  }
  const tk::Rect r = ui.allocate_space({6.0f, button_size});
  ui.painter().line_segment({r.center().x, r.min.y}, {r.center().x, r.max.y},
                            ui.style().visuals.widgets.noninteractive.bg_stroke);
}

// Where the content of a horizontal floating or docked bar must end so the
// bar stays inside its bounds, and the most its own tools' row may take.
struct RowLimit {
  float content_right;
  float user_tools_width;
};

// The core buttons, the active tool's controls and the user's tools; in a
// horizontal bar (not a strip) the user's tools scroll sideways within
// `limit`'s width, narrowed to what is left before the settings button so
// the bar never grows past its bounds.
void tool_group(tk::Ui& ui, Frame& frame, Hotbar& bar, const theme::Tokens& tokens, Flyout flyout,
                std::optional<std::string>& clicked, std::optional<std::size_t>& remove,
                std::optional<RowLimit> limit = std::nullopt) {
  core_tool_buttons(ui, frame, bar.button_size, flyout, tokens);
  active_tool_controls(ui, frame, tokens.divider, bar.vertical);
  if (bar.tools.empty()) return;
  group_separator(ui, bar.vertical, bar.button_size);
  if (!limit) {
    tool_buttons(ui, frame, bar.tools, bar.button_size, clicked, remove);
    return;
  }
  const float left = limit->content_right - ui.cursor().x - 4 - bar.button_size;
  const float width = std::max(std::min(limit->user_tools_width, left), bar.button_size);
  horizontal_scroll(ui, ui.make_id("user-tools-scroll"), width, bar.button_size,
                    [&](tk::Ui& row) { tool_buttons(row, frame, bar.tools, bar.button_size, clicked, remove); });
}

void content(tk::Ui& ui, Frame& frame, Hotbar& bar, const theme::Tokens& tokens, Flyout flyout, tk::Rect bounds,
             tk::Vec2 bar_size, tk::Vec2 corner, bool& settings_clicked, std::optional<std::string>& clicked) {
  ui.style_mut().spacing.item_spacing = {4, 4};
  std::optional<std::size_t> remove;
  // A floating bar, or one docked without the strip: the handle, the tools
  // and the settings button, top-down or left to right.
  auto body = [&](tk::Ui& inner) {
    drag_handle(inner, bar, tokens, bounds, bar_size, corner);
    if (bar.vertical) {
      // At least one button tall; the rest of the bounds less the handle,
      // the settings button and the margins.
      const float room = bounds.height() - (kHandle + bar.button_size + 24);
      // The toolkit's column draws no scroll bar of its own; the scroll
      // areas' bar goes along it, and a drag of its thumb shows the column
      // there from the next frame on.
      const tk::Id scroll_id = inner.make_id("tools-scroll");
      const tk::Id dragged_to = scroll_id.with("bar-offset");
      tk::Memory& mem = inner.ctx().memory();
      const std::optional<float> forced = mem.read<float>(dragged_to);
      mem.remove(dragged_to);
      const tk::ScrollOutput column =
          tk::vertical_scroll(inner, scroll_id, std::max(room, bar.button_size), forced,
                              [&](tk::Ui& list) { tool_group(list, frame, bar, tokens, flyout, clicked, remove); });
      const float hidden = std::max(0.0f, column.content_height - column.inner_rect.height());
      const tk::ScrollBarOutput thumb =
          tk::scroll_bar(inner, scroll_id.with("vbar"), column.inner_rect, false, column.content_height, column.offset,
                         inner.painter().with_clip(inner.clip_rect().intersect(column.inner_rect)));
      if (thumb.moved != 0.0f) mem.insert(dragged_to, std::clamp(column.offset + thumb.moved, 0.0f, hidden));
    } else {
      tool_group(inner, frame, bar, tokens, flyout, clicked, remove,
                 RowLimit{inner.max_rect().min.x + bounds.width() - 12,
                          std::max(bounds.width() - bar.button_size - 50, bar.button_size)});
    }
    settings_clicked = settings_button(inner, bar.button_size, bar.settings_open);
  };
  // A vertical strip runs from its far end, bottom-up: the settings button
  // at the bottom, the first core tool above it and the user's tools
  // towards the top, all scrolling together.
  auto reversed_column = [&](tk::Ui& inner) {
    const float bs = bar.button_size;
    const tk::Rect avail = inner.available_rect();
    tk::Ui column = inner.child(tk::Rect::from_min_max(avail.min, {avail.max.x, bounds.max.y - 6}));
    column.bottom_up([&](tk::Ui& up) {
      settings_clicked = settings_button(up, bs, bar.settings_open);
      up.add_space(4);
      const float room = up.available_rect().height();
      bottom_up_scroll(up, up.make_id("tools-scroll"), std::max(room, bs), up.max_rect().width(),
                       [&](tk::Ui& tools) { tool_group(tools, frame, bar, tokens, flyout, clicked, remove); });
    });
    inner.advance_past(column.min_rect());
  };
  // A horizontal strip runs from its far end: the settings button at the
  // right, then the tools leftwards, the first core tool next to it and the
  // user's tools towards the left end, all scrolling sideways together.
  auto reversed_row = [&](tk::Ui& inner) {
    const float bs = bar.button_size;
    const tk::Rect avail = inner.available_rect();
    tk::Ui row = inner.child(tk::Rect::from_min_max(avail.min, {bounds.max.x - 6, avail.min.y + bs}));
    row.right_to_left([&](tk::Ui& rtl) {
      settings_clicked = settings_button(rtl, bs, bar.settings_open);
      rtl.add_space(4);
      const float room = rtl.available_rect().width();
      right_to_left_scroll(rtl, rtl.make_id("tools-scroll"), std::max(room, bs), bs,
                           [&](tk::Ui& tools) { tool_group(tools, frame, bar, tokens, flyout, clicked, remove); });
    });
    inner.advance_past(row.min_rect());
  };
  if (is_strip(bar))
    bar.vertical ? reversed_column(ui) : reversed_row(ui);
  else if (bar.vertical)
    body(ui);
  else
    ui.horizontal(body);
  if (remove && *remove < bar.tools.size()) bar.tools.erase(bar.tools.begin() + static_cast<std::ptrdiff_t>(*remove));
}

// The line along the strip's edge that faces the canvas.
void strip_divider(tk::Context& ctx, tk::LayerId layer, const Hotbar& bar, tk::Rect r, tk::Color32 colour) {
  tk::Painter p(ctx, layer, ctx.screen_rect());
  const tk::Stroke s{1, colour};
  if (bar.dock == "top") p.line_segment({r.min.x, r.max.y - 0.5f}, {r.max.x, r.max.y - 0.5f}, s);
  if (bar.dock == "bottom") p.line_segment({r.min.x, r.min.y + 0.5f}, {r.max.x, r.min.y + 0.5f}, s);
  if (bar.dock == "left") p.line_segment({r.max.x - 0.5f, r.min.y}, {r.max.x - 0.5f, r.max.y}, s);
  if (bar.dock == "right") p.line_segment({r.min.x + 0.5f, r.min.y}, {r.min.x + 0.5f, r.max.y}, s);
}

bool clicked_outside(const tk::InputState& input, tk::Rect popup) {
  for (const auto& e : input.events) {
    const auto* b = std::get_if<tk::event::PointerButton>(&e);
    if (b && b->pressed && !popup.contains(b->pos)) return true;
  }
  return false;
}

void settings_popup(tk::Context& ctx, Hotbar& bar, const theme::Tokens& tokens, tk::Rect bar_rect,
                    bool opened_before, bool settings_clicked) {
  if (!bar.settings_open) return;
  // Placed against the whole window, not the room the side panels leave: the
  // popup floats over the panels as well, so a bar docked at the bottom with
  // a panel open on the right still opens it to its right where it fits.
  const tk::Rect window_rect = ctx.screen_rect();
  const PopupPlace place = popup_place(bar, bar_rect, window_rect);
  tk::Area window(kPopupId, tk::Order::Foreground);
  window.fixed_pos(place.corner)
      .min_size({place.content_width + 28, 0})
      .fill(tokens.raised, {1, tokens.border}, {14, 12}, 10)
      .shadow(tk::Shadow{{0, 6}, 20, 0, black(tokens.kind == theme::ThemeKind::Dark ? 120 : 35)});
  bool close = false;
  const tk::Rect b = window_rect.shrink(12);
  tk::AreaResponse shown = window.show(ctx, [&](tk::Ui& ui) {
    auto& node = ctx.access().node(kPopupId);
    node.role = tk::Role::Window;
    node.label = i18n::t("Hotbar tools");
    settings_content(ui, bar, place.content_width, b, close);
  });
  const tk::InputState& input = ctx.input();
  if (close || input.key_pressed(tk::Key::Escape) ||
      (opened_before && !settings_clicked && clicked_outside(input, shown.rect)))
    bar.settings_open = false;
}

void draw_bar(tk::Context& ctx, Frame& frame, Hotbar& bar, tk::Rect area, std::optional<float> page_left,
              std::optional<std::string>& clicked) {
  const theme::Tokens tokens = theme::Tokens::get(ctx);
  const bool strip = is_strip(bar);
  const tk::Rect bounds = bar_bounds(bar, area);
  if (bar.dock) (void)bar.place(std::string(*bar.dock));
  const Flyout flyout = flyout_side(bar);

  const float bs = bar.button_size;
  tk::Vec2 size = ctx.memory().read<tk::Vec2>(kBarId.with("size")).value_or(kFirstSize);
  if (strip) size = bar.vertical ? tk::Vec2{bs + 12, bounds.height()} : tk::Vec2{bounds.width(), bs + 12};
  const tk::Vec2 corner = bar_corner(bar, area, size, page_left);

  tk::Area window(kBarId, tk::Order::Middle);
  window.fixed_pos(corner).constrain_to(bounds);
  if (strip)
    window.min_size(size).fill(tokens.panel, {0, tokens.panel}, {6, 6}, 0);
  else
    window.min_size(bar.vertical ? tk::Vec2{bs + 12, 0} : tk::Vec2{0, bs + 12})
        .fill(tokens.raised, {1, tokens.border}, {6, 6}, 12)
        .shadow(tk::Shadow{{0, 4}, 16, 0, black(tokens.kind == theme::ThemeKind::Dark ? 100 : 28)});

  const bool opened_before = bar.settings_open;
  bool settings_clicked = false;
  tk::AreaResponse shown = window.show(ctx, [&](tk::Ui& ui) {
    content(ui, frame, bar, tokens, flyout, bounds, size, corner, settings_clicked, clicked);
  });
  if (strip) strip_divider(ctx, shown.layer, bar, shown.rect, tokens.divider);
  if (settings_clicked) bar.settings_open = true;
  settings_popup(ctx, bar, tokens, shown.rect, opened_before, settings_clicked);

  ctx.memory().insert(kBarId.with("size"), shown.rect.size());
  ctx.memory().insert(kBarId.with("rect"), shown.rect);
}

}  // namespace

void show(tk::Context& ctx, Frame& frame, tk::Rect area, std::optional<float> page_left) {
  std::optional<std::string> clicked;
  with_record(frame.prefs.hotbar, frame.run,
              [&](Hotbar& bar) { draw_bar(ctx, frame, bar, area, page_left, clicked); });
  if (clicked) frame.asked.push_back(std::move(*clicked));
}

std::optional<tk::Rect> shown_rect(const tk::Context& ctx) { return ctx.memory().read<tk::Rect>(kBarId.with("rect")); }

bool settings_button(tk::Ui& ui, float size, bool) {
  const tk::Response r = widgets::icons::button(ui, "settings", size, false, i18n::t("Hotbar settings"));
  ui.ctx().access().node(r.id).description = i18n::t("Hotbar settings / add tools");
  return r.clicked;
}

void controls_divider(tk::Ui& ui, tk::Color32 colour, bool vertical) {
  // Across a column the divider is no wider than what the column already
  // holds (its buttons), so it never widens the bar past one button and
  // its margins.
  float across = 46;
  if (const float held = vertical ? ui.min_rect().width() : ui.min_rect().height(); held > 0)
    across = std::min(across, held);
  const tk::Rect r = ui.allocate_space(vertical ? tk::Vec2{across, 9} : tk::Vec2{9, across});
  const tk::Stroke s{1, colour};
  const tk::Vec2 c = r.center();
  if (vertical)
    ui.painter().line_segment({r.min.x + 6, c.y}, {r.max.x - 6, c.y}, s);
  else
    ui.painter().line_segment({c.x, r.min.y + 6}, {c.x, r.max.y - 6}, s);
}

void tool_buttons(tk::Ui& ui, const Frame& frame, const std::vector<std::string>& tools, float size,
                  std::optional<std::string>& clicked, std::optional<std::size_t>& remove) {
  const std::optional<CommentTool> current = active_comment(frame.tools.quick_tool);
  for (std::size_t k = 0; k < tools.size(); ++k) {
    const auto* spec = quarn_engine::commands::command(tools[k]);
    if (!spec) continue;
    const bool active = current && comment_from_command(spec->id) == current;
    const bool enabled = frame.enabled && frame.enabled(spec->id);
    tk::Response r;
    ui.scope([&](tk::Ui& scope) {
      scope.set_enabled(enabled);
      r = widgets::icons::button(scope, spec->icon, size, active, i18n::menu_label(spec->id, spec->label));
    });
    if (r.clicked && enabled) clicked = std::string(spec->id);

    // The context menu at the pointer with its one entry.
    tk::Popup menu;
    menu.id = r.id.with("tool-menu");
    const tk::Id anchor = menu.id.with("anchor");
    tk::Context& ctx = ui.ctx();
    if (r.secondary_clicked && ctx.input().pointer_pos) {
      ctx.memory().insert(anchor, *ctx.input().pointer_pos);
      ctx.open_popup(menu.id);
    }
    if (auto at = ctx.memory().read<tk::Vec2>(anchor)) menu.anchor = tk::Rect::from_min_size(*at, {0, 0});
    menu.close = tk::PopupClose::CloseOnClickOutside;
    menu.show(ctx, [&](tk::Ui& body) {
      if (body.button(i18n::t("Remove from hotbar")).clicked) {
        remove = k;
        ctx.close_popup(menu.id);
      }
    });
  }
}

}  // namespace quarn_desktop::hotbar
