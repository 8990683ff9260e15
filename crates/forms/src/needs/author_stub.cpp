#include "needs/author.hpp"

namespace quarn_forms::author::look {
std::expected<void, FormError> redraw_widgets(quarn_cos::document::Document&, std::string_view,
                                              std::optional<std::size_t>) {
  return {};
}
}  // namespace quarn_forms::author::look

namespace quarn_forms::values {
std::optional<std::pair<std::uint64_t, std::uint64_t>> widget_scroll(const Widget&, std::span<const std::size_t>,
                                                                    std::size_t) {
  return std::nullopt;
}
std::expected<void, FormError> scroll_widgets(quarn_cos::document::Document&, const Field&,
                                              std::span<const std::size_t>, std::size_t) {
  return {};
}
std::expected<void, FormError> recalculate_without_scripts(quarn_cos::document::Document&) { return {}; }
}  // namespace quarn_forms::values
