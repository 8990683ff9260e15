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

// The fields of a fresh read.
std::vector<Field> read_fields(const quarn_cos::document::Document& document);

// The first field whose full name equals `name` byte for byte; NoField
// otherwise.
std::expected<Field, FormError> find_field(const quarn_cos::document::Document& document,
                                           std::string_view name);

// The widget annotations of a field, in its order.
std::vector<quarn_cos::object::ObjRef> widget_refs(const Field& field);

// The page references in page-tree order (page index = position).
std::vector<quarn_cos::object::ObjRef> page_refs(const quarn_cos::document::Document& document);

}  // namespace quarn_forms::detail
