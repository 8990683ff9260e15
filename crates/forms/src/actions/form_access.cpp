#include "form_access.hpp"

#include "quarn_forms/read.hpp"

namespace quarn_forms::detail {

std::vector<Field> read_fields(const quarn_cos::document::Document& document) {
  return read::fields(document);
}

std::expected<Field, FormError> find_field(const quarn_cos::document::Document& document,
                                           std::string_view name) {
  for (auto& field : read_fields(document)) {
    if (field.name == name) return std::move(field);
  }
  return std::unexpected(FormError::no_field(std::string(name)));
}

std::vector<quarn_cos::object::ObjRef> widget_refs(const Field& field) {
  return field.widget_refs();
}

std::vector<quarn_cos::object::ObjRef> page_refs(const quarn_cos::document::Document& document) {
  return read::page_refs(document);
}

}  // namespace quarn_forms::detail
