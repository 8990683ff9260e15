#include "form_access.hpp"

#include "quarn_forms/read.hpp"

namespace quarn_forms::detail {

std::expected<Field, FormError> find_field(const quarn_cos::document::Document& document,
                                           std::string_view name) {
  for (auto& field : read::fields(document)) {
    if (field.name == name) return std::move(field);
  }
  return std::unexpected(FormError::no_field(std::string(name)));
}

}  // namespace quarn_forms::detail
