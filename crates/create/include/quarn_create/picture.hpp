#pragma once
// Pictures for display and editing: the format and size from the header,
// and decoding to RGBA under a memory limit.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_create/embed.hpp"

namespace quarn_create::picture {

using Format = ImageFormat;

struct Probe {
  Format format;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};
// Recognised by signature; none when unknown or the header is unreadable.
std::optional<Probe> probe(std::span<const std::uint8_t> bytes);

struct Rgba {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // 4 bytes per pixel, rows top to bottom
};
// Refuses to allocate past memory_limit bytes; the error is the decoder's
// message.
std::expected<Rgba, std::string> rgba(std::span<const std::uint8_t> bytes,
                                      std::uint64_t memory_limit);

}  // namespace quarn_create::picture
