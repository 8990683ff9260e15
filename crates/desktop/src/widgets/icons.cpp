/*
 * Paints named icons of the program's set and builds a square button around them. The button
 * claims its space, describes itself for accessibility and then paints background, outline, focus
 * ring and icon in that order, the icon through paint(). Both take only finite, positive sizes up
 * to kMaxButton.
 */
#include "quarn_desktop/widgets/icons.hpp"

#include <cmath>
#include <string>

#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/icons.hpp"
#include "weft_ui/tk/access.hpp"
#include "widgets/tooltip.hpp"

namespace quarn_desktop::widgets::icons {

namespace {

constexpr float kMaxButton = 4096.0f;
constexpr float kFocusInset = 2.0f;
constexpr float kMarkedOutlineShare = 0.45f;
constexpr float kIconShare = 0.5f;
constexpr float kPressShrink = 0.08f;

bool valid_size(float size) { return std::isfinite(size) && size > 0.0f && size <= kMaxButton; }

}  // namespace

void paint(tk::Ui& ui, tk::Rect rect, std::string_view name, float size, tk::Color32 tint) {
  if (!valid_size(size)) return;
  const auto& set = weft_ui::icons::program_set();
  // A name the set does not know is drawn as the "square" icon.
  std::optional<std::string_view> canonical = set.canonical_name(name);
  // The texture is rounded up to whole pixels, 12.3 to 13, while the image keeps its exact size on
  // screen.
  const int px = std::max(1, static_cast<int>(std::ceil(size)));
  tk::TextureId texture = ui.ctx().svg_texture(set.source(canonical ? *canonical : std::string_view("square")), px);
  const tk::Vec2 c = rect.center();
  const float half = size * 0.5f;
  ui.painter().image(texture, tk::Rect::from_min_max({c.x - half, c.y - half}, {c.x + half, c.y + half}), tint);
}

tk::Response button(tk::Ui& ui, std::string_view name, float size, bool marked,
                    std::optional<std::string_view> tooltip) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  const bool valid = valid_size(size);
  // A refused size still yields a response, with an empty rectangle that senses no clicks, so
  // callers need no special case.
  tk::Response r = valid ? ui.allocate_exact({size, size}, tk::Sense::clicks())
                         : ui.allocate_exact({0.0f, 0.0f}, tk::Sense::hover());
  tk::AccessNode& node = ui.ctx().access().node(r.id);
  node.role = tk::Role::Button;
  // Without a tooltip the icon's own name is what gets announced.
  node.label = std::string(tooltip ? *tooltip : name);
  node.selected = marked;

  if (valid && ui.clip_rect().intersects(r.rect)) {
    tk::Painter painter = ui.painter();
    const tk::Rect sq = r.rect;
    const float radius = t.radius;
    auto [h, p] = theme::Press::track(ui, r);
    tk::Color32 bg = theme::Press::colour(t, h, p, marked);
    if (bg.a != 0) painter.rect_filled(sq, radius, bg);
    if (marked) painter.rect_stroke(sq.shrink(0.5f), radius, {1.0f, t.accent.scaled(kMarkedOutlineShare)});
    // The focus ring sits inside the button, so it never overlaps a neighbour.
    if (r.has_focus && sq.width() > 4.0f && sq.height() > 4.0f) {
      tk::Rect ring = sq.shrink(kFocusInset);
      // The size test above keeps the shrunk ring positive. A button of 5 points leaves a ring of
      // 1, whose stroke thins to 0.5.
      float width = std::min(1.0f, std::min(ring.width(), ring.height()) * 0.5f);
      painter.rect_stroke(ring, radius, {width, t.accent});
    }
    // At size 26 the icon's side is 13, and 11.96 when fully pressed (p = 1), when it also sits
    // one point lower.
    const float side = std::round(size * kIconShare) * (1.0f - kPressShrink * p);
    paint(ui, sq.translate({0.0f, p}), name, side, marked ? t.accent_text : t.icon);
  }
  if (r.hovered) ui.ctx().set_cursor(tk::CursorIcon::PointingHand);
  if (tooltip) hover_text(ui, r, *tooltip);
  return r;
}

}  // namespace quarn_desktop::widgets::icons
