/*
 * Chooses what to focus on: hovered wins over pointed, and the caller's fallback comes last,
 * without a second part.
 */
#include "quarn_desktop/tool_states/calc_order.hpp"

namespace quarn_desktop::tool_states::calc_order {

std::optional<Focus> CalcOrderView::focus(const std::optional<std::string>& fallback) const {
  if (hovered) return hovered;
  if (pointed) return pointed;
  if (fallback) return Focus{*fallback, std::nullopt};
  return std::nullopt;
}

}  // namespace quarn_desktop::tool_states::calc_order
