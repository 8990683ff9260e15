#include "quarn_desktop/chrome/rail.hpp"

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

#include "../canvas/view_parts.hpp"
#include "quarn_desktop/commands/commands.hpp"
#include "quarn_desktop/canvas/navigation.hpp"
#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/toggles.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_engine/document.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/popup.hpp"

namespace quarn_desktop::chrome {

namespace {

using canvas::DocView;
using state::RightPanel;
using Shortcut = quarn_engine::commands::Shortcut;

constexpr float kFieldWidth = 42.0f;
constexpr float kFieldHeight = 22.0f;
constexpr float kFieldText = 12.0f;
constexpr float kCountText = 11.0f;
constexpr float kStepButton = 30.0f;
constexpr float kViewButton = 32.0f;
constexpr float kMenuWidth = 220.0f;

const tk::Id kRailId = tk::Id::from("quarn-right-rail");
const tk::Id kZoomFieldId = tk::Id::from("quarn-rail-zoom-field");
const tk::Id kZoomTypingId = kZoomFieldId.with("typing");
const tk::Id kDisplayMenuId = tk::Id::from("quarn-rail-page-display-menu");

// A field's text while it holds the keyboard, and whether Enter was pressed
// in it: Enter ends the focus in the frame it is pressed or the next one.
struct Typing {
  std::string text;
  bool enter = false;
};

std::optional<std::string_view> label_of(const DocView& view, std::span<const std::string> labels) {
  if (view.current_page < labels.size()) return std::string_view(labels[view.current_page]);
  return std::nullopt;
}

std::optional<std::string_view> label_of(const DocView& view, std::span<const canvas::PageInfo> pages) {
  if (view.current_page < pages.size()) return std::string_view(pages[view.current_page].label);
  return std::nullopt;
}

std::string page_field_text_for(const DocView& view, std::optional<std::string_view> label) {
  return view.current_page_label(label);
}

std::string page_count_text_for(const DocView& view, std::optional<std::string_view> label) {
  const std::string number = std::to_string(view.current_page + 1);
  if (label && !label->empty() && view.current_page < view.page_count && *label != number)
    return std::string(*label) + "/" + std::to_string(view.page_count);
  return std::to_string(view.page_count);
}

// The point zooms keep still: the page view's centre, or the screen origin
// while the page view has no area.
tk::Vec2 zoom_centre(const DocView& view) {
  if (view.viewport_is_real() && view.viewport.is_positive()) return view.viewport.center();
  return {0.0f, 0.0f};
}

void re_anchor(DocView& view) {
  view.scroll_to = canvas::ScrollTo{view.current_page, 0.0f};
}

tk::FontId field_font(const tk::Context& ctx) {
  tk::FontId font{kFieldText, tk::FontFamily::named("medium")};
  if (!ctx.fonts().has_family(font.family)) font.family = tk::FontFamily::proportional();
  return font;
}

void tooltip(tk::Ui& ui, const tk::Response& response, const std::string& text) {
  tk::AccessNode& node = ui.ctx().access().node(response.id);
  node.description = text;
  if (!response.hovered || text.empty()) return;
  tk::Context& ctx = ui.ctx();
  const float size = ui.style().small_size;
  const tk::Vec2 ts = ctx.text_size(text, size);
  tk::Area tip(response.id.with("tooltip"), tk::Order::Tooltip);
  tip.fixed_pos({response.rect.min.x - ts.x - 14.0f, response.rect.center().y - ts.y * 0.5f - 3.0f})
      .fill(ui.visuals().window_fill, ui.visuals().window_stroke, {4.0f, 3.0f}, 3.0f);
  tip.show(ctx, [&](tk::Ui& t) {
    tk::Rect r = t.allocate_space(ts);
    t.painter().text(r.min, text, size, ui.visuals().text_color());
  });
}

// A field inside its box: `shown` while it does not hold the keyboard, the
// typed text while it does. Returns the text to act on once the field has
// lost the keyboard with Enter.
std::optional<std::string> field(tk::Ui& ui, const theme::Tokens& tokens, tk::Id id, tk::Id typing_id,
                                 const std::string& shown, const std::string& name, const std::string& tip,
                                 bool select_on_focus) {
  tk::Context& ctx = ui.ctx();
  const bool focused_before = ctx.has_focus(id);
  const auto typing = ctx.memory().read<Typing>(typing_id);
  const bool enter_now = focused_before && ctx.input().key_pressed(tk::Key::Enter);
  std::string text = focused_before && typing ? typing->text : shown;

  const tk::FontId font = field_font(ctx);
  // Centred in the box: the text's own width decides the side margins.
  const float width = widgets::text_width(ctx, text, font);
  const float side = std::max(2.0f, (kFieldWidth - width) * 0.5f);
  tk::Response response = rail_field(ui, tokens.border, tokens.field,
                                     tk::TextEdit::single_line(text)
                                         .id(id)
                                         .font(font)
                                         .label(name)
                                         .desired_width(kFieldWidth)
                                         .margin({side, (kFieldHeight - kFieldText) * 0.5f}));
  tooltip(ui, response, tip);
  if (select_on_focus ? response.gained_focus
                      : ctx.has_focus(id) && ctx.memory().take<bool>(id.with("select-all")).value_or(false)) {
    auto st = tk::TextEditState::load(ctx, id).value_or(tk::TextEditState{});
    st.cursor = {text.size(), 0};
    st.store(ctx, id);
  }
  if (ctx.has_focus(id)) {
    ctx.memory().insert(typing_id, Typing{text, enter_now});
    return std::nullopt;
  }
  if (!focused_before && !typing) return std::nullopt;
  ctx.memory().remove(typing_id);
  const bool enter = enter_now || (typing && typing->enter);
  if (!enter) return std::nullopt;
  return focused_before ? text : typing->text;
}

tk::Response icon(tk::Ui& ui, std::string_view name, float size, const std::string& tip,
                  bool enabled = true) {
  tk::Ui inner = ui.child_with_id(ui.available_rect(), ui.make_id(name));
  inner.set_enabled(enabled);
  if (!enabled) inner.multiply_opacity(0.5f);
  tk::Response r = widgets::icons::button(inner, name, size, false, tip);
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  if (!node.description) node.description = tip;
  ui.advance_past(r.rect);
  if (!enabled) r.clicked = false;
  return r;
}

// Centres the next control of `width` in the foot.
void centre(tk::Ui& ui, float width) {
  const tk::Rect avail = ui.max_rect();
  ui.set_cursor({avail.min.x + std::max(0.0f, (avail.width() - width) * 0.5f), ui.cursor().y});
}

void gap(tk::Ui& ui, float amount) {
  ui.add_space(amount);
}

std::string with_key(std::string_view templ, const tk::Context& ctx, Shortcut s) {
  return i18n::fmt(templ, {{"key", commands::shortcut_label(ctx, s)}});
}

// ---- The page display menu ----

// A radio button or check box that shows the state and leaves changing it
// to the command: whether it was clicked.
bool shown_toggle(tk::Ui& ui, widgets::ToggleKind kind, bool checked, const std::string& label) {
  return widgets::toggle(ui, {kind, checked, label}).clicked;
}

void display_menu(tk::Ui& ui, const tk::Rect& anchor, DocView& view, const theme::Tokens& tokens,
                  const RailDocument& document, std::optional<std::string>& command) {
  tk::Popup popup;
  popup.id = kDisplayMenuId;
  // A button reaching past the window's edge would leave no placement
  // that fits.
  popup.anchor = anchor.intersect(ui.ctx().screen_rect());
  popup.placement = tk::Placement::left_start();
  popup.fallbacks = {tk::Placement::above_end(), tk::Placement::right_start()};
  popup.min_width = kMenuWidth;
  std::optional<std::string> chosen;
  bool local = false;  // an entry that acts on the view here
  std::function<void()> act;
  popup.show(ui.ctx(), [&](tk::Ui& menu) {
    menu.set_min_width(kMenuWidth);
    // The lowest entry that fired in this frame wins.
    auto run = [&](bool fired, std::string id) {
      if (!fired) return;
      chosen = std::move(id);
      local = false;
    };
    auto here = [&](bool fired, std::function<void()> f) {
      if (!fired) return;
      chosen.reset();
      local = true;
      act = std::move(f);
    };
    run(menu.button(i18n::t("Fit to width scrolling")).clicked, "view.fit_width_scrolling");
    run(menu.button(i18n::t("Fit one full page")).clicked, "view.fit_one_page");
    menu.separator();
    here(menu.button(i18n::t("Actual size")).clicked, [&view] { actual_size(view); });
    here(menu.button(i18n::t("Zoom to page level")).clicked, [&view] { zoom_to_page_level(view); });
    run(menu.button(i18n::t("Fit visible")).clicked, "view.fit_visible");
    menu.separator();
    {
      const std::string heading = i18n::t("Page display");
      const float size = menu.style().small_size;
      tk::Rect r = menu.allocate_space(menu.ctx().text_size(heading, size));
      menu.painter().text(r.min, heading, size, tokens.text_faint);
    }
    const bool two_up = view.layout == canvas::PageLayout::TwoUp;
    run(shown_toggle(menu, widgets::ToggleKind::Radio, !two_up, i18n::t("Single page")), "view.layout.single");
    run(shown_toggle(menu, widgets::ToggleKind::Radio, two_up, i18n::t("Two-page view")), "view.layout.two_up");
    menu.separator();
    run(shown_toggle(menu, widgets::ToggleKind::Check, view.continuous, i18n::t("Continuous scrolling")),
        "view.continuous");
    run(shown_toggle(menu, widgets::ToggleKind::Check, view.page_gaps, i18n::t("Show gaps between pages")),
        "view.page_gaps");
    {
      tk::Ui cover = menu.child_with_id(menu.available_rect(), menu.make_id("cover"));
      cover.set_enabled(two_up);
      const std::string label = i18n::t("Show cover page in two-page view");
      tk::Response r = widgets::toggle(cover, {widgets::ToggleKind::Check, view.cover, label});
      menu.advance_past(r.rect);
      run(r.clicked && two_up, "view.layout.cover");
    }
    run(shown_toggle(menu, widgets::ToggleKind::Check, document.hide_images, i18n::t("Hide images")),
        "view.hide_images");
    run(shown_toggle(menu, widgets::ToggleKind::Check, document.hide_text, i18n::t("Hide text layer")),
        "view.hide_text");
    menu.separator();
    run(menu.button(i18n::t("Read mode")).clicked, "view.read_mode");
    run(menu.button(i18n::t("Full screen mode")).clicked, "view.full_screen");
  });
  if (chosen || local) ui.ctx().close_popup(kDisplayMenuId);
  if (chosen) command = std::move(chosen);
  if (local && act) act();
}

// ---- The foot ----

void foot(tk::Ui& ui, DocView& view, const theme::Tokens& tokens, const RailDocument& document,
          bool& rail_right, std::optional<std::string>& command) {
  tk::Context& ctx = ui.ctx();
  ui.style_mut().spacing.item_spacing.y = 2.0f;
  const std::span<const canvas::PageInfo> pages = document.pages;

  // Page field and count.
  centre(ui, kFieldWidth);
  const tk::Id page_id = DocView::page_input_id(view.doc);
  if (!ctx.has_focus(page_id)) view.page_input = page_field_text_for(view, label_of(view, pages));
  if (auto typed =
          field(ui, tokens, page_id, page_id.with("typing"), view.page_input, i18n::t("Current page"),
                i18n::t("Current page \u2014 type a page number or label (such as iv) and press Enter"), false))
    enter_page_text(view, *typed, canvas::navigation::page_labels(pages));
  if (!ctx.has_focus(page_id)) view.page_input = page_field_text_for(view, label_of(view, pages));
  {
    std::string count = page_count_text_for(view, label_of(view, pages));
    const tk::FontId font = tk::FontId::proportional(kCountText);
    const float avail = ui.max_rect().width();
    if (widgets::text_width(ctx, count, font) > avail) count = std::to_string(view.page_count);
    const float w = widgets::text_width(ctx, count, font);
    centre(ui, w);
    tk::Response r = ui.allocate_exact({w, font.size + 2.0f}, tk::Sense::hover(), ui.make_id("page-count"));
    ui.painter().text(r.rect.min, count, kCountText, tokens.text_muted);
    const std::size_t number = view.current_page + 1;
    tooltip(ui, r,
            i18n::fmt(i18n::t("Page {p} of {n}"), {{"p", std::to_string(std::min(number, view.page_count))},
                                                   {"n", std::to_string(view.page_count)}}));
  }

  // View history and page stepping.
  centre(ui, kStepButton);
  if (icon(ui, "chevron-left", kStepButton,
           i18n::t("Previous view") + " (" +
               commands::shortcut_label(ctx, Shortcut{"[", false, false, true}) + ")",
           !view.back_history.empty())
          .clicked)
    view.view_history(false);
  centre(ui, kStepButton);
  if (icon(ui, "chevron-right", kStepButton,
           i18n::t("Next view") + " (" + commands::shortcut_label(ctx, Shortcut{"]", false, false, true}) +
               ")",
           !view.forward_history.empty())
          .clicked)
    view.view_history(true);
  centre(ui, kStepButton);
  if (icon(ui, "chevron-up", kStepButton, i18n::t("Previous page")).clicked) view.step_page(false);
  centre(ui, kStepButton);
  if (icon(ui, "chevron-down", kStepButton, i18n::t("Next page")).clicked) view.step_page(true);
  gap(ui, 6.0f);

  // Zoom.
  centre(ui, kFieldWidth);
  if (auto typed = field(ui, tokens, kZoomFieldId, kZoomTypingId, zoom_field_text(view), i18n::t("Zoom"),
                         i18n::t("Zoom \u2014 type a percentage and press Enter"), true))
    enter_zoom_text(view, *typed);
  {
    // One row of two squares: the rail's centred column would stack them
    // on one spot whatever the cursor said.
    const float side = std::floor(ui.max_rect().width() * 0.5f);
    const bool mirrored = ui.style().mirrored;
    bool zoom_out = false, zoom_in = false;
    ui.horizontal([&](tk::Ui& row) {
      row.style_mut().spacing.item_spacing.x = 0;
      const auto out = [&] {
        zoom_out = icon(row, "zoom-out", side,
                        with_key(i18n::t("Zoom out ({key})"), ctx, Shortcut{"\u2212", false, false, true}))
                       .clicked;
      };
      const auto in = [&] {
        zoom_in = icon(row, "zoom-in", side,
                       with_key(i18n::t("Zoom in ({key})"), ctx, Shortcut{"+", false, false, true}))
                      .clicked;
      };
      if (mirrored) {
        in();
        out();
      } else {
        out();
        in();
      }
    });
    if (zoom_out) view.zoom_step(false);
    if (zoom_in) view.zoom_step(true);
  }

  // Fit, rotation, page display, docking.
  centre(ui, kViewButton);
  if (icon(ui, view.fit == canvas::Fit::Width ? "maximize" : "maximize-2", kViewButton,
           i18n::t("Toggle fit page / fit width"))
          .clicked)
    toggle_fit(view);
  centre(ui, kViewButton);
  if (icon(ui, "rotate-cw", kViewButton,
           with_key(i18n::t("Rotate view clockwise ({key})"), ctx, Shortcut{"+", false, true, true}))
          .clicked)
    rotate_view(view);
  centre(ui, kViewButton);
  const bool two_up = view.layout == canvas::PageLayout::TwoUp;
  const tk::Response display =
      icon(ui, two_up ? "columns-2" : "file-text", kViewButton,
           i18n::fmt(i18n::t("Page display: {layout}"),
                     {{"layout", two_up ? i18n::t("Two-page view") : i18n::t("Single page")}}));
  if (display.clicked) ctx.toggle_popup(kDisplayMenuId);
  display_menu(ui, display.rect, view, tokens, document, command);
  centre(ui, kViewButton);
  if (icon(ui, rail_right ? "panel-left" : "panel-right", kViewButton,
           rail_right ? i18n::t("Dock navigation rail on Left") : i18n::t("Dock navigation rail on Right"))
          .clicked)
    rail_right = !rail_right;
}

}  // namespace

// ---- The pieces ----

void select_page_field(tk::Context& ctx, quarn_engine::doc_state::DocId doc) {
  ctx.memory().insert(DocView::page_input_id(doc).with("select-all"), true);
}

void abandon_page_field(tk::Context& ctx, quarn_engine::doc_state::DocId doc) {
  const tk::Id id = DocView::page_input_id(doc);
  // Without its typing record the field has nothing to enter when it finds
  // itself without the keyboard.
  ctx.memory().remove(id.with("typing"));
  if (ctx.has_focus(id)) ctx.surrender_focus(id);
}

RailDocument rail_document(const quarn_engine::document::Document& document) {
  const auto& info = document.info();
  RailDocument out;
  out.pages = info.pages;
  out.page_count = info.pages.size();
  out.has_comments = !info.annotations.empty();
  out.has_bookmarks = !info.outline.empty();
  out.has_fields = !info.fields.empty();
  out.has_layers = !info.layers.empty();
  out.has_attachments = !info.attachments.empty();
  out.hide_images = document.render_config().hide_images;
  out.hide_text = document.render_config().hide_text;
  return out;
}

std::string page_field_text(const DocView& view, std::span<const std::string> labels) {
  return page_field_text_for(view, label_of(view, labels));
}

std::string page_count_text(const DocView& view, std::span<const std::string> labels) {
  return page_count_text_for(view, label_of(view, labels));
}

std::string zoom_field_text(const DocView& view) {
  return std::to_string(static_cast<long long>(std::lround(view.zoom * 100.0f))) + "%";
}

bool enter_page_text(DocView& view, std::string_view text, std::span<const std::string> labels) {
  const bool taken = view.go_to_typed(text, labels);
  view.page_input = page_field_text(view, labels);
  return taken;
}

bool enter_zoom_text(DocView& view, std::string_view text) {
  const auto factor = DocView::parse_zoom_percent(text);
  if (!factor) return false;
  const tk::Vec2 at = zoom_centre(view);
  view.zoom_at(*factor, at.x, at.y);
  return true;
}

void toggle_fit(DocView& view) {
  view.fit = view.fit == canvas::Fit::Width ? canvas::Fit::Page : canvas::Fit::Width;
  re_anchor(view);
}

void rotate_view(DocView& view) {
  view.rotation = static_cast<std::uint16_t>((view.rotation + 90) % 360);
  canvas::reset_wheel_state(view);
  re_anchor(view);
}

void actual_size(DocView& view) {
  const tk::Vec2 at = zoom_centre(view);
  view.zoom_at(1.0f, at.x, at.y);
}

void zoom_to_page_level(DocView& view) {
  view.fit = canvas::Fit::Page;
  canvas::reset_wheel_state(view);
  re_anchor(view);
}

tk::Response rail_field(tk::Ui& ui, tk::Color32 outline, tk::Color32 fill, tk::TextEdit field) {
  const tk::Rect box = tk::Rect::from_min_size(ui.cursor(), {kFieldWidth, kFieldHeight});
  ui.painter().rect_filled(box, 5.0f, fill);
  ui.painter().rect_stroke(box, 5.0f, tk::Stroke{1.0f, outline});
  tk::Ui inner = ui.child_with_id(box, ui.make_id("rail-field"));
  tk::Style& style = inner.style_mut();
  style.spacing.interact_size.x = 0.0f;
  style.spacing.interact_size.y = kFieldHeight;
  // The box above is the field's only frame.
  style.visuals.extreme_bg_color = tk::Color32::transparent();
  for (tk::WidgetVisuals* w : {&style.visuals.widgets.inactive, &style.visuals.widgets.hovered,
                               &style.visuals.widgets.active, &style.visuals.widgets.noninteractive})
    w->bg_stroke = tk::Stroke{0.0f, tk::Color32::transparent()};
  style.visuals.selection_stroke = tk::Stroke{0.0f, tk::Color32::transparent()};
  tk::Response r = field.desired_width(kFieldWidth).show(inner).response;
  ui.advance_past(box);
  return r;
}

RailResult right_rail(tk::Ui& ui, DocView& view, const theme::Tokens& tokens, const RailDocument& document,
                      bool& rail_right, std::optional<std::string>& command, std::optional<RightPanel> selected) {
  using weft_ui::panes::rail::IconName;
  using weft_ui::panes::rail::Rail;
  using weft_ui::panes::rail::RailItem;
  std::vector<RailItem<RightPanel>> items;
  auto add = [&](RightPanel panel, std::string icon, std::string_view label,
                 std::optional<std::string> badge) {
    RailItem<RightPanel> item{IconName{std::move(icon)}, i18n::t(label), badge.has_value(),
                              std::move(badge),          true,           panel};
    items.push_back(std::move(item));
  };
  auto badge = [](bool when, std::string_view text) -> std::optional<std::string> {
    if (!when) return std::nullopt;
    return i18n::t(text);
  };
  add(RightPanel::Comments, "message-square-text", "Comments", badge(document.has_comments, "Has comments"));
  add(RightPanel::Bookmarks, "bookmark", "Bookmarks", badge(document.has_bookmarks, "Has bookmarks"));
  add(RightPanel::Pages, "files", "Page thumbnails", std::nullopt);
  add(RightPanel::Fields, "text-cursor-input", "Form fields", badge(document.has_fields, "Has form fields"));
  add(RightPanel::Layers, "layers", "Layers", badge(document.has_layers, "Has layers"));
  add(RightPanel::Attachments, "paperclip", "Attachments",
      badge(document.has_attachments, "Has attachments"));
  if (document.accessibility_result)
    add(RightPanel::Accessibility, "accessibility", "Accessibility Checker", std::nullopt);
  add(RightPanel::Tags, "tag", "Tags", std::nullopt);

  // The shell stands at the right edge unless the layout is mirrored: the
  // side flag decides through that, and the foot gets the language's own
  // direction back.
  const bool rtl = ui.style().mirrored;
  ui.style_mut().mirrored = !rail_right;
  Rail rail(kRailId);
  rail.width(49.0f);
  RailResult result;
  bool side = rail_right;
  result.request = Rail::show<RightPanel>(ui, rail, items, selected, [&](tk::Ui& footer) {
    footer.style_mut().mirrored = rtl;
    foot(footer, view, tokens, document, side, command);
  });
  ui.style_mut().mirrored = rtl;
  rail_right = side;
  for (const auto& item : items)
    if (ui.ctx().has_focus(
            kRailId.with("rail-item").with(static_cast<std::uint64_t>(std::hash<RightPanel>{}(item.value)))))
      result.focused = item.value;
  return result;
}

}  // namespace quarn_desktop::chrome
