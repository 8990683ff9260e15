#include "hidden_content.hpp"

namespace quarn_redact::sanitize {

std::expected<std::uint64_t, RedactError> count_hidden_content(const quarn_cos::document::Document&, bool, bool) {
  return 0;
}

}  // namespace quarn_redact::sanitize
