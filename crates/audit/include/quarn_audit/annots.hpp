#pragma once
// Reading annotation entries for the audit.

#include <cstdint>
#include <optional>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_audit::annots {

// The value of /F (references followed) as a whole number: an integer, or a
// finite real without a fraction, saturated to 64 bits. None otherwise.
std::optional<std::int64_t> flags(const quarn_cos::document::Document& document,
                                  const quarn_cos::object::Object& value);

}  // namespace quarn_audit::annots
