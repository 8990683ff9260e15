#pragma once
// SipHash with a configurable number of compression and finalisation rounds.
// The staging names and the renewed file identifiers use SipHash-1-3 under
// random per-thread keys: fast, and unpredictable without the keys.

#include <cstdint>
#include <span>

namespace quarn_platform::siphash {

// SipHash-c-d of `data` under the key (k0, k1); k0 and k1 are the two
// little-endian halves of the 128-bit key.
std::uint64_t hash(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                   std::span<const std::uint8_t> data);

inline std::uint64_t siphash13(std::uint64_t k0, std::uint64_t k1, std::span<const std::uint8_t> data) {
  return hash(1, 3, k0, k1, data);
}

// 64 random bits from the system source.
std::uint64_t random_u64();

}  // namespace quarn_platform::siphash
