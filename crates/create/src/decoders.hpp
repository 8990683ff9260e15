#pragma once
// The decoders behind creation and pictures: GIF, BMP and JPEG 2000 here,
// JPEG, PNG and TIFF through the image adapters of the filters library.
// Each reports its failures as a message and refuses to allocate past the
// limit it is given.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_filters/codec/image.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"

namespace quarn_create::decoders {

// Samples, the fallible resize and the memory message are the image
// adapters' own.
using Pixels = quarn_filters::codec::Pixels;
using quarn_filters::codec::kNoMemory;
using quarn_filters::codec::reserve;

std::expected<Pixels, std::string> gif_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);
std::expected<Pixels, std::string> bmp_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);

using PngImage = quarn_filters::codec::png::Image;
std::expected<PngImage, std::string> png_decode(std::span<const std::uint8_t> data, std::uint64_t limit);

struct JpegHeader {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  int components = 0;
};
std::optional<JpegHeader> jpeg_header(std::span<const std::uint8_t> data);
// Grey stays grey, everything else becomes RGB.
std::expected<Pixels, std::string> jpeg_decode(std::span<const std::uint8_t> data, std::uint64_t limit);
using Density = quarn_filters::codec::jpeg::Density;
std::optional<std::vector<std::uint8_t>> jpeg_encode(const Pixels& pixels, int quality, Density density);

// Any page layout libtiff knows, the first page only, as RGBA.
std::expected<Pixels, std::string> tiff_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);
std::optional<std::pair<std::uint32_t, std::uint32_t>> tiff_size(std::span<const std::uint8_t> data);

std::expected<Pixels, std::string> jpx_rgba(std::span<const std::uint8_t> data, std::uint64_t limit);

}  // namespace quarn_create::decoders
