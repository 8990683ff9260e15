#include "form_access.hpp"

#include "quarn_forms/read.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_forms::detail {

std::vector<Field> read_fields(const quarn_cos::document::Document& document) {
  auto read = read::enumerate(document);
  if (!read) return {};
  return std::move(read->fields);
}

std::expected<Field, FormError> find_field(const quarn_cos::document::Document& document, std::string_view name) {
  for (auto& field : read_fields(document)) {
    if (field.full_name == name) return std::move(field);
  }
  return std::unexpected(FormError::no_field(std::string(name)));
}

std::vector<quarn_cos::object::ObjRef> widget_refs(const Field& field) { return field.widgets; }

std::vector<quarn_cos::object::ObjRef> page_refs(const quarn_cos::document::Document& document) {
  std::vector<quarn_cos::object::ObjRef> out;
  for (const auto& page : quarn_model::pages(document)) out.push_back(page.id);
  return out;
}

}  // namespace quarn_forms::detail
