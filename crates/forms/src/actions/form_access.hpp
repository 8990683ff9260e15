#pragma once
// The few things the action, script and tab-order code needs from a fresh
// read of the form, in one place.

#include <cstddef>
#include <expected>
#include <optional>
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

// The page a GoTo action's /D leads to, as an index into `pages`: nothing
// for a destination that is not an array starting with one of those pages
// (named destinations and remote pages are not a page of this document).
std::optional<std::size_t> goto_page(const quarn_cos::document::Document& document,
                                     const quarn_cos::object::Dict& action,
                                     const std::vector<quarn_cos::object::ObjRef>& pages);

}  // namespace quarn_forms::detail
