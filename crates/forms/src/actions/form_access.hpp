#pragma once
// The few things the action, script and tab-order code needs from a fresh
// read of the form, in one place.

#include <expected>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::detail {

// The first field whose full name equals `name` byte for byte; NoField
// otherwise.
std::expected<Field, FormError> find_field(const quarn_cos::document::Document& document,
                                           std::string_view name);

}  // namespace quarn_forms::detail
