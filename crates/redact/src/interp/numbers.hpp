#pragma once
// Numbers written into rewritten content: an integer when the value is
// integral and below 10^15 in magnitude, otherwise a real rounded to four
// decimal places, halves away from zero. Every content rewrite of the
// redaction writes its numbers this way, so that a rewritten stream reads
// the same whoever produced it.

#include <cmath>
#include <cstdint>

#include "quarn_cos/object.hpp"

namespace quarn_redact::interp {

inline quarn_cos::object::Object content_number(double v) {
  if (std::trunc(v) == v && std::abs(v) < 1e15) return quarn_cos::object::Object(static_cast<std::int64_t>(v));
  return quarn_cos::object::Object::real(std::round(v * 10000.0) / 10000.0);
}

}  // namespace quarn_redact::interp
