/*
 * Reduces an object to 64 bits of the SHA-256 digest of its serialized form.
 */
#include "quarn_cos/fingerprint.hpp"

#include <span>

#include "quarn_cos/bytes.hpp"
#include "quarn_cos/serialize.hpp"
#include "quarn_platform/sha256.hpp"

namespace quarn_cos::fingerprint {

std::uint64_t of(const object::Object& object) {
  Buffer syntax;
  writer::serialize(object, syntax);
  const auto digest = quarn_platform::sha256::digest(std::span<const std::uint8_t>(syntax));
  std::uint64_t value = 0;
  // The first digest byte ends up highest, whatever the machine's byte order.
  for (std::size_t i = 0; i < 8; ++i) value = (value << 8) | digest[i];
  return value;
}

}  // namespace quarn_cos::fingerprint
