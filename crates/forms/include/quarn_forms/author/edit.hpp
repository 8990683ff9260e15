#pragma once
// Changing the properties of an existing field and its widgets, renaming
// it among them. Everything is checked that can be before the first write;
// after that the document is changed step by step, so callers work on a
// copy they drop on error.

#include <array>
#include <cstddef>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/author/field.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::author::edit {

// Applies `props` to the field named `name`; the field's name afterwards.
std::expected<std::string, FormError> set_props(quarn_cos::document::Document& document, std::string_view name,
                                                const FieldProps& props);

// The name the field has after the rename asked for in `props`, and the
// radio group it is to join instead, when the new name is that group's.
std::expected<std::pair<std::string, std::optional<Field>>, FormError> rename_field(
    quarn_cos::document::Document& document, const std::vector<Field>& fields, const Field& field,
    std::string_view name, const FieldProps& props);

// Rewrites the calculation scripts of `fields` that read `old_name` to read
// `new_name`; scripts that cannot be read are left alone.
std::expected<void, FormError> rename_in_calculations(quarn_cos::document::Document& document,
                                                      const std::vector<Field>& fields, std::string_view old_name,
                                                      std::string_view new_name);

// The rectangle with width and height exchanged about its centre; nothing
// when a coordinate is not finite or a new side would be under 4 points.
std::optional<std::array<double, 4>> swapped_around_center(const std::array<double, 4>& rect);

// The choice items the field will have (export value, display text) and the
// indexes of the items selected now.
std::pair<std::vector<std::pair<std::string, std::string>>, std::vector<std::size_t>> items_to_sort(
    const quarn_cos::document::Document& document, const Field& field, const FieldProps& props);

}  // namespace quarn_forms::author::edit
