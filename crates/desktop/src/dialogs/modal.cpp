#include "quarn_desktop/dialogs/modal.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/drag_number.hpp"
#include "weft_ui/icons.hpp"
#include "weft_ui/tk/text.hpp"

namespace quarn_desktop::dialogs {

namespace tk = weft_ui::tk;

namespace {

constexpr float kButtonPadX = 16.0f;
constexpr float kButtonMinWidth = 64.0f;
constexpr float kButtonGap = 8.0f;
constexpr float kButtonText = 13.0f;
constexpr float kIconSize = 22.0f;
constexpr float kIconGap = 8.0f;

// Which modals were shown in this pass and the one before, so that Escape
// goes to the modal on top only. The last modal drawn in a pass lies on top.
struct ModalStack {
  std::uint64_t pass = 0;
  std::optional<tk::Id> current;   // the top modal of `pass` so far
  std::optional<tk::Id> previous;  // the top modal of the pass before `pass`
};

tk::Id stack_id() {
  return tk::Id::from("quarn-modal-stack");
}

ModalStack& stack_for_pass(tk::Context& ctx) {
  auto& st = ctx.memory().get_or_insert<ModalStack>(stack_id());
  if (st.pass != ctx.pass()) {
    st.previous = st.pass + 1 == ctx.pass() ? st.current : std::nullopt;
    st.current.reset();
    st.pass = ctx.pass();
  }
  return st;
}

tk::Id window_id(const Modal& m) {
  return m.id.with("window");
}
// Where a modal's window layer notes the modal it belongs to, and the primary
// button drawn in it this pass.
tk::Id owner_key(tk::Id layer) {
  return layer.with("modal-owner");
}
tk::Id primary_key(tk::Id layer) {
  return layer.with("modal-primary");
}

struct PrimaryButton {
  tk::Id id;
  std::uint64_t pass = 0;
};

void paint_icon(tk::Ui& ui, std::string_view name, tk::Rect rect, tk::Color32 tint) {
  const auto& set = weft_ui::icons::program_set();
  auto canonical = set.canonical_name(name);
  int px = std::max(1, static_cast<int>(std::ceil(rect.width())));
  tk::TextureId tex =
      ui.ctx().svg_texture(set.source(canonical ? *canonical : std::string_view("square")), px);
  ui.painter().image(tex, rect, tint);
}

tk::Response pill_at(tk::Ui& ui, tk::Rect rect, tk::Id id, std::string_view label, bool primary, bool marked,
                     const Tokens& tokens) {
  tk::Response r = ui.interact(rect, id, tk::Sense::clicks());
  tk::AccessNode& node = ui.ctx().access().node(id);
  node.role = tk::Role::Button;
  node.label = std::string(label);
  if (primary && r.enabled)
    ui.ctx().memory().insert(primary_key(ui.layer().id), PrimaryButton{id, ui.ctx().pass()});
  if (marked && r.enabled && !r.has_focus) ui.ctx().request_focus(id);

  tk::Painter p = ui.painter();
  float radius = rect.height() * 0.5f;
  bool down = r.is_pointer_down_on;
  tk::Color32 fill = primary ? tokens.accent : (down || r.hovered ? tokens.pressed_fill : tokens.panel_fill);
  if (primary && (down || r.hovered)) fill = fill.scaled(down ? 0.8f : 0.9f);
  p.rect_filled(rect, radius, fill);
  if (!primary) p.rect_stroke(rect, radius, {1.0f, tokens.border});
  if (r.has_focus) p.rect_stroke(rect.expand(2.0f), radius + 2.0f, {2.0f, tokens.accent});
  tk::Color32 text = primary ? tk::Color32::white() : tokens.text;
  tk::Vec2 ts = ui.ctx().text_size(label, kButtonText);
  p.text({rect.center().x - ts.x * 0.5f, rect.center().y - ts.y * 0.5f}, label, kButtonText, text);
  return r;
}

float pill_width(const tk::Context& ctx, std::string_view label) {
  return std::max(kButtonMinWidth, ctx.text_size(label, kButtonText).x + 2 * kButtonPadX);
}

}  // namespace

Tokens Tokens::get(const tk::Context& ctx) {
  const theme::Tokens t = theme::Tokens::get(ctx);
  Tokens out;
  out.text = t.text;
  out.secondary_text = t.text_muted;
  out.muted_text = t.text_faint;
  out.border = t.border;
  out.panel_fill = t.hover;
  out.pressed_fill = t.pressed;
  out.accent = t.accent;
  out.surface = t.surface;
  out.dark = t.kind == theme::ThemeKind::Dark;
  return out;
}

tk::Style dialog_style(const tk::Context& ctx, const Tokens& tokens) {
  tk::Style s = ctx.style();
  // The program's theme installs its own visuals; before it has, the light
  // ones match the light palette the tokens fall back to.
  if (!theme::has_tokens(ctx)) s.visuals = tk::Visuals::light_theme();
  s.visuals.override_text_color = tokens.text;
  s.visuals.weak_text_color = tokens.muted_text;
  auto& w = s.visuals.widgets;
  w.inactive.bg_stroke = {1.0f, tokens.border};
  w.inactive.bg_fill = tokens.panel_fill;
  w.inactive.weak_bg_fill = tokens.panel_fill;
  w.inactive.fg_stroke = {1.0f, tokens.text};
  w.hovered.bg_stroke = {1.0f, tokens.secondary_text};
  w.hovered.bg_fill = tokens.pressed_fill;
  w.hovered.weak_bg_fill = tokens.pressed_fill;
  w.hovered.fg_stroke = {1.0f, tokens.text};
  w.active.bg_fill = tokens.pressed_fill;
  w.active.weak_bg_fill = tokens.pressed_fill;
  w.active.fg_stroke = {1.0f, tokens.text};
  for (tk::WidgetVisuals* v : {&w.inactive, &w.hovered, &w.active, &w.open}) v->rounding = 4.0f;
  s.visuals.selection_stroke = {1.5f, tokens.accent};
  s.spacing.interact_size.y = std::max(s.spacing.interact_size.y, kButtonHeight);
  // Dialogs give every vertical gap explicitly.
  s.spacing.item_spacing.y = 0.0f;
  return s;
}

Modal modal(std::string_view id_text) {
  return Modal{tk::Id::from("quarn-modal").with(id_text)};
}

bool show_modal(tk::Context& ctx, const Modal& m, float width, const std::function<void(tk::Ui&)>& content) {
  const Tokens tokens = Tokens::get(ctx);
  ModalStack& stack = stack_for_pass(ctx);
  // Before anything was drawn in a frame after one without modals, the first
  // modal is the top one.
  const bool top = stack.previous ? *stack.previous == m.id : !stack.current.has_value();
  stack.current = m.id;

  const tk::Rect screen = ctx.screen_rect();
  const tk::LayerId backdrop{tk::Order::Foreground, m.id.with("backdrop")};
  const tk::Id area_id = window_id(m);
  const tk::LayerId window{tk::Order::Foreground, area_id};

  // The backdrop: raised above everything drawn so far, it is the topmost
  // layer wherever the window is not, so nothing underneath sees the pointer.
  ctx.move_to_top(backdrop);
  ctx.register_layer_rect(backdrop, screen);
  tk::Painter(ctx, backdrop, screen).rect_filled(screen, 0.0f, tk::Color32::premultiplied(0, 0, 0, 100));

  // The window, centred at the size it had last frame.
  ctx.move_to_top(window);
  // A popup opened from the window (a drop-down list) stays above it; it is
  // raised only in the frame it opens, and the window is raised every frame.
  const std::vector<tk::Id> popups = ctx.open_popups();
  for (tk::Id popup : popups) ctx.move_to_top({tk::Order::Foreground, popup});
  ctx.memory().insert(owner_key(area_id), m.id);
  const float outer_w = width + 2 * kModalMargin.x;
  tk::Vec2 last{outer_w, 0.0f};
  if (tk::AreaState* st = ctx.area_state(area_id); st && st->size) {
    // The window lays its content out at its own width: an area keeps the
    // widest size it was ever drawn at, and the one window identifier serves
    // every dialog, so a dialog would otherwise be as wide as the widest one
    // shown before it.
    // It is still centred at the size it had last frame.
    last = *st->size;
    st->size->x = outer_w;
  }
  tk::Vec2 pos{std::max(screen.min.x, screen.center().x - last.x * 0.5f),
               std::max(screen.min.y, screen.center().y - last.y * 0.5f)};

  ctx.access().node(m.id).role = tk::Role::Window;
  // Escape that closes a popup of the dialog leaves the dialog open.
  const bool popup_was_open = !ctx.open_popups().empty();
  const tk::Style style = dialog_style(ctx, tokens);
  const auto focus_before = ctx.focused();
  tk::AreaResponse shown = tk::Area(area_id, tk::Order::Foreground)
                               .fixed_pos(pos)
                               .min_size({outer_w, 0.0f})
                               .fill(tokens.surface, {1.0f, tokens.border}, kModalMargin, 10.0f)
                               .show(ctx, content, &style);
  if (shown.rect.size() != last) ctx.request_repaint();  // re-centre at the new size
  // Asked once the window lies above the backdrop, so a press inside the
  // window never counts as a click outside it.
  tk::Context::Interaction outside =
      ctx.interact(m.id.with("backdrop-click"), backdrop, screen, screen, tk::Sense{.click = true}, true);
  ctx.memory().insert(m.id, shown.rect);
  if (tk::AccessNode* w = ctx.access().find(m.id)) w->bounds = shown.rect;

  // Everything drawn in the window belongs to the window node.
  const auto inside = ctx.widgets_in_layer(window);
  for (const tk::WidgetRecord& rec : inside)
    if (tk::AccessNode* n = ctx.access().find(rec.id); n && rec.id != m.id && !n->parent) n->parent = m.id;

  // Keep the keyboard inside the modal: its window, or a popup opened from it.
  auto focused = ctx.focused();
  // A widget of the window that asked for the focus this frame (a number
  // field turning into its text field) may not be drawn until the next one.
  bool focus_inside = focused && focused != focus_before && !ctx.widget(*focused);
  if (const tk::WidgetRecord* w = focused ? ctx.widget(*focused) : nullptr;
      w && w->enabled && w->sense.focusable) {
    focus_inside = w->layer == window;
    for (tk::Id popup : ctx.open_popups())
      focus_inside = focus_inside || w->layer == tk::LayerId{tk::Order::Foreground, popup};
  }
  if (top && !focus_inside) {
    auto primary = ctx.memory().read<PrimaryButton>(primary_key(area_id));
    if (primary && primary->pass == ctx.pass()) {
      ctx.request_focus(primary->id);
    } else {
      auto first = std::find_if(inside.begin(), inside.end(),
                                [](const tk::WidgetRecord& r) { return r.sense.focusable && r.enabled; });
      if (first != inside.end())
        ctx.request_focus(first->id);
      else
        ctx.clear_focus();
    }
  }

  bool close = outside.clicked;
  if (top && !popup_was_open && ctx.input().key_pressed(tk::Key::Escape)) {
    ctx.input().consume_key(tk::Modifiers::none(), tk::Key::Escape);
    close = true;
  }
  return close;
}

std::optional<tk::Rect> modal_rect(const tk::Context& ctx, const Modal& m) {
  return ctx.memory().read<tk::Rect>(m.id);
}

bool modal_layer_on_top(const tk::Context& ctx) {
  const ModalStack* st = ctx.memory().get<ModalStack>(stack_id());
  if (!st) return false;
  if (st->pass == ctx.pass()) return st->previous.has_value();
  return st->pass + 1 == ctx.pass() && st->current.has_value();
}

tk::Response pill_button_marked(tk::Ui& ui, std::string_view label, bool primary, bool marked) {
  tk::Vec2 size{pill_width(ui.ctx(), label), kButtonHeight};
  tk::Rect rect = ui.allocate_space(size);
  return pill_at(ui, rect, ui.make_id("pill").with(label), label, primary, marked, Tokens::get(ui.ctx()));
}

std::optional<std::string_view> button_row(tk::Ui& ui, std::span<const RowButton> buttons) {
  const Tokens tokens = Tokens::get(ui.ctx());
  tk::Rect avail = ui.available_rect();
  float right = std::isfinite(avail.max.x) ? avail.max.x : ui.min_rect().max.x;
  const float top = ui.cursor().y;
  std::optional<std::string_view> pressed;
  tk::Rect used = tk::Rect::nothing();
  for (const RowButton& b : buttons) {
    std::string label = i18n::t(b.english);
    right -= b.space_before;
    float w = pill_width(ui.ctx(), label);
    tk::Rect rect = tk::Rect::from_min_max({right - w, top}, {right, top + kButtonHeight});
    right = rect.min.x - kButtonGap;
    tk::Ui cell = ui.child_with_id(rect, ui.make_id("row").with(b.english));
    cell.set_enabled(b.enabled);
    tk::Response r = pill_at(cell, rect, cell.id().with("pill"), label, b.primary, false, tokens);
    if (r.clicked && !pressed) pressed = b.english;
    used = used.unite(rect);
  }
  if (used.is_positive()) ui.advance_past(used);
  return pressed;
}

void title_row(tk::Ui& ui, std::string_view icon, std::string_view text, float size) {
  const Tokens tokens = Tokens::get(ui.ctx());
  tk::FontId font = family_font(ui.ctx(), "semibold", size);
  auto galley = ui.ctx().fonts().layout(tk::LayoutJob::simple(
      text, tk::TextFormat{font, tokens.text},
      std::max(0.0f, ui.available_rect().width() - (icon.empty() ? 0.0f : kIconSize + kIconGap))));
  float h = std::max(galley->size().y, icon.empty() ? 0.0f : kIconSize);
  tk::Vec2 at = ui.cursor();
  float x = at.x;
  if (!icon.empty()) {
    paint_icon(ui, icon, tk::Rect::from_min_size({x, at.y + (h - kIconSize) * 0.5f}, {kIconSize, kIconSize}),
               tokens.secondary_text);
    x += kIconSize + kIconGap;
  }
  tk::Rect text_rect = tk::Rect::from_min_size({x, at.y + (h - galley->size().y) * 0.5f}, galley->size());
  ui.painter().galley(text_rect.min, *galley);
  ui.advance_past(tk::Rect::from_min_max(at, {text_rect.max.x, at.y + h}));
  tk::Response r = ui.interact(text_rect, ui.make_id("title"), tk::Sense::hover());
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Label;
  node.label = std::string(text);
  if (auto owner = ui.ctx().memory().read<tk::Id>(owner_key(ui.layer().id)))
    if (tk::AccessNode* win = ui.ctx().access().find(*owner)) win->label = std::string(text);
}

tk::Response wrapped_text(tk::Ui& ui, std::string_view text, const tk::FontId& font, tk::Color32 color,
                          bool break_anywhere) {
  float w = ui.available_rect().width();
  if (!std::isfinite(w)) w = std::numeric_limits<float>::infinity();
  tk::LayoutJob job = tk::LayoutJob::simple(text, tk::TextFormat{font, color}, w);
  job.wrap.break_anywhere = break_anywhere;
  auto galley = ui.ctx().fonts().layout(std::move(job));
  tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::hover());
  ui.painter().galley(r.rect.min, *galley);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Label;
  node.label = std::string(text);
  return r;
}

tk::Id grid_label(tk::Ui& row, std::string_view text, tk::Vec2 size, tk::Color32 colour) {
  constexpr float kLabelText = 13.0f;
  tk::Response cell = row.allocate_exact(size, tk::Sense::hover(), row.make_id("grid-label").with(text));
  const tk::Vec2 ts = row.ctx().text_size(text, kLabelText);
  row.painter().text({cell.rect.min.x, cell.rect.center().y - ts.y * 0.5f}, text, kLabelText, colour);
  tk::AccessNode& node = row.ctx().access().node(cell.id);
  node.role = tk::Role::Label;
  node.label = std::string(text);
  return cell.id;
}

void column_gap(tk::Ui& row, float gap) { row.add_space(std::max(0.0f, gap - row.spacing().item_spacing.x)); }

tk::FontId family_font(const tk::Context& ctx, std::string_view family, float size) {
  tk::FontFamily f = tk::FontFamily::named(std::string(family));
  if (!ctx.fonts().has_family(f)) f = tk::FontFamily::proportional();
  return tk::FontId{size, f};
}

namespace {

weft_ui::drag_number::Field page_numbers(std::size_t most) {
  return {1.0, 1.0, static_cast<double>(std::max<std::size_t>(most, 1)), 0, ""};
}

}  // namespace

PageField page_field(tk::Ui& row, std::string_view salt, std::size_t& value, std::size_t most, tk::Vec2 size,
                     std::optional<tk::Id> labelled_by) {
  const tk::Id id = row.make_id(salt);
  double shown = static_cast<double>(value);
  if (weft_ui::drag_number::show(row, id, shown, page_numbers(most), size, labelled_by).changed)
    value = static_cast<std::size_t>(shown);
  // The drag field's own response speaks for the field it replaces while
  // the text field is shown, so the typing is asked of the field's state.
  return {id, weft_ui::drag_number::editing(row.ctx(), id)};
}

std::optional<std::size_t> typed_page(const tk::Context& ctx, tk::Id field, std::size_t most) {
  const auto typed = weft_ui::drag_number::typed(ctx, field, page_numbers(most));
  if (!typed) return std::nullopt;
  return static_cast<std::size_t>(*typed);
}

void take_typed_page(tk::Context& ctx, tk::Id field, std::size_t& value, std::size_t most) {
  double shown = static_cast<double>(value);
  if (weft_ui::drag_number::take_typed(ctx, field, shown, page_numbers(most))) value = static_cast<std::size_t>(shown);
}

}  // namespace quarn_desktop::dialogs
