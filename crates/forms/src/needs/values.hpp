#pragma once
// Functions other parts of the form library provide; declared here until
// they are built, with the signatures their callers rely on.

#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/af/actions.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::appearance {

struct FittedAppearance {
  quarn_cos::object::Stream stream;
  std::optional<char32_t> missing;
};

FittedAppearance field_appearance_fit(const quarn_cos::document::Document& document, const Field& field,
                                      const Widget& widget, const std::vector<std::string>& values,
                                      bool formatted);

quarn_cos::object::Dict check_box_states(quarn_cos::document::Document& document, const Widget& widget,
                                         FieldKind kind, std::string_view on_state, std::string_view da);

}  // namespace quarn_forms::appearance

namespace quarn_forms::appearances {

bool declares_pdfa(const quarn_cos::document::Document& document);

}  // namespace quarn_forms::appearances

namespace quarn_forms::author::tree {

bool ancestor_sets(const quarn_cos::document::Document& document, quarn_cos::object::ObjRef field,
                   std::string_view key);

}  // namespace quarn_forms::author::tree

// The recognised format and validation of a field are not in af::Actions
// yet; until they are, every field reads as having neither.
namespace quarn_forms::af {

struct Format {};
struct Validate {};

}  // namespace quarn_forms::af

namespace quarn_forms::values::needs {

inline af::Format format_of(const Field&) { return {}; }
inline af::Validate validation_of(const Field&) { return {}; }

}  // namespace quarn_forms::values::needs

namespace quarn_forms::af::format {

// The accepted (possibly changed) text, or the refusal message.
std::expected<std::string, std::string> keystroke(const Format& format, std::string_view name, std::string_view text);
// A message when the value breaks the range.
std::optional<std::string> validate(const Validate& validation, std::string_view text);

}  // namespace quarn_forms::af::format

namespace quarn_forms::af::calc {

using Lookup = std::function<std::vector<std::string>(std::string_view)>;
std::optional<std::string> calculate(const Calculate& calculation, const Lookup& lookup);

}  // namespace quarn_forms::af::calc
