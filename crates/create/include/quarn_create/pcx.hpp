#pragma once
// The PCX reader: 24-bit colour in three planes, 256 colours with a
// palette, and 2 to 16 colours in one to four 1-bit planes.

#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "quarn_create/embed.hpp"

namespace quarn_create {

enum class PcxLayout { Direct, Palette8, Mono, Planes };

struct PcxPalette {
  std::vector<std::uint8_t> rgb;  // RGB triples
  std::size_t body_end = 0;
};

PcxPalette pcx_palette(std::span<const std::uint8_t> data, std::size_t length, PcxLayout layout,
                       std::uint32_t planes);

// Run-length decoding into height × scanline bytes; none when the body ends
// early or a run lacks its value or crosses a scanline end.
std::optional<std::vector<std::uint8_t>> pcx_scanlines(std::span<const std::uint8_t> body,
                                                       std::uint32_t height, std::size_t scanline);

std::expected<Embedded, CreateError> pcx(std::string_view name, std::span<const std::uint8_t> data);

}  // namespace quarn_create
