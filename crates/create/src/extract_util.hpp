#pragma once
// Small readers shared by the extraction sources.

#include <algorithm>
#include <cmath>
#include <span>
#include <cstdint>
#include <limits>
#include <optional>
#include <utility>

#include "quarn_create/extract.hpp"

namespace quarn_create::extract::util {

inline std::uint64_t sat_add(std::uint64_t a, std::uint64_t b) {
  return a > std::numeric_limits<std::uint64_t>::max() - b ? std::numeric_limits<std::uint64_t>::max() : a + b;
}
inline std::uint64_t sat_mul(std::uint64_t a, std::uint64_t b) {
  if (a && b > std::numeric_limits<std::uint64_t>::max() / a) return std::numeric_limits<std::uint64_t>::max();
  return a * b;
}

// /Width and /Height as direct integers, both at least 1, their product at
// most kMaxPixels.
std::optional<std::pair<std::uint32_t, std::uint32_t>> image_size(const Dict& dict);

// Charges the budget: subtracted when it fits, otherwise the allowance
// drops to 0 and the refusal is counted.
bool charge(quarn_cos::budget::ImageBudget& budget, std::uint64_t bytes);

bool is_true(const Document& document, const Object* value);

// A JP2 file whose colour boxes name an enumerated space the decoder may
// refuse, with that value replaced by the one its component count implies;
// none when there is nothing to repair.
std::optional<Buffer> jp2_repaired(std::span<const std::uint8_t> data);

// A number in 0..1 scaled to 0..255, rounded half away from zero.
inline std::uint8_t round_unit(double v) {
  v = std::clamp(v, 0.0, 1.0) * 255.0;
  return static_cast<std::uint8_t>(std::min(255.0, std::round(v)));
}

}  // namespace quarn_create::extract::util
