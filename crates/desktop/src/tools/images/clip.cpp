#include "quarn_desktop/tools/images/clip.hpp"

#include <limits>
#include <string_view>
#include <utility>

#include "quarn_desktop/theme/pictures.hpp"
#include "quarn_filters/codec/png.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_platform/white_space.hpp"

namespace quarn_desktop::tools::images {

namespace png = quarn_filters::codec::png;

namespace {

constexpr std::string_view kBadImage = "the clipboard image is empty, malformed or exceeds size limits";

}  // namespace

bool clip_image_fits(std::uint64_t width, std::uint64_t height, std::uint64_t length) {
  // Sides of at most 2^14 cannot overflow the product.
  if (width < 1 || height < 1 || width > kMaxClipSide || height > kMaxClipSide) return false;
  return length == width * height * 4 && length <= kMaxClipBytes;
}

// GCC 12 takes the variant's reset of a text result for a free of a non-heap
// object (a false report of -Wfree-nonheap-object).
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wfree-nonheap-object"
std::expected<std::optional<Clip>, std::string> read_clipboard_checked(
    const quarn_platform::os_clipboard::Tools& tools) {
  // The clipboard layer holds its process-wide lock for each access.
  auto offered = quarn_platform::os_clipboard::read_png(tools);
  const auto bad = std::unexpected(std::string(kBadImage));
  // A picture too large to be read at all is refused as one out of bounds.
  if (!offered && offered.error() == "the clipboard image is too large") return bad;
  if (offered) {
    // The size is checked before anything is decoded.
    auto header = png::header(*offered);
    if (!header || !clip_image_fits(header->width, header->height, std::uint64_t{header->width} * header->height * 4))
      return bad;
    auto image = png::decode(*offered, kMaxClipBytes);
    if (!image) return bad;
    const auto& p = image->pixels;
    auto rgba = quarn_desktop::theme::pictures::as_rgba(p.width, p.height, p.channels, p.data);
    if (!rgba || !clip_image_fits(image->pixels.width, image->pixels.height, rgba->size())) return bad;
    return Clip{Clip::Image{std::move(*rgba), image->pixels.width, image->pixels.height}};
  }
  auto text = quarn_platform::os_clipboard::read_text();
  if (!text) return std::nullopt;
  // Blank is blank in any script: no-break and ideographic spaces too.
  if (quarn_platform::utf8::trim_white_space(*text).empty()) return std::nullopt;
  return Clip{Clip::Text{std::move(*text)}};
}

std::optional<Clip> read_clipboard(const quarn_platform::os_clipboard::Tools& tools) {
  auto read = read_clipboard_checked(tools);
  if (!read) return std::nullopt;
  return std::move(*read);
}
#pragma GCC diagnostic pop

std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::uint64_t width, std::uint64_t height,
                                                                    std::span<const std::uint8_t> rgba) {
  if (width > std::numeric_limits<std::uint32_t>::max() || height > std::numeric_limits<std::uint32_t>::max())
    return std::unexpected(std::string("number too large to fit in target type"));
  if (!clip_image_fits(width, height, rgba.size())) return std::unexpected(std::string(kBadImage));
  png::EncodeOptions options;
  options.opaque_as_rgb = false;
  auto encoded = png::encode(static_cast<std::uint32_t>(width), static_cast<std::uint32_t>(height), 4, rgba, options);
  if (!encoded) return std::unexpected(std::string(encoded.error().message()));
  return std::move(*encoded);
}

}  // namespace quarn_desktop::tools::images
