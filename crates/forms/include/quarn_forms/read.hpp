#pragma once
// Reading the field tree of a document's interactive form.

#include <cstddef>
#include <expected>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_forms/error.hpp"
#include "quarn_forms/field.hpp"

namespace quarn_forms::read {

struct Enumeration {
  std::vector<Field> fields;
  // Fields found on page annotations but missing from /Fields.
  std::size_t omitted = 0;
};

// A document without a form answers an empty list.
std::expected<Enumeration, FormError> enumerate(const quarn_cos::document::Document& document);

}  // namespace quarn_forms::read
