// The All Tools screen: heading, collapse button, search field, and the
// groups as cards under their categories.

#include <algorithm>
#include <string>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/panels/all_tools_ui.hpp"
#include "quarn_desktop/panels/tools.hpp"
#include "quarn_desktop/widgets/card_lift.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/text_edit.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::panels::all_tools_ui {

namespace {

namespace catalog = quarn_engine::catalog;
using tools::family_font;

// Cards have one fixed size, which the wrapping in categories() relies on: the next card starts
// 148 + 14 = 162 points to the right, the next row 118 + 14 = 132 points down.
constexpr tk::Vec2 kCard{148.0f, 118.0f};
constexpr float kCardGap = 14.0f;
constexpr float kSearchWidth = 520.0f;

tk::Color32 accent(const catalog::ToolGroup& group) {
  return tk::Color32::rgb(static_cast<std::uint8_t>(group.colour >> 16),
                          static_cast<std::uint8_t>(group.colour >> 8),
                          static_cast<std::uint8_t>(group.colour));
}

std::shared_ptr<const tk::Galley> line(const tk::Context& ctx, std::string_view text, const tk::FontId& font,
                                       tk::Color32 colour) {
  return ctx.fonts().layout(tk::LayoutJob::single_row(text, tk::TextFormat{font, colour}));
}

// A card at `at`; true when clicked.
bool card(tk::Ui& ui, tk::Vec2 at, const ShownGroup& shown, const theme::Tokens& tokens) {
  const catalog::ToolGroup& group = *shown.group;
  const tk::Rect r = tk::Rect::from_min_size(at, kCard);
  const tk::Response response =
      ui.interact(r, ui.id().with("all-tools-card").with(group.id), tk::Sense::clicks());
  const std::string title = i18n::t(group.title);
  tk::AccessNode& node = ui.ctx().access().node(response.id);
  node.role = tk::Role::Button;
  node.label = title;

  auto [hover, press] = theme::Press::track(ui, response);
  widgets::card_lift(ui, tokens, r, hover, press);
  tk::Painter painter = ui.painter();
  painter.rect_filled(r, 10,
                      theme::blend(theme::blend(tokens.raised, tokens.hover, hover), tokens.pressed, press));
  painter.rect_stroke(r, 10, {1.0f, tokens.divider});
  widgets::icons::paint(ui, tk::Rect::from_min_size({r.center().x - 16, r.min.y + 34 - 16}, {32, 32}),
                        group.icon, 30, accent(group));

  tk::TextFormat title_format{family_font(ui.ctx(), 13, "medium"),
                              group.tag ? tokens.text_muted : tokens.text};
  // Each row is centred in a box as wide as the wrap width, so the box goes
  // where the card's inner width starts.
  tk::LayoutJob title_job = tk::LayoutJob::simple(title, title_format, kCard.x - 16);
  title_job.wrap.max_rows = 2;
  title_job.halign = tk::Align::Center;
  auto title_galley = ui.ctx().fonts().layout(std::move(title_job));
  const float title_top = r.min.y + 60;
  painter.galley({r.min.x + 8, title_top}, *title_galley);
  bool cut = title_galley->elided;

  std::string matched;
  // Names at most two matched items; the list is filled only when the search hit items rather than
  // the group's title.
  for (std::size_t i = 0; i < shown.matched.size() && i < 2; ++i) {
    if (i) matched += " \u00B7 ";
    matched += i18n::t(shown.matched[i]);
  }
  if (!matched.empty()) {
    auto galley = ui.ctx().fonts().layout(tk::LayoutJob::single_row(
        matched, tk::TextFormat{tk::FontId::proportional(11), tokens.accent_text}, kCard.x - 16));
    // Centred by hand from its measured width, unlike the title, which is centred by its layout.
    // It hangs from the title's real height, so it moves down when the title takes two rows.
    painter.galley({r.center().x - galley->size().x / 2, title_top + title_galley->size().y + 4}, *galley);
    cut = cut || galley->elided;
  }
  if (cut) widgets::hover_text(ui, response, title + "\n" + matched);
  if (response.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  return response.clicked;
}

// Draws what shown() finds for an already normalised query and returns the id of the clicked
// group, or nothing.
std::optional<std::string> categories(tk::Ui& ui, const theme::Tokens& tokens, std::string_view query) {
  std::optional<std::string> clicked;
  const std::vector<ShownCategory> list = shown(query, i18n::current().rtl());
  for (const ShownCategory& category : list) {
    ui.add_space(12);
    const std::string title = i18n::t(category.title);
    auto galley = line(ui.ctx(), title, family_font(ui.ctx(), 16, "semibold"), tokens.text);
    const tk::Response heading = ui.allocate_exact(galley->size(), tk::Sense::hover());
    ui.painter().galley(heading.rect.min, *galley);
    tk::AccessNode& node = ui.ctx().access().node(heading.id);
    node.role = tk::Role::Label;
    node.label = title;
    ui.add_space(10);

    // Cards flow left to right and wrap at the region's width.
    const float left = ui.cursor().x, right = ui.max_rect().max.x;
    float x = left, y = ui.cursor().y;
    for (const ShownGroup& group : category.groups) {
      // With 500 points of room, cards start at 0, 162 and 324; a fourth at 486 would end at 634,
      // so it goes to the next row. The `x > left` test keeps a region narrower than one card from
      // wrapping before the first card and leaving an empty row.
      if (x > left && x + kCard.x > right) {
        x = left;
        y += kCard.y + kCardGap;
      }
      if (card(ui, {x, y}, group, tokens)) clicked = std::string(group.group->id);
      x += kCard.x + kCardGap;
    }
    // The cards were placed at computed positions, so the cursor is moved below them here. `y` is
    // still the top of the last row, hence the added card height.
    ui.advance_past(tk::Rect::from_min_max({left, ui.cursor().y}, {left, y + kCard.y}));
    ui.add_space(8);
  }
  if (list.empty()) {
    ui.add_space(24);
    auto galley = line(ui.ctx(), i18n::t("No tools match your search."), tk::FontId::proportional(13),
                       tokens.text_muted);
    const tk::Response r = ui.allocate_exact(galley->size(), tk::Sense::hover());
    ui.painter().galley(r.rect.min, *galley);
    tk::AccessNode& node = ui.ctx().access().node(r.id);
    node.role = tk::Role::Label;
    node.label = i18n::t("No tools match your search.");
  }
  return clicked;
}

}  // namespace

// Draws the fixed head first, then the scrolling cards in the space left under it. `expanded` and
// `query` belong to the caller and are written in place; the result is the id of the clicked
// group.
std::optional<std::string> show(tk::Ui& ui, const theme::Tokens& tokens, bool& expanded, std::string& query) {
  const tk::Rect area = ui.available_rect();
  ui.painter().rect_filled(area, 0, tokens.surface);
  const tk::Id id = ui.make_id("all-tools-screen");

  // The head may reach to the bottom of the area; the height it really used is measured further
  // down to place the dividing line.
  tk::Ui head = ui.child_with_id(
      tk::Rect::from_min_max({area.min.x + 36, area.min.y + 20}, {area.max.x - 28, area.max.y}),
      id.with("head"));
  {
    auto heading =
        line(head.ctx(), i18n::t("All tools"), family_font(head.ctx(), 22, "semibold"), tokens.text);
    // At least 28 points high, so the collapse button fits even if the heading's text is lower.
    const tk::Rect row = head.allocate_space({head.available_size().x, std::max(heading->size().y, 28.0f)});
    head.painter().galley({row.min.x, row.center().y - heading->size().y / 2}, *heading);
    tk::Ui button = head.child_with_id(
        tk::Rect::from_min_size({row.max.x - 28, row.center().y - 14}, {28, 28}), id.with("collapse"));
    if (widgets::icons::button(button, "minimize-2", 28, false, i18n::t("Collapse all tools")).clicked)
      expanded = false;
  }
  head.add_space(10);
  const tk::Id field_id = id.with("search");
  const float field_width = std::min(head.available_size().x, kSearchWidth);
  // Typing goes straight into the search while nothing else holds the
  // keyboard; asked before the field is drawn, so the key that finds the
  // keyboard free already goes in.
  if (!head.ctx().focused()) head.ctx().request_focus(field_id);
  // The scope keeps the changed spacing to the search field alone.
  head.scope([&](tk::Ui& line) {
    // The field is at least 30 points tall.
    auto& interact = line.style_mut().spacing.interact_size.y;
    interact = std::max(interact, 30.0f);
    tk::TextEdit::single_line(query)
        .id(field_id)
        .hint_text(i18n::t("Search tools and commands\u2026"))
        .desired_width(field_width)
        .margin({10, 6})
        .show(line);
  });
  // Read only after the field is drawn, because the head's used rectangle grows with its contents.
  const float head_bottom = head.min_rect().max.y + 12;

  ui.painter().line_segment({area.min.x, head_bottom}, {area.max.x, head_bottom},
                            ui.visuals().widgets.noninteractive.bg_stroke);

  std::optional<std::string> clicked;
  const tk::Rect list = tk::Rect::from_min_max({area.min.x, head_bottom + 1}, area.max);
  tools::scroll_column(ui, id.with("cards"), list, [&](tk::Ui& body) {
    const tk::Rect box = body.max_rect();
    tk::Ui inner = body.child_with_id(
        tk::Rect::from_min_max({box.min.x + 36, box.min.y + 8}, {box.max.x - 28, box.max.y}),
        id.with("inner"));
    // Runs after the search field, so a character typed in this frame already filters the cards.
    // The normalised copy is used just for matching; the field keeps the text as typed.
    clicked = categories(inner, tokens, normalise(query));
    // The cards sit in a child region, so its used height is passed on to the scrolled body, with
    // 28 points of space at the end. Without it the body would not know how far the cards reach.
    body.advance_past(tk::Rect::from_min_max(box.min, {box.min.x, inner.min_rect().max.y + 28}));
  });
  return clicked;
}


// Does nothing unless the screen is open. It closes the screen only, leaving the mode and the
// search text as they are.
void collapse_elsewhere(state::ToolState& tools, const Place& here) {
  if (tools.mode != state::Mode::AllTools || !tools.all_tools_expanded) return;
  // The screen belongs to the place it was opened from: another tab, or
  // leaving the tab for home, collapses it.
  const state::LeftPanelTarget& origin = tools.left_panel_target;
  // On a tab, the origin must be that same document. Without a tab, the origin must not be one
  // either, and its combine flag has to agree. Opened from document A and now on document B, the
  // screen collapses.
  const bool same_place = here.tab ? origin.for_tab && origin.document == here.tab
                                   : !origin.for_tab && origin.for_combine == here.combine;
  if (!same_place) tools.all_tools_expanded = false;
}

// Collapsing comes first, so a screen opened elsewhere is not drawn even once in the new place. An
// empty result means nothing was drawn.
Screen screen(tk::Ui& ui, state::ToolState& tools, const Place& here, bool modal) {
  collapse_elsewhere(tools, here);
  if (tools.mode != state::Mode::AllTools || !tools.all_tools_expanded) return {};
  // Counted, not taken: whatever else reads Escape this frame still sees it.
  if (!modal && ui.ctx().input().key_pressed(tk::Key::Escape)) {
    // Returns before drawing, so Escape takes the screen away in this same frame. With `modal` set
    // the key is left alone and the screen stays.
    tools.all_tools_expanded = false;
    return {};
  }
  const theme::Tokens tokens = theme::Tokens::get(ui.ctx());
  // The first value stays true even if the collapse button was clicked during show(): the screen
  // was still drawn this frame and goes away on the next call.
  return {true, show(ui, tokens, tools.all_tools_expanded, tools.all_tools_query)};
}

}  // namespace quarn_desktop::panels::all_tools_ui
