#pragma once
// GIF files: the first frame on the logical screen as RGBA (transparent
// where the frame leaves the screen uncovered).

#include <cstdint>
#include <expected>
#include <span>
#include <string>

#include "quarn_filters/codec/image.hpp"

namespace quarn_filters::codec::gif {

// The failure's text when the file can't be read; refuses to allocate past `limit`.
std::expected<Pixels, std::string> decode_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);

}  // namespace quarn_filters::codec::gif
