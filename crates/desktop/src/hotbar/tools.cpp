// The values of the active tool's controls.

#include <algorithm>
#include <cmath>

#include <fmt/format.h>

#include "quarn_desktop/hotbar/tools.hpp"
#include "quarn_desktop/i18n/text.hpp"

namespace quarn_desktop::hotbar {

// One channel that is not finite discards the whole colour; the others are clamped, so {1.4, 0.5,
// -1} becomes {1, 0.5, 0}.
std::optional<prefs::Color> sanitized_colour(const std::optional<prefs::Color>& colour) {
  if (!colour) return std::nullopt;
  prefs::Color out{};
  for (std::size_t i = 0; i < 3; ++i) {
    if (!std::isfinite((*colour)[i])) return std::nullopt;
    out[i] = std::clamp((*colour)[i], 0.0f, 1.0f);
  }
  return out;
}

std::string width_text(float width) {
  // Written as a negation so that NaN also reads as none.
  if (!(width > 0)) return i18n::t("None");
  return fmt::format("{} pt", width);
}

std::vector<PropertyChange> border_changes(const Border& from, Border to) {
  using K = PropertyChange::Kind;
  to.colour = sanitized_colour(to.colour);
  // A border without width has no shape to show, so it falls back to the rectangle before
  // comparing. Only fields that differ yield a change.
  if (!(to.width > 0)) to.shape = prefs::BorderShape::Rectangle;
  std::vector<PropertyChange> out;
  if (to.width != from.width) out.push_back({K::BorderWidth, to.width, std::nullopt, {}});
  if (to.colour != from.colour) out.push_back({K::BorderColour, 0, to.colour, {}});
  if (to.shape != from.shape) out.push_back({K::BorderShape, 0, std::nullopt, to.shape});
  return out;
}

bool font_size_differs(std::optional<double> current, double chosen) {
  if (!current) return true;
  // Sizes are equal when they agree to three decimals: 12.0001 and 12 both give "12.000".
  return fmt::format("{:.3f}", *current) != fmt::format("{:.3f}", chosen);
}

}  // namespace quarn_desktop::hotbar
