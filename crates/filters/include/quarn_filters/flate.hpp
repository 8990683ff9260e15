#pragma once
// Raw DEFLATE decoding under an output limit, and zlib compression.

#include <cstdint>
#include <expected>
#include <span>
#include <vector>

#include "quarn_filters/error.hpp"

namespace quarn_filters::flate {

// Inflates raw DEFLATE data (no zlib header). Never returns more than
// `limit` bytes: TooLarge(limit) as soon as the output passes it. Damaged or
// truncated data gives Corrupt naming FlateDecode with the good prefix.
std::expected<std::vector<std::uint8_t>, PartialError> inflate_raw(std::span<const std::uint8_t> data,
                                                                   std::uint64_t limit);

// A zlib stream (header, level-6 DEFLATE, Adler-32) of the data.
std::vector<std::uint8_t> encode(std::span<const std::uint8_t> data);

}  // namespace quarn_filters::flate
