/*
 * Looks up one form field by its full name and turns a GoTo action's destination into a page
 * index, reading the document anew on each call and keeping no state.
 */
#include "form_access.hpp"

#include <algorithm>

#include "quarn_cos/holding.hpp"
#include "quarn_forms/read.hpp"

namespace quarn_forms::detail {

std::expected<Field, FormError> find_field(const quarn_cos::document::Document& document,
                                           std::string_view name) {
  for (auto& field : read::fields(document)) {
    if (field.name == name) return std::move(field);
  }
  return std::unexpected(FormError::no_field(std::string(name)));
}

std::optional<std::size_t> goto_page(const quarn_cos::document::Document& document,
                                     const quarn_cos::object::Dict& action,
                                     const std::vector<quarn_cos::object::ObjRef>& pages) {
  auto dest = quarn_cos::held::resolve_in_place(document, action.get("D"));
  const quarn_cos::object::Array* array = dest ? dest->as_array() : nullptr;
  if (!array || array->empty()) return std::nullopt;
  // The first element must itself be stored as a reference, since pages are matched by reference
  // and not by content; a page number in its place gives nothing.
  auto page = array->front().as_ref();
  if (!page) return std::nullopt;
  auto it = std::find(pages.begin(), pages.end(), *page);
  if (it == pages.end()) return std::nullopt;
  return static_cast<std::size_t>(it - pages.begin());
}

}  // namespace quarn_forms::detail
