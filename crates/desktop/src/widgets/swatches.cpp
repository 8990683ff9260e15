#include "quarn_desktop/widgets/swatches.hpp"

#include <cmath>
#include <string>

#include "quarn_desktop/i18n/text.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_desktop/widgets/tooltip.hpp"
#include "weft_ui/tk/access.hpp"

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

namespace {

constexpr std::array<NamedColour, 10> kNamed{{
    {"Yellow", {1.0f, 0.94f, 0.0f}},
    {"Orange", {1.0f, 0.54f, 0.0f}},
    {"Red", {0.89f, 0.13f, 0.13f}},
    {"Pink", {1.0f, 0.37f, 0.64f}},
    {"Purple", {0.54f, 0.25f, 0.82f}},
    {"Blue", {0.0f, 0.47f, 0.84f}},
    {"Light blue", {0.36f, 0.75f, 0.98f}},
    {"Green", {0.18f, 0.62f, 0.36f}},
    {"Gray", {0.5f, 0.5f, 0.5f}},
    {"Black", {0.0f, 0.0f, 0.0f}},
}};

constexpr float kSwatch = 22.0f;
constexpr std::size_t kPerRow = 5;

std::uint8_t channel(float v) { return static_cast<std::uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); }

}  // namespace

std::span<const NamedColour> named_colours() { return kNamed; }

bool same_colour(const std::array<double, 3>& a, const std::array<double, 3>& b) {
  for (int c = 0; c < 3; ++c)
    if (std::fabs(a[c] - b[c]) >= 0.02) return false;
  return true;
}

std::optional<std::array<double, 3>> swatch_grid(tk::Ui& ui, const std::array<double, 3>& current) {
  const theme::Tokens t = theme::Tokens::get(ui.ctx());
  std::optional<std::array<double, 3>> chosen;
  for (std::size_t row = 0; row < kNamed.size(); row += kPerRow) {
    ui.horizontal([&](tk::Ui& line) {
      for (std::size_t i = row; i < std::min(row + kPerRow, kNamed.size()); ++i) {
        const NamedColour& n = kNamed[i];
        const std::array<double, 3> rgb{n.rgb[0], n.rgb[1], n.rgb[2]};
        const bool marked = same_colour(rgb, current);
        tk::Response r = line.allocate_exact({kSwatch, kSwatch}, tk::Sense::clicks());
        const std::string label = i18n::t(n.name);
        tk::AccessNode& node = line.ctx().access().node(r.id);
        node.role = tk::Role::Button;
        node.label = label;
        node.selected = marked;
        const tk::Vec2 centre = r.rect.center();
        tk::Painter painter = line.painter();
        if (marked) painter.rect_stroke(r.rect.shrink(0.5f), kSwatch / 2, {2.0f, t.accent});
        painter.circle_filled(centre, kSwatch / 2 - 3.0f, tk::Color32::rgb(channel(n.rgb[0]), channel(n.rgb[1]), channel(n.rgb[2])));
        if (r.hovered) line.ctx().set_cursor(tk::CursorIcon::PointingHand);
        hover_text(line, r, label);
        if (r.clicked) chosen = rgb;
      }
    });
  }
  return chosen;
}

}  // namespace quarn_desktop::widgets
