#include "quarn_desktop/widgets/card_lift.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::widgets {

namespace tk = weft_ui::tk;

namespace {

// The cards' corner radius, which the shadow follows.
constexpr float kCardRadius = 10.0f;

}  // namespace

void card_lift(tk::Ui& ui, const theme::Tokens& tokens, tk::Rect rect, float hover, float press) {
  const float lift = hover * (1.0f - press);
  if (lift <= 0.04f) return;
  const tk::Rect shadow = rect.translate({0.0f, 3.0f});
  const float radius = std::round(std::min(kCardRadius, std::min(rect.width(), rect.height()) / 2));
  const tk::Color32 colour = tokens.shadow.scaled(0.85f * lift);
  const int blur = std::clamp(static_cast<int>(14.0f * lift), 0, 255);
  if (colour.a == 0) return;
  // The painter has no blur: the shadow's soft edge is a few widening,
  // fainter layers around the solid core.
  constexpr int kLayers = 4;
  tk::Painter painter = ui.painter();
  if (blur == 0) {
    painter.rect_filled(shadow, radius, colour);
    return;
  }
  for (int i = kLayers; i >= 1; --i) {
    const float spread = static_cast<float>(blur) * static_cast<float>(i) / (2.0f * kLayers);
    painter.rect_filled(shadow.expand(spread), radius + spread, colour.scaled(1.0f / kLayers));
  }
}

}  // namespace quarn_desktop::widgets
