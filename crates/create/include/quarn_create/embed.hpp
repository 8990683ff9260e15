#pragma once
// Image files turned into records ready to become image XObjects. The
// format is recognised from the data, never from the file name; every
// failure names the file.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/object.hpp"
#include "quarn_create/error.hpp"

namespace quarn_create {

struct Embedded {
  // /ColorSpace, /BitsPerComponent, and for encoded data /Filter (and
  // sometimes /Decode). Never /Type, /Subtype, /Width, /Height, /Length.
  quarn_cos::object::Dict dict;
  // Samples row by row, pixel-interleaved, rows padded to whole bytes; or,
  // when `encoded`, the complete file.
  std::vector<std::uint8_t> data;
  // The soft mask's dictionary entries and its alpha plane.
  std::optional<std::pair<quarn_cos::object::Dict, std::vector<std::uint8_t>>> soft_mask;
  std::optional<std::vector<std::uint8_t>> icc_profile;
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  double dpi_x = 72.0;
  double dpi_y = 72.0;
  bool encoded = false;
};

enum class ImageFormat { Jpeg, Png, Tiff, Bmp, Gif, Pcx, Jpeg2000 };

// The format by its signature, in the order JPEG, PNG, TIFF, BMP, GIF, PCX,
// JPEG 2000; none for fewer than 2 bytes or no match. Any data starting
// "BM" is a BMP, whatever its header says.
std::optional<ImageFormat> image_format(std::span<const std::uint8_t> data);

// No limit on the pages taken from a TIFF file.
inline constexpr std::uint32_t kAllPages = 0xFFFFFFFFu;

// One record per image (several for a TIFF, at most max_pages).
std::expected<std::vector<Embedded>, CreateError> embed(std::string_view name,
                                                        std::span<const std::uint8_t> data,
                                                        std::uint32_t max_pages = kAllPages);

// 8-bit RGBA pixels as a record: grey when every pixel has R = G = B, a soft
// mask unless every alpha byte is 255.
Embedded rgba_image(std::span<const std::uint8_t> rgba, std::uint32_t width, std::uint32_t height,
                    double dpi_x, double dpi_y);

// GIF (first frame) or BMP, decoded to pixels, at 72 dpi.
std::expected<Embedded, CreateError> decoded(std::string_view name,
                                             std::span<const std::uint8_t> data,
                                             ImageFormat format);

std::expected<Embedded, CreateError> png_image(std::string_view name,
                                               std::span<const std::uint8_t> data);

std::expected<std::vector<Embedded>, CreateError> tiff_pages(std::string_view name,
                                                             std::span<const std::uint8_t> data,
                                                             std::uint32_t max_pages);

// JPEG files pass through undecoded; a photograph whose EXIF orientation
// is not upright is decoded, turned and encoded again first.
std::expected<Embedded, CreateError> jpeg(std::string_view name, std::span<const std::uint8_t> data);

struct IccChunk {
  std::uint8_t sequence = 0;
  std::uint8_t count = 0;
  std::vector<std::uint8_t> bytes;
};
// The profile of a complete set of APP2 chunks, joined by sequence number.
std::optional<std::vector<std::uint8_t>> jpeg_icc(std::vector<IccChunk> chunks);

struct Jp2Box {
  std::string type;  // four bytes
  std::span<const std::uint8_t> content;
};
std::vector<Jp2Box> jp2_boxes(std::span<const std::uint8_t> data);

// A JP2 file or bare codestream, passed through undecoded.
std::expected<Embedded, CreateError> jpx(std::string_view name, std::span<const std::uint8_t> data);

// A BMP whose pixel-data offset points into its headers or palette, with
// the offset set to the end of the palette; otherwise the data unchanged.
std::vector<std::uint8_t> bmp_with_pixel_offset(std::span<const std::uint8_t> data);

}  // namespace quarn_create
