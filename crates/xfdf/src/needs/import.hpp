#pragma once
// Stand-in declaration of the forms service's batch setter, until it is
// built: the values of many fields in one call, with no script run.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field_value.hpp"

namespace quarn_forms::values {

std::expected<std::vector<std::expected<void, FormError>>, FormError> set_values(
    quarn_cos::document::Document& document, const std::vector<std::pair<std::string, FieldValue>>& entries);

}  // namespace quarn_forms::values
