/*
 * Draws a single tab and the strip's scroll arrows, and settles how a label is shortened and how
 * wide its tab becomes. A label is first cut to a fixed number of characters and then, under a
 * width cap, cut further until the text fits. The same helpers measure and draw, so widths worked
 * out ahead of drawing agree with the tab that appears. A tab is laid out, made interactive and
 * painted in one pass. Clicks go back through the returned response and the close slot, and acting
 * on them is left to the caller.
 */
#include "quarn_desktop/chrome/tab.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <numbers>
#include <vector>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/widgets/icons.hpp"
#include "quarn_desktop/widgets/text.hpp"
#include "quarn_platform/utf8.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::chrome {

namespace {

constexpr const char* kEllipsis = "\xE2\x80\xA6";
constexpr float kTopRadius = 7.0f;
constexpr float kIconSquare = 16.0f;
constexpr float kIconSize = 15.0f;
constexpr float kIconLeft = 6.0f;
// The icon spans 6 to 22 from the tab's left edge, which leaves a gap of 6 before the label.
// kTabChrome, added to the text width, must cover this stretch and the close button.
constexpr float kLabelLeft = 28.0f;
constexpr float kCloseSquare = 20.0f;
// With a square of 20, the close button reaches from 26 to 6 left of the tab's right edge.
constexpr float kCloseCentreFromRight = 16.0f;
constexpr float kCloseRadius = 4.0f;
constexpr float kDotRadius = 4.0f;
constexpr float kCloseIconSize = 13.0f;
constexpr float kFocusInset = 2.0f;
constexpr float kArrowSize = 24.0f;

tk::FontId label_font() { return tk::FontId::proportional(kTabLabelSize); }

float label_width(const tk::Context& ctx, std::string_view text) {
  return widgets::text_width(ctx, text, label_font());
}

// The tab's outline: square bottom corners, the top ones rounded, as one
// convex polygon so a translucent wash is painted once everywhere.
std::vector<tk::Vec2> tab_outline(tk::Rect r, float radius) {
  // Half the shorter side is the largest radius at which the arcs do not overlap: a tab 10 wide
  // and 30 high gets at most 5.
  radius = std::clamp(radius, 0.0f, std::min(r.width(), r.height()) / 2);
  constexpr int kSteps = 6;
  std::vector<tk::Vec2> points;
  points.push_back({r.min.x, r.max.y});
  for (int i = 0; i <= kSteps; ++i) {
    // Y grows downwards, so angles from pi to 1.5 pi sweep from the left side up to the top edge,
    // and the second loop goes on to 2 pi at the right side. With the two bottom corners this
    // makes 16 points in order around the shape.
    float a = std::numbers::pi_v<float> * (1.0f + 0.5f * static_cast<float>(i) / kSteps);
    points.push_back({r.min.x + radius + radius * std::cos(a), r.min.y + radius + radius * std::sin(a)});
  }
  for (int i = 0; i <= kSteps; ++i) {
    float a = std::numbers::pi_v<float> * (1.5f + 0.5f * static_cast<float>(i) / kSteps);
    points.push_back({r.max.x - radius + radius * std::cos(a), r.min.y + radius + radius * std::sin(a)});
  }
  points.push_back({r.max.x, r.max.y});
  return points;
}

}  // namespace

// Counts code points, not bytes. The ellipsis stands in for the last one allowed, so a cut name is
// exactly kTabNameChars long; a label within the limit comes back unchanged.
std::string tab_name(std::string_view label) {
  std::u32string chars = quarn_platform::utf8::decode_lossy(label);
  if (chars.size() <= kTabNameChars) return std::string(label);
  chars.resize(kTabNameChars - 1);
  return quarn_platform::utf8::encode(chars) + kEllipsis;
}

float tab_natural_width(const tk::Context& ctx, const theme::Tokens&, std::string_view label) {
  return label_width(ctx, tab_name(label)) + kTabChrome;
}

std::string tab_shown_text(const tk::Context& ctx, std::string_view label, std::optional<float> cap) {
  std::string name = tab_name(label);
  if (!cap) return name;
  float room = std::max(*cap - kTabChrome, 0.0f);
  auto fits = [&](std::string_view text) { return label_width(ctx, text) <= room; };
  if (fits(name)) return name;
  // A name cut by tab_name ends in "…": the first step takes it away, so a
  // shown text never carries two.
  std::u32string candidate = quarn_platform::utf8::decode_lossy(name);
  // Drops one code point per round and measures again: "abcd" is tried as "abc…", "ab…", "a…" and
  // "…". The bare ellipsis is returned even when it is too wide, which ends the loop under the
  // smallest cap.
  while (true) {
    if (!candidate.empty()) candidate.pop_back();
    std::string shown = quarn_platform::utf8::encode(candidate) + kEllipsis;
    if (candidate.empty() || fits(shown)) return shown;
  }
}

void tooltip(tk::Ui& ui, const tk::Response& response, std::string_view text) {
  // Set before the drag check, so the description stays on the accessibility node during a drag.
  ui.ctx().access().node(response.id).description = std::string(text);
  // A tab being dragged carries no hover text along with it.
  if (response.dragged) return;
  widgets::hover_text(ui, response, text);
}

// Returns the response of the tab's body. A click on the close button writes spec.close_value to
// close_slot, which is otherwise left as it was, so one slot can serve a whole row of tabs.
tk::Response tab(tk::Ui& ui, const TabSpec& spec, std::optional<std::size_t>& close_slot) {
  tk::Context& ctx = ui.ctx();
  const theme::Tokens& t = spec.tokens;
  const tk::Color32 text_colour = spec.active ? t.text : t.text_muted;
  const std::string shown = tab_shown_text(ctx, spec.label, spec.width_cap);
  const float w = label_width(ctx, shown);
  const float h_text = ctx.text_size(shown.empty() ? std::string_view("M") : std::string_view(shown),
                                     kTabLabelSize)
                           .y;

  float width = w + kTabChrome;
  if (spec.width_cap) width = std::min(width, *spec.width_cap);
  float height = std::max(spec.min_height, ui.available_rect().height());
  tk::Rect rect = ui.allocate_space({width, height});
  // Without a usable rectangle nothing is registered or painted, and the caller gets a default
  // response that carries just the id.
  if (!rect.is_finite() || !rect.is_positive()) {
    tk::Response none;
    none.id = spec.id;
    return none;
  }

  tk::Response response =
      ui.interact(rect, spec.id, spec.draggable ? tk::Sense::click_and_drag() : tk::Sense::clicks());
  tk::AccessNode& node = ctx.access().node(spec.id);
  node.label = spec.unsaved ? std::string(spec.label) + " (edited)" : std::string(spec.label);
  node.role = tk::Role::Tab;
  node.selected = spec.active;

  auto [h, p] = theme::Press::track(ui, response);
  tk::Color32 wash;
  // h and p are blend weights for hover and press. The active tab starts from the panel colour, so
  // it joins the panel at rest; the others start from transparent and take a wash on hover or
  // press.
  if (spec.active) {
    tk::Color32 m = theme::blend(t.panel, t.hover, 0.65f);
    wash = theme::blend(theme::blend(t.panel, m, h), t.hover, p);
  } else {
    wash = theme::blend(theme::blend(tk::Color32::transparent(), t.hover, h), t.pressed, p);
  }
  tk::Painter painter = ui.painter();
  if (wash.a != 0) {
    std::vector<tk::Vec2> outline = tab_outline(rect, kTopRadius);
    painter.convex_polygon(outline, wash);
  }

  const float cy = rect.center().y;
  tk::Rect icon_rect = tk::Rect::from_min_size({rect.min.x + kIconLeft, cy - kIconSquare / 2},
                                               {kIconSquare, kIconSquare});
  widgets::icons::paint(ui, icon_rect, spec.icon, kIconSize, spec.active ? t.accent : t.text_muted);
  if (!shown.empty())
    painter.text({rect.min.x + kLabelLeft, rect.min.y + (height - h_text) / 2}, shown, kTabLabelSize, text_colour);

  if (response.has_focus && rect.width() > 4 && rect.height() > 4) {
    // The inset takes 2 from each side, hence the size check above. A tab 5 wide leaves a ring 1
    // wide, whose stroke is then held to 0.5; shrinking by half the stroke keeps the line inside
    // the ring.
    tk::Rect ring = rect.shrink(kFocusInset);
    float stroke = std::min(1.0f, std::min(ring.width(), ring.height()) / 2);
    painter.rect_stroke(ring.shrink(stroke / 2), 0.0f, {stroke, t.accent});
  }

  // The close button lies on top of the tab: registered after it, it takes
  // the presses on its square.
  tk::Vec2 close_centre{rect.max.x - kCloseCentreFromRight, cy};
  tk::Rect close_rect = tk::Rect::from_min_size(
      {close_centre.x - kCloseSquare / 2, close_centre.y - kCloseSquare / 2}, {kCloseSquare, kCloseSquare});
  tk::Response close = ui.interact(close_rect, spec.id.with("close"), tk::Sense::clicks());
  tk::AccessNode& close_node = ctx.access().node(close.id);
  close_node.role = tk::Role::Button;
  close_node.label = i18n::t("Close Tab");
  close_node.parent = spec.id;
  auto [hc, pc] = theme::Press::track(ui, close);
  tk::Color32 close_wash =
      theme::blend(theme::blend(tk::Color32::transparent(), t.hover, hc), t.pressed, pc);
  if (close_wash.a != 0) painter.rect_filled(close_rect, kCloseRadius, close_wash);
  const bool any_hover = response.hovered || close.hovered;
  // The dot for unsaved changes gives way to the cross while the pointer is on the tab or its
  // button. A saved tab shows the cross when active or hovered, and nothing otherwise.
  if (spec.unsaved && !any_hover) {
    painter.circle_filled(close_centre, kDotRadius, text_colour);
  } else if (spec.active || any_hover) {
    widgets::icons::paint(ui, close_rect.translate({0.0f, pc}), "x", kCloseIconSize, t.text_muted);
  }
  if (close.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
  if (close.clicked) close_slot = spec.close_value;

  // Built from the uncut label, so hovering reveals a name that the tab shows shortened.
  std::string base(spec.label);
  if (spec.second_line) base += "\n" + std::string(*spec.second_line);
  tooltip(ui, response,
          spec.unsaved ? i18n::fmt(i18n::t("{name} \u2014 unsaved changes"), {{"name", base}}) : base);
  if (response.hovered && !close.hovered) ctx.set_cursor(tk::CursorIcon::PointingHand);
  return response;
}

bool arrow(tk::Ui& ui, std::string_view icon, bool enabled, std::string_view tip) {
  bool clicked = false;
  // The scope confines the disabled state to this button; widgets drawn later on the same ui are
  // not affected.
  ui.scope([&](tk::Ui& scope) {
    scope.set_enabled(enabled);
    tk::Response r = widgets::icons::button(scope, icon, kArrowSize, false, tip);
    // An icon-only button is named by its tooltip.
    scope.ctx().access().node(r.id).label = std::string(tip);
    clicked = enabled && r.enabled && r.clicked;
  });
  return clicked;
}

}  // namespace quarn_desktop::chrome
