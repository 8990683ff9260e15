#pragma once
// Checks shared by the JBIG2 encoders.

#include <cstdint>
#include <expected>
#include <span>

#include "quarn_filters/error.hpp"

namespace quarn_filters::jbig2 {

// Sizes 1 to 65,535, at most 268,435,456 pixels, and enough data.
std::expected<void, FilterError> check_image(std::span<const std::uint8_t> data, std::uint32_t width,
                                             std::uint32_t height);

}  // namespace quarn_filters::jbig2
