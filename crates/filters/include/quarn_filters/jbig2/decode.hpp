#pragma once
// Bounded decoding of JBIG2Decode data (embedded form, optional globals).

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <vector>

#include "quarn_filters/error.hpp"

namespace quarn_filters::jbig2::decode {

// Decodes into the bilevel layout (1 white). Charges 4 × (data + globals)
// bytes before parsing and every allocation of the decoder while it works;
// the page must be exactly width × height.
std::expected<std::vector<std::uint8_t>, FilterError> decode_jbig2_within(
    std::span<const std::uint8_t> data, std::optional<std::span<const std::uint8_t>> globals,
    std::uint32_t width, std::uint32_t height, std::uint64_t limit, std::uint64_t& budget);

}  // namespace quarn_filters::jbig2::decode
