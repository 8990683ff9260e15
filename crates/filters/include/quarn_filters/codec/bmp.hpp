#pragma once
// BMP files: decoding to RGBA, the size their header states, and the
// repair of a pixel-data offset that points into the headers or the colour
// table, as many writers store it.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "quarn_filters/codec/image.hpp"

namespace quarn_filters::codec::bmp {

// The failure's text when the file can't be read; refuses to allocate past `limit`.
std::expected<Pixels, std::string> decode_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);
// (width, height) as the decoder would read them; none when it would refuse the header.
std::optional<std::pair<std::uint32_t, std::uint32_t>> size(std::span<const std::uint8_t> data);
// The same bytes, or a copy whose pixel offset is moved past the headers,
// masks and colour table when it pointed into them.
std::vector<std::uint8_t> with_pixel_offset(std::span<const std::uint8_t> data);
// The repaired copy alone: none when the offset needs no repair, so callers
// that only read the bytes copy nothing in the common case.
std::optional<std::vector<std::uint8_t>> repaired_pixel_offset(std::span<const std::uint8_t> data);

}  // namespace quarn_filters::codec::bmp
