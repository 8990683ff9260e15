#pragma once
// Functions the authoring code calls that are built elsewhere.

#include <cstddef>
#include <cstdint>
#include <span>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::author::look {
// Regenerates the normal appearance of every widget of the named field, or
// of the widget at `only`.
std::expected<void, FormError> redraw_widgets(quarn_cos::document::Document& document, std::string_view name,
                                              std::optional<std::size_t> only);
}  // namespace quarn_forms::author::look

namespace quarn_forms::appearance {
// Adds the on and off appearance streams of a check box or radio button
// widget and gives the /AP dictionary to store.
quarn_cos::object::Dict check_box_states(quarn_cos::document::Document& document, const Widget& widget,
                                         FieldKind kind, std::string_view on_state, std::string_view default_da);
}  // namespace quarn_forms::appearance

namespace quarn_forms::af::calc {
// The calculation script reading `new_name` where it read `old_name`.
std::optional<std::string> rename_in_calculation(std::string_view script, std::string_view old_name,
                                                 std::string_view new_name);
}  // namespace quarn_forms::af::calc

namespace quarn_forms::af::script {
std::optional<std::string> calculate_js(const Calculate& calculate);
bool notation_storable(std::string_view notation);
}  // namespace quarn_forms::af::script

namespace quarn_forms::values {
// For a list box widget: (current, new) first visible item so that the
// selection shows.
std::optional<std::pair<std::uint64_t, std::uint64_t>> widget_scroll(const Widget& widget,
                                                                    std::span<const std::size_t> selected,
                                                                    std::size_t option_count);
// Writes the new first visible item as /TI of the field's own widgets that have one.
std::expected<void, FormError> scroll_widgets(quarn_cos::document::Document& document, const Field& field,
                                              std::span<const std::size_t> selected, std::size_t option_count);
// Recomputes the native calculations in calculation order (recalculate_with
// and the runner of no scripts).
std::expected<void, FormError> recalculate_without_scripts(quarn_cos::document::Document& document);
}  // namespace quarn_forms::values
