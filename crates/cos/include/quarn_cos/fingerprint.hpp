#pragma once
// A short fingerprint of an object's content, for telling apart objects that
// have no object number of their own (a dictionary written straight into an
// array) when they are looked for again later.

#include <cstdint>

#include "quarn_cos/object.hpp"

namespace quarn_cos::fingerprint {

// The first 8 bytes of the SHA-256 digest of the object's PDF syntax, read
// big-endian. References count as written, not followed.
std::uint64_t of(const object::Object& object);

}  // namespace quarn_cos::fingerprint
