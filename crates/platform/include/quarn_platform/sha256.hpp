#pragma once
// SHA-256 digests, for fingerprints the program stores and compares later.

#include <array>
#include <cstdint>
#include <span>

namespace quarn_platform::sha256 {

using Digest = std::array<std::uint8_t, 32>;

Digest digest(std::span<const std::uint8_t> bytes);

}  // namespace quarn_platform::sha256
