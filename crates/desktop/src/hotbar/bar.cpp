// One frame of the hotbar: where it sits, its frame and content, the drag
// handle, the settings popup and its closing, and the clicked tool's command
// run once the record is back in the application.

#include <algorithm>
#include <utility>

#include "quarn_desktop/app/app.hpp"
#include "quarn_desktop/hotbar/hotbar.hpp"
#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_engine/commands.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::hotbar {

namespace {

const tk::Id kBarId = tk::Id::from("hotbar");
const tk::Id kPopupId = tk::Id::from("hotbar-settings");

constexpr float kHandle = 18;
constexpr tk::Vec2 kFirstSize{46, 220};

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
  auto& node = ui.ctx().access().node(r.id);
  node.label = i18n::t("Drag hotbar");
  if (r.hovered || r.dragged) ui.ctx().set_cursor(r.dragged ? tk::CursorIcon::Grabbing : tk::CursorIcon::Grab);
  if (r.dragged && !bar.dock) drag_step(bar, bounds, bar_size, corner, ui.ctx().input().pointer_delta);
}

// The core buttons, the active tool's controls and the user's tools.
void tool_group(tk::Ui& ui, Frame& frame, Hotbar& bar, const theme::Tokens& tokens, Flyout flyout,
                std::optional<std::string>& clicked, std::optional<std::size_t>& remove) {
  core_tool_buttons(ui, frame, bar.button_size, flyout, tokens);
  active_tool_controls(ui, frame, tokens.divider, bar.vertical);
  if (bar.tools.empty()) return;
  ui.separator();
  tool_buttons(ui, frame, bar.tools, bar.button_size, clicked, remove);
}

void content(tk::Ui& ui, Frame& frame, Hotbar& bar, const theme::Tokens& tokens, Flyout flyout, tk::Rect bounds,
             tk::Vec2 bar_size, tk::Vec2 corner, bool& settings_clicked, std::optional<std::string>& clicked) {
  ui.style_mut().spacing.item_spacing = {4, 4};
  std::optional<std::size_t> remove;
  auto body = [&](tk::Ui& inner) {
    const bool strip = is_strip(bar);
    if (!strip) drag_handle(inner, bar, tokens, bounds, bar_size, corner);
    if (bar.vertical) {
      // At least one button tall; the rest of the bounds less the handle,
      // the settings button and the margins.
      const float room = strip ? bounds.height() - 12 - bar.button_size - 4
                               : bounds.height() - (kHandle + bar.button_size + 24);
      tk::vertical_scroll(inner, inner.make_id("tools-scroll"), std::max(room, bar.button_size), std::nullopt,
                          [&](tk::Ui& list) { tool_group(list, frame, bar, tokens, flyout, clicked, remove); });
    } else {
      tool_group(inner, frame, bar, tokens, flyout, clicked, remove);
    }
    if (strip) {
      // The settings button stands at the far end of the strip.
      const tk::Rect avail = inner.available_rect();
      const float bs = bar.button_size;
      const tk::Vec2 at = bar.vertical ? tk::Vec2{avail.min.x, bounds.max.y - 6 - bs}
                                       : tk::Vec2{bounds.max.x - 6 - bs, avail.min.y};
      tk::Ui end = inner.child(tk::Rect::from_min_size(at, {bs, bs}));
      settings_clicked = settings_button(end, bs, bar.settings_open);
      inner.advance_past(end.min_rect());
    } else {
      settings_clicked = settings_button(inner, bar.button_size, bar.settings_open);
    }
  };
  if (bar.vertical)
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
  const PopupPlace place = popup_place(bar, bar_rect, ctx.content_rect());
  tk::Area window(kPopupId, tk::Order::Foreground);
  window.fixed_pos(place.corner)
      .min_size({place.content_width + 28, 0})
      .fill(tokens.raised, {1, tokens.border}, {14, 12}, 10);
  bool close = false;
  const tk::Rect b = ctx.content_rect().shrink(12);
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
        .fill(tokens.raised, {1, tokens.border}, {6, 6}, 12);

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

namespace {

namespace edit = quarn_engine::edit;
using tools::comments::CommentTool;

// Line and Arrow are one tool to the controls: an arrow is a line with ends.
std::optional<CommentTool> as_line(std::optional<CommentTool> tool) {
  return tool == CommentTool::Arrow ? CommentTool::Line : tool;
}

canvas::DocView* front_view(QuarnApp& app) {
  if (!app.docs.active || *app.docs.active >= app.view_state.views.size()) return nullptr;
  return &app.view_state.views[*app.docs.active];
}

const quarn_render::inspect::model::Annotation* record_of(const quarn_engine::document::Document& doc,
                                                           std::size_t page, std::size_t index) {
  for (const auto& a : doc.info().annotations)
    if (a.page == page && a.index == index) return &a;
  return nullptr;
}

prefs::Color colour_of(const std::array<double, 3>& c) {
  return {static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2])};
}

// The selected comment as the controls read it; a selection no longer in
// the document's summary is no selection.
std::optional<SelectedMark> selected_mark(QuarnApp& app) {
  const canvas::DocView* view = front_view(app);
  if (!view || !view->comments.selected) return std::nullopt;
  const auto* doc = app.docs.session.get(view->doc);
  if (!doc) return std::nullopt;
  const auto [page, index] = *view->comments.selected;
  const auto* record = record_of(*doc, page, index);
  if (!record) return std::nullopt;
  SelectedMark mark{page, index};
  mark.fill_text = record->subtype == "FreeText" && record->fill_sign && !record->locked;
  if (!record->locked) mark.tool = as_line(tools::comments::tool_for(*record));
  if (auto props = doc->comment_props(page, index)) {
    mark.read = true;
    mark.font_size = props->font_size;
    mark.border.width = props->width ? static_cast<float>(*props->width) : 0.0f;
    if (props->border_color) mark.border.colour = colour_of(*props->border_color);
    if (props->border_shape) mark.border.shape = static_cast<prefs::BorderShape>(*props->border_shape);
    if (props->color) mark.colour = colour_of(*props->color);
  }
  return mark;
}

std::optional<edit::Colour> edit_colour(const std::optional<prefs::Color>& c) {
  if (!c) return std::nullopt;
  return edit::Colour{(*c)[0], (*c)[1], (*c)[2]};
}

edit::Edit edit_for(const PropertyChange& change, edit::Target target) {
  using K = PropertyChange::Kind;
  switch (change.kind) {
    case K::BorderWidth: {
      edit::SetCommentStyle style;
      style.width = change.number;
      style.target = target;
      return style;
    }
    case K::BorderColour: return edit::SetCommentBorderColour{edit_colour(change.colour), target};
    case K::BorderShape:
      return edit::SetCommentBorderShape{target, static_cast<quarn_annot::types::BorderShape>(change.shape)};
    case K::FontSize: return edit::SetCommentFontSize{target, change.number};
    case K::Colour: break;
  }
  edit::SetCommentStyle style;
  style.colour = edit_colour(change.colour);
  style.target = target;
  return style;
}

// Several edits of one frame are one undo step.
void queue(canvas::DocView& view, std::vector<edit::Edit> edits) {
  if (edits.empty()) return;
  if (edits.size() == 1)
    view.requests.queue_edit(std::move(edits.front()));
  else
    view.requests.queue_edit(edit::Batch{i18n::t("Change comment properties"), std::move(edits)});
}

// The colour just picked for the active comment tool goes to the selected
// comments that tool edits, leaving out replies, locked comments and those
// whose look the program cannot draw: one undo step.
void recolour_selected(QuarnApp& app, const prefs::Color& colour) {
  const auto tool = as_line(active_comment(app.tools.quick_tool));
  canvas::DocView* view = front_view(app);
  if (!tool || !view) return;
  const auto* doc = app.docs.session.get(view->doc);
  if (!doc) return;
  std::vector<edit::Edit> edits;
  for (const auto& key : view->comments.selection()) {
    const auto* a = record_of(*doc, key.first, key.second);
    if (!a || a->in_reply_to || a->locked || as_line(tools::comments::tool_for(*a)) != tool) continue;
    const auto props = doc->comment_props(key.first, key.second);
    if (!props || !props->restylable || props->locked) continue;
    edit::SetCommentStyle change;
    change.colour = edit::Colour{colour[0], colour[1], colour[2]};
    change.target = {key.first, key.second};
    edits.emplace_back(std::move(change));
  }
  queue(*view, std::move(edits));
}

}  // namespace

Frame frame_of(QuarnApp& app) {
  Frame frame{app.tools, app.hotbar_tools, app.prefs, app.hotbar_run,
              [&app](std::string_view command) { return app.command_enabled(command); }, {}};
  frame.selected = selected_mark(app);
  return frame;
}

void ask(QuarnApp& app, Frame& frame) {
  // Carried out after the frame, once the bar's record is back in the
  // preferences, so a command that changes the hotbar keeps its change.
  for (const auto& command : std::exchange(frame.asked, {})) app.ask(command);
  if (auto colour = std::exchange(frame.comment_colour, std::nullopt)) recolour_selected(app, *colour);
  const std::vector<PropertyChange> changes = std::exchange(frame.selected_changes, {});
  canvas::DocView* view = front_view(app);
  if (changes.empty() || !frame.selected || !view) return;
  const edit::Target target{frame.selected->page, frame.selected->index};
  std::vector<edit::Edit> edits;
  for (const PropertyChange& change : changes) edits.push_back(edit_for(change, target));
  queue(*view, std::move(edits));
}

std::optional<tk::Rect> shown_rect(const tk::Context& ctx) { return ctx.memory().read<tk::Rect>(kBarId.with("rect")); }

bool settings_button(tk::Ui& ui, float size, bool) {
  const tk::Response r = widgets::icons::button(ui, "settings", size, false, i18n::t("Hotbar settings"));
  ui.ctx().access().node(r.id).description = i18n::t("Hotbar settings / add tools");
  return r.clicked;
}

void controls_divider(tk::Ui& ui, tk::Color32 colour, bool vertical) {
  const tk::Rect r = ui.allocate_space(vertical ? tk::Vec2{46, 9} : tk::Vec2{9, 46});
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
      r = widgets::icons::button(scope, spec->icon, size, active, i18n::t(spec->label));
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
