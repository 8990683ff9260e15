// The one set of page-image encoders: the page exports, `quarn-cli render`
// and the office export's annotation pictures all write their rasters here.
#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "quarn_engine/export.hpp"
#include "quarn_filters/codec/jpeg.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_filters/codec/tiff.hpp"

namespace quarn_engine::exports {

namespace codec = quarn_filters::codec;

namespace {

// Whether every pixel's alpha is 255. The pixels are read as words and
// and-ed together a stretch at a time, which runs many pixels a step, where
// a test of each alpha byte was a fortieth of a page export's time, on the
// thread that drew the page.
bool opaque(std::span<const std::uint8_t> rgba) {
  // The mask is laid out as bytes and copied into a word, just as the pixels are, so it covers the
  // alpha byte on a machine of either byte order.
  constexpr std::uint8_t kAlphaOnly[4] = {0, 0, 0, 255};
  std::uint32_t alpha;
  std::memcpy(&alpha, kAlphaOnly, 4);
  constexpr std::size_t kStretch = 1024;  // pixels
  const std::size_t pixels = rgba.size() / 4;
  for (std::size_t at = 0; at < pixels; at += kStretch) {
    const std::size_t end = std::min(pixels, at + kStretch);
    std::uint32_t all = ~0u;
    for (std::size_t p = at; p < end; ++p) {
      std::uint32_t word;
      std::memcpy(&word, rgba.data() + 4 * p, 4);
      all &= word;
    }
    // One alpha below 255 clears at least one bit of the running word, so a translucent pixel is
    // noticed at the end of its stretch and the rest of the raster is not read.
    if ((all & alpha) != alpha) return false;
  }
  return true;
}

// Premultiplied colour over white: the colour plus the uncovered share of
// the paper. Pixel p's three bytes land at or before its own four, so the
// raster may be flattened where it lies (`rgb` over `rgba`).
void flatten_on_white(std::span<const std::uint8_t> rgba, std::uint8_t* rgb) {
  // The loop must run forwards when the buffers overlap: pixel 1 reads bytes 4 to 7 and writes 3
  // to 5, leaving pixel 2's bytes from 8 on untouched.
  for (std::size_t p = 0, q = 0; p < rgba.size(); p += 4, q += 3) {
    // Half-covered red, stored as 128, 0, 0 with alpha 128, leaves 127 uncovered and becomes 255,
    // 127, 127. The cap at 255 catches a colour larger than its alpha.
    const int uncovered = 255 - rgba[p + 3];
    const std::uint8_t r = rgba[p], g = rgba[p + 1], b = rgba[p + 2];
    rgb[q] = static_cast<std::uint8_t>(std::min(255, r + uncovered));
    rgb[q + 1] = static_cast<std::uint8_t>(std::min(255, g + uncovered));
    rgb[q + 2] = static_cast<std::uint8_t>(std::min(255, b + uncovered));
  }
}

Bytes on_white(std::span<const std::uint8_t> rgba) {
  Bytes rgb(rgba.size() / 4 * 3);
  flatten_on_white(rgba, rgb.data());
  return rgb;
}

// The colour of each translucent pixel divided by its alpha again.
void undo_premultiplication(std::span<std::uint8_t> rgba) {
  for (std::size_t p = 0; p < rgba.size(); p += 4) {
    const unsigned a = rgba[p + 3];
    // Alpha 0 would divide by zero, and at 255 the division changes nothing.
    if (a == 0 || a == 255) continue;
    // Adding half the alpha rounds to nearest: 64 at alpha 128 gives (16320 + 64) / 128 = 128. A
    // colour larger than its alpha is capped at 255.
    for (int c = 0; c < 3; ++c)
      rgba[p + c] = static_cast<std::uint8_t>(std::min(255u, (rgba[p + c] * 255u + a / 2) / a));
  }
}

// kEncodeHereInBlocks is a marker, not a count: it is replaced by one thread with the following
// flag set, and the crew is left out. Any other value is passed on as the thread count.
codec::png::EncodeOptions png_options(unsigned threads, const quarn_filters::flate::Crew* crew) {
  if (threads == kEncodeHereInBlocks) return {3, codec::png::Filters::Adaptive, true, 1, true};
  return {3, codec::png::Filters::Adaptive, true, threads, false, crew};
}

std::expected<Bytes, std::string> png_of(std::uint32_t width, std::uint32_t height,
                                         std::span<const std::uint8_t> plain, unsigned threads,
                                         const quarn_filters::flate::Crew* crew = nullptr, std::uint32_t channels = 4) {
  auto out = codec::png::encode(width, height, channels, plain, png_options(threads, crew));
  if (!out) return std::unexpected(out.error().message());
  return std::move(*out);
}

std::expected<Bytes, std::string> jpeg_of(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                          std::span<const std::uint8_t> samples, int quality, double dpi) {
  // A resolution that is NaN or infinite becomes 0, and others are rounded and held to 16 bits,
  // since casting a double outside that range is undefined: 299.6 gives 300 and 70000 gives 65535.
  const double d = std::isfinite(dpi) ? std::clamp(std::round(dpi), 0.0, 65535.0) : 0.0;
  const auto density = static_cast<std::uint16_t>(d);
  const codec::jpeg::EncodeOptions options{std::clamp(quality, 1, 100), {1, density, density}, true};
  auto out = codec::jpeg::encode(width, height, channels, samples, options);
  if (!out) return std::unexpected(out.error().message());
  return std::move(*out);
}

std::expected<Bytes, std::string> tiff_of(std::uint32_t width, std::uint32_t height,
                                          std::span<const std::uint8_t> rgb, double dpi) {
  auto out = codec::tiff::encode_rgb(width, height, rgb, dpi);
  if (!out) return std::unexpected(out.error().message());
  return std::move(*out);
}

}  // namespace

// Callers run this before touching pixels, because the flattening and alpha loops step four bytes
// at a time and would read past a raster that ended inside a pixel.
std::expected<void, std::string> check_raster(std::uint32_t width, std::uint32_t height, std::size_t length) {
  if (width == 0 || height == 0) return std::unexpected(fmt::format("a {}×{} raster has no pixels", width, height));
  const std::uint64_t pixels = std::uint64_t(width) * height;
  // The product of two 32-bit sides fits in 64 bits; this bound also keeps the later
  // multiplication by 4 from overflowing.
  if (pixels >= (std::uint64_t(1) << 62))
    return std::unexpected(fmt::format("a {}×{} raster is too large", width, height));
  // Both tests are needed: a 2×2 raster takes 16 bytes, and 17 / 4 is still 4, so only the
  // remainder refuses 17.
  if (length / 4 != pixels || length % 4 != 0)
    return std::unexpected(
        fmt::format("a {}×{} raster is {} bytes of RGBA, got {}", width, height, pixels * 4, length));
  return {};
}

std::expected<Bytes, std::string> encode_png(std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgba, unsigned threads) {
  if (auto checked = check_raster(width, height, rgba.size()); !checked) return std::unexpected(checked.error());
  // PNG stores colour not multiplied by alpha. An opaque raster already has that form and is
  // encoded without a copy; otherwise the division is done on a copy, as the caller's pixels are
  // read-only.
  if (opaque(rgba)) return png_of(width, height, rgba, threads);
  Bytes plain(rgba.begin(), rgba.end());
  undo_premultiplication(plain);
  return png_of(width, height, plain, threads);
}

std::expected<Bytes, std::string> encode_jpeg(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba, int quality, double dpi) {
  if (auto checked = check_raster(width, height, rgba.size()); !checked) return std::unexpected(checked.error());
  // An opaque raster is its own flattening; the encoder drops the alpha.
  if (opaque(rgba)) return jpeg_of(width, height, 4, rgba, quality, dpi);
  return jpeg_of(width, height, 3, on_white(rgba), quality, dpi);
}

std::expected<Bytes, std::string> encode_tiff(std::uint32_t width, std::uint32_t height,
                                              std::span<const std::uint8_t> rgba, double dpi) {
  if (auto checked = check_raster(width, height, rgba.size()); !checked) return std::unexpected(checked.error());
  // The TIFF encoder takes three channels, so even an opaque raster is repacked here.
  return tiff_of(width, height, on_white(rgba), dpi);
}

std::string_view extension_of(ImageFormat format) {
  return format == ImageFormat::Png ? "png" : format == ImageFormat::Jpeg ? "jpg" : "tif";
}

// The raster is checked inside the chosen encoder. Quality matters only to JPEG, threads only to
// PNG, and the resolution is not used for PNG.
std::expected<Bytes, std::string> encode_image(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                               std::span<const std::uint8_t> rgba, int quality, double dpi,
                                               unsigned threads) {
  switch (format) {
    case ImageFormat::Png:
      return encode_png(width, height, rgba, threads);
    case ImageFormat::Jpeg:
      return encode_jpeg(width, height, rgba, quality, dpi);
    default:
      return encode_tiff(width, height, rgba, dpi);
  }
}

// Works in the caller's buffer to spare the copy the read-only encoders make, so the pixels may be
// overwritten and must not be used as the original raster afterwards.
std::expected<Bytes, std::string> encode_image_over(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                                    std::span<std::uint8_t> rgba, int quality, double dpi,
                                                    unsigned threads, const quarn_filters::flate::Crew* crew) {
  if (auto checked = check_raster(width, height, rgba.size()); !checked) return std::unexpected(checked.error());
  const bool plain = opaque(rgba);
  switch (format) {
    case ImageFormat::Png:
      if (!plain) undo_premultiplication(rgba);
      return png_of(width, height, rgba, threads, crew);
    case ImageFormat::Jpeg:
      if (plain) return jpeg_of(width, height, 4, rgba, quality, dpi);
      flatten_on_white(rgba, rgba.data());
      // After flattening, only the first three quarters of the buffer hold RGB: 12 of the 16 bytes
      // of a 2×2 raster. What follows is left over and must be kept from the encoder.
      return jpeg_of(width, height, 3, rgba.first(rgba.size() / 4 * 3), quality, dpi);
    default:
      flatten_on_white(rgba, rgba.data());
      return tiff_of(width, height, rgba.first(rgba.size() / 4 * 3), dpi);
  }
}

std::expected<Bytes, std::string> encode_rgb(ImageFormat format, std::uint32_t width, std::uint32_t height,
                                             std::span<const std::uint8_t> rgb, int quality, double dpi,
                                             unsigned threads, const quarn_filters::flate::Crew* crew) {
  if (width == 0 || height == 0) return std::unexpected(fmt::format("a {}×{} raster has no pixels", width, height));
  const std::uint64_t pixels = std::uint64_t(width) * height;
  if (pixels >= (std::uint64_t(1) << 62))
    return std::unexpected(fmt::format("a {}×{} raster is too large", width, height));
  // The same length rule as for RGBA, with three bytes a pixel: 2×2 needs exactly 12.
  if (rgb.size() / 3 != pixels || rgb.size() % 3 != 0)
    return std::unexpected(
        fmt::format("a {}×{} raster is {} bytes of RGB, got {}", width, height, pixels * 3, rgb.size()));
  switch (format) {
    case ImageFormat::Png:
      // The channel count has to be given, since png_of otherwise assumes four. With no alpha
      // there is nothing to flatten or divide, so the samples go straight to the encoders.
      return png_of(width, height, rgb, threads, crew, 3);
    case ImageFormat::Jpeg:
      return jpeg_of(width, height, 3, rgb, quality, dpi);
    default:
      return tiff_of(width, height, rgb, dpi);
  }
}

}  // namespace quarn_engine::exports
