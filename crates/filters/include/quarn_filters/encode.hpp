#pragma once
// Encoding plain bytes into the data of one of the five general filters.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "quarn_filters/error.hpp"
#include "quarn_filters/filter.hpp"

namespace quarn_filters {

// Flate and LZW apply the entry's predictor first; the other filters ignore
// the parameters (LZW reads EarlyChange). Filters that cannot be written
// give Unsupported("encoding with {name}").
std::expected<std::vector<std::uint8_t>, FilterError> encode(const Filter& filter, const Params& params,
                                                             std::span<const std::uint8_t> data);

// Plain zlib compression, no predictor.
std::vector<std::uint8_t> encode_flate(std::span<const std::uint8_t> data);

}  // namespace quarn_filters
