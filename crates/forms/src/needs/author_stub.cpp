/*
 * Answers the authoring code with fixed results: success where the result is a status, nullopt
 * where it is optional. Two functions do more: check_box_states adds objects to the document, and
 * notation_storable looks at its argument.
 */
#include "needs/author.hpp"

namespace quarn_forms::author::look {
std::expected<void, FormError> redraw_widgets(quarn_cos::document::Document&, std::string_view,
                                              std::optional<std::size_t>) {
  return {};
}
}  // namespace quarn_forms::author::look

namespace quarn_forms::appearance {
// The widget, the kind and the default appearance have no effect on the result. The document gains
// two stream objects on each call, even if the caller drops the returned dictionary.
quarn_cos::object::Dict check_box_states(quarn_cos::document::Document& document, const Widget&, FieldKind,
                                         std::string_view on_state, std::string_view) {
  using quarn_cos::object::Dict;
  using quarn_cos::object::Object;
  using quarn_cos::object::Stream;
  Dict form;
  form.set("Type", Object::name("XObject"));
  form.set("Subtype", Object::name("Form"));
  // A unit square serves a widget of any size, because a viewer maps the appearance's /BBox onto
  // the annotation's /Rect.
  form.set("BBox", Object(quarn_cos::object::Array{Object(0), Object(0), Object(1), Object(1)}));
  // Both streams get a copy of the same form dictionary but become separate objects, so one can be
  // changed later without touching the other.
  auto on = document.add(Object(Stream(form, {})));
  auto off = document.add(Object(Stream(form, {})));
  Dict n;
  n.set(name_bytes(on_state), Object(on));
  n.set("Off", Object(off));
  Dict ap;
  ap.set("N", Object(std::move(n)));
  return ap;
}
}  // namespace quarn_forms::appearance

namespace quarn_forms::af::calc {
// No script is ever rewritten here, so callers must handle the empty result for any pair of names.
std::optional<std::string> rename_in_calculation(std::string_view, std::string_view, std::string_view) {
  return std::nullopt;
}
}  // namespace quarn_forms::af::calc

namespace quarn_forms::af::script {
std::optional<std::string> calculate_js(const Calculate&) { return std::nullopt; }
bool notation_storable(std::string_view notation) { return !notation.empty(); }
}  // namespace quarn_forms::af::script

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
