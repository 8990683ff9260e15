#include "widgets/tooltip.hpp"

#include <string>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/access.hpp"
#include "weft_ui/tk/layer.hpp"

namespace quarn_desktop::widgets {

namespace {
constexpr float kTipSize = 12.0f;
constexpr tk::Vec2 kTipMargin{8.0f, 4.0f};
constexpr float kTipGap = 4.0f;

// Whether a hover text at `tip` of a widget in `layer` would lie over an
// open popup: the popup is what the user is working in, so a hint of the
// widget beneath it (such as the button that opened it) must not cover its
// rows. Widgets inside an open popup keep their hover texts.
bool covers_open_popup(tk::Context& ctx, tk::LayerId layer, tk::Rect tip) {
  const auto& open = ctx.open_popups();
  for (const tk::Id popup : open)
    if (layer == tk::LayerId{tk::Order::Foreground, popup}) return false;
  for (const tk::Id popup : open) {
    // A popup left open in memory but no longer drawn covers nothing.
    const tk::AreaState* st = ctx.area_state(popup);
    if (!st || !st->size || st->last_pass + 1 < ctx.pass()) continue;
    if (tk::Rect::from_min_size(st->pos, *st->size).intersects(tip)) return true;
  }
  return false;
}
}  // namespace

void hover_text(tk::Ui& ui, const tk::Response& response, std::string_view text) {
  hover_text(ui.ctx(), response, text);
}

void hover_text_always(tk::Ui& ui, const tk::Response& response, std::string_view text) {
  tk::Response shown = response;
  shown.hovered = response.contains_pointer;
  hover_text(ui.ctx(), shown, text);
}

void hover_text(tk::Context& ctx, const tk::Response& response, std::string_view text) {
  const tk::Id since_key = response.id.with("hover-text.since");
  if (!response.hovered || text.empty()) {
    // Only the pointer leaving restarts the delay: over a disabled widget
    // its own hover text is asked for unhovered, and a reason shown for
    // the same widget must not start over every frame.
    if (!response.contains_pointer) ctx.memory().remove(since_key);
    return;
  }
  const double now = ctx.input().time;
  const double since = ctx.memory().get_or_insert<double>(since_key, now);
  const float delay = theme::StyleExtras::get(ctx).tooltip_delay;
  if (now - since < delay) {
    ctx.request_repaint_after(since + delay - now);
    return;
  }
  const theme::Tokens t = theme::Tokens::get(ctx);
  auto galley = ctx.fonts().layout_simple(text, tk::FontId::proportional(kTipSize), t.text);
  tk::Vec2 size = galley->size() + kTipMargin * 2.0f;
  tk::Rect screen = ctx.screen_rect();
  tk::Vec2 at{response.rect.min.x, response.rect.max.y + kTipGap};
  at.x = std::max(screen.min.x, std::min(at.x, screen.max.x - size.x));
  if (at.y + size.y > screen.max.y) at.y = response.rect.min.y - kTipGap - size.y;
  tk::Rect tip = tk::Rect::from_min_size(at, size);
  if (covers_open_popup(ctx, response.layer, tip)) return;
  tk::Painter top(ctx, {tk::Order::Tooltip, response.id.with("hover-text")}, tk::Rect::everything());
  top.rect_filled(tip, t.radius, t.raised);
  top.rect_stroke(tip, t.radius, {1.0f, t.border});
  top.galley(tip.min + kTipMargin, *galley);
  tk::AccessNode& node = ctx.access().node(response.id.with("hover-text"));
  node.role = tk::Role::Tooltip;
  node.label = std::string(text);
  node.bounds = tip;
}

}  // namespace quarn_desktop::widgets
