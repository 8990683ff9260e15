#pragma once
// Scanning the rows of a bilevel image (most significant bit first, 1 white)
// for colour changes, shared by the fax and JBIG2 coders.

#include <algorithm>
#include <bit>
#include <cstdint>

namespace quarn_filters::detail {

// First position at or after `x` whose bit equals `bit` (1 white), or width.
// Whole bytes of the other colour are skipped eight bits at a time.
inline std::uint32_t find_bit(const std::uint8_t* row, std::uint32_t x, std::uint32_t width, bool bit) {
  const std::uint8_t skip = bit ? 0x00 : 0xFF;
  while (x < width) {
    if ((x & 7) == 0 && row[x >> 3] == skip) {
      x += 8;
      continue;
    }
    std::uint8_t b = static_cast<std::uint8_t>(row[x >> 3] << (x & 7));
    if (!bit) b = static_cast<std::uint8_t>(~b);
    // Bits of interest are 1 now; ignore the ones shifted in from the right.
    const unsigned avail = 8 - (x & 7);
    b &= static_cast<std::uint8_t>(0xFF << (8 - avail));
    if (b) return std::min(width, x + static_cast<std::uint32_t>(std::countl_zero(b)));
    x += avail;
  }
  return width;
}

}  // namespace quarn_filters::detail
