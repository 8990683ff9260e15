/*
 * Turns an annotation's flags value into a 64-bit integer that the audit can test bit by bit, or
 * into nothing when it is no whole number.
 */
#include "quarn_audit/annots.hpp"

#include <cmath>
#include <limits>

#include "quarn_cos/holding.hpp"

namespace quarn_audit::annots {

std::optional<std::int64_t> flags(const quarn_cos::document::Document& document,
                                  const quarn_cos::object::Object& value) {
  using Kind = quarn_cos::object::Object::Kind;
  const auto resolved = quarn_cos::held::resolve_in_place(document, value);
  if (!resolved) return std::nullopt;
  if (resolved->kind() == Kind::Integer) return resolved->as_int();
  if (resolved->kind() != Kind::Real) return std::nullopt;
  const double x = *resolved->as_f64();
  if (!std::isfinite(x) || std::trunc(x) != x) return std::nullopt;
  // 2^63 is the first double past the signed range.
  if (x >= 9223372036854775808.0) return std::numeric_limits<std::int64_t>::max();
  if (x <= -9223372036854775808.0) return std::numeric_limits<std::int64_t>::min();
  // Casting a double outside the 64-bit range is undefined, so both bounds are handled first. 4.0
  // gives 4 here; 4.5 has already returned none.
  return static_cast<std::int64_t>(x);
}

}  // namespace quarn_audit::annots
