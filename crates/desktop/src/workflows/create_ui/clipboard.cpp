/*
 * Reads an image or text from the system clipboard, and encodes RGBA pixels as PNG. An image is
 * preferred, and one that fails a step gives way to the text. Both directions hold to the same
 * limits on side length and total bytes.
 */
#include "quarn_desktop/workflows/create_ui/clipboard.hpp"

#include <algorithm>

#include "quarn_filters/codec/png.hpp"

namespace quarn_desktop::workflows::create_ui {

namespace png = quarn_filters::codec::png;

namespace {

// The limits apply to the picture as RGBA, four bytes a pixel, whatever its channel count. The
// product is taken in 64 bits.
bool usable(std::uint32_t width, std::uint32_t height) {
  return width >= 1 && height >= 1 && width <= kMaxSide && height <= kMaxSide &&
         std::uint64_t{width} * height * 4 <= kMaxPixelBytes;
}

// Decoded samples of 1 to 4 channels as RGBA.
std::optional<ClipImage> as_rgba(const quarn_filters::codec::Pixels& p) {
  if (p.channels < 1 || p.channels > 4 || !usable(p.width, p.height)) return std::nullopt;
  const std::size_t count = std::size_t{p.width} * p.height;
  // The loop below reads by computed offsets, so a buffer of another length would be overrun or
  // misread.
  if (p.data.size() != count * p.channels) return std::nullopt;
  ClipImage out{std::vector<std::uint8_t>(count * 4), p.width, p.height};
  for (std::size_t i = 0; i < count; ++i) {
    const std::uint8_t* s = p.data.data() + i * p.channels;
    std::uint8_t* d = out.rgba.data() + i * 4;
    const bool grey = p.channels <= 2;
    // Grey is copied to all three colours, and alpha is 255 when absent: the two-channel pixel 80,
    // 200 becomes 80, 80, 80, 200.
    d[0] = s[0];
    d[1] = grey ? s[0] : s[1];
    d[2] = grey ? s[0] : s[2];
    d[3] = p.channels == 2 ? s[1] : p.channels == 4 ? s[3] : 255;
  }
  return out;
}

// Empty text counts as blank, as all_of holds for an empty range.
bool blank(const std::string& text) {
  return std::all_of(text.begin(), text.end(), [](unsigned char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  });
}

}  // namespace

std::optional<Clip> read_clipboard(const quarn_platform::os_clipboard::Tools& tools) {
  // The clipboard tools take the program's clipboard lock for each access.
  if (auto bytes = quarn_platform::os_clipboard::read_png(tools)) {
    // The header is checked before decoding, so an oversized picture is refused without unpacking
    // it.
    if (auto head = png::header(*bytes); head && usable(head->width, head->height))
      if (auto decoded = png::decode(*bytes, kMaxPixelBytes))
        if (auto image = as_rgba(decoded->pixels)) return Clip{std::move(*image)};
  }
  if (auto text = quarn_platform::os_clipboard::read_text(); text && !blank(*text))
    return Clip{ClipText{*text}};
  return std::nullopt;
}

std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::uint32_t width, std::uint32_t height,
                                                                    const std::vector<std::uint8_t>& rgba) {
  if (width == 0 || height == 0 || width > kMaxSide || height > kMaxSide)
    return std::unexpected(std::string("the image must be 1 to 16384 pixels on each side"));
  // The sides are limited first, which keeps this product small.
  if (rgba.size() != std::uint64_t{width} * height * 4)
    return std::unexpected(std::string("the pixel data does not match the image size"));
  if (rgba.size() > kMaxPixelBytes) return std::unexpected(std::string("the image is too large"));
  auto encoded = png::encode(width, height, 4, rgba);
  if (!encoded) return std::unexpected(encoded.error().message());
  return std::move(*encoded);
}

}  // namespace quarn_desktop::workflows::create_ui
