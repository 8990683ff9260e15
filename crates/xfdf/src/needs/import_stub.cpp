/*
 * Answers each entry with its own error while the call as a whole succeeds, so the results match
 * the entries in number and no field changes.
 */
#include "import.hpp"

namespace quarn_forms::values {

std::expected<std::vector<std::expected<void, FormError>>, FormError> set_values(
    quarn_cos::document::Document&, const std::vector<std::pair<std::string, FieldValue>>& entries) {
  return std::vector<std::expected<void, FormError>>(
      entries.size(), std::unexpected(FormError::invalid("setting field values is not built yet")));
}

}  // namespace quarn_forms::values
