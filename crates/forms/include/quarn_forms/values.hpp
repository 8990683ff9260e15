#pragma once
// Password fields: their values are never written to a file, so every byte
// producer blanks them on a copy and the open document keeps them.

#include <expected>
#include <string>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::values {

std::vector<Field> password_fields(const quarn_cos::document::Document& document);
// (full name, value) of every password field that holds a value.
std::vector<std::pair<std::string, std::string>> password_values(
    const quarn_cos::document::Document& document);
std::expected<void, FormError> clear_password_values(quarn_cos::document::Document& document);
// Writes the values back to the password fields of those names.
std::expected<void, FormError> restore_password_values(
    quarn_cos::document::Document& document, const std::vector<std::pair<std::string, std::string>>& values);

}  // namespace quarn_forms::values
