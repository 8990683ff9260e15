#pragma once
// The platform decoders behind creation and pictures. Each reports its
// failures as a message and refuses to allocate past the limit it is given.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

namespace quarn_create::decoders {

struct Pixels {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint32_t channels = 0;  // 1 grey, 2 grey+alpha, 3 RGB, 4 RGBA (or CMYK for JPEG)
  std::vector<std::uint8_t> data;
};

inline constexpr char kNoMemory[] = "not enough memory for this image";

// Resizes fallibly: false when the size passes the limit or cannot be had.
bool reserve(std::vector<std::uint8_t>& out, std::uint64_t size, std::uint64_t limit);

std::expected<Pixels, std::string> gif_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);
std::expected<Pixels, std::string> bmp_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);

struct PngImage {
  Pixels pixels;  // 1 to 4 channels, 8 bits
  std::optional<std::pair<std::uint32_t, std::uint32_t>> phys_per_metre;
  std::optional<std::vector<std::uint8_t>> icc;
  bool palette_output = false;
};
// Set when the output buffer passes 2 GiB.
inline constexpr char kPngTooLarge[] = "image too large";
std::expected<PngImage, std::string> png_decode(std::span<const std::uint8_t> data, std::uint64_t limit);

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
};
std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> data);
// Grey stays grey, everything else becomes RGB.
std::expected<Pixels, std::string> jpeg_decode(std::span<const std::uint8_t> data, std::uint64_t limit);
struct Density {
  int unit = 0;  // 0 none, 1 per inch, 2 per centimetre
  std::uint16_t x = 1;
  std::uint16_t y = 1;
};
std::optional<std::vector<std::uint8_t>> jpeg_encode(const Pixels& pixels, int quality, Density density);

// Any page layout libtiff knows, the first page only, as RGBA.
std::expected<Pixels, std::string> tiff_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);
std::optional<std::pair<std::uint32_t, std::uint32_t>> tiff_size(std::span<const std::uint8_t> data);

std::expected<Pixels, std::string> jpx_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);

}  // namespace quarn_create::decoders
