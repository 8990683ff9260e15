#pragma once
// The view-setting options that act on the page view of the active tab:
// "zoom", "layout", "page", "continuous", "cover", "rotate", "fields" and
// "notice" and "find", each carried out through the view's own operations.

#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_desktop/canvas/doc_view.hpp"

namespace quarn_desktop::canvas {

// None when `name` is not one of these options; else success or the
// option's one-sentence refusal, leaving the view as it was.
std::optional<std::expected<void, std::string>> apply_view_option(DocView& view, std::string_view name,
                                                                  std::string_view value);

}  // namespace quarn_desktop::canvas
