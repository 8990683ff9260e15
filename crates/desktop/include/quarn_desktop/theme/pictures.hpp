#pragma once
// The pictures the program carries (its logo, its window icon and the help
// guide's screenshots, all drawn for it and kept in crates/desktop/assets),
// and the one way they become pixels.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "weft_ui/tk/image.hpp"

namespace quarn_desktop::theme::pictures {

// The logo as a PNG file, 1024 × 1024.
std::span<const std::uint8_t> logo_png();
// The window icon as a PNG file, 256 × 256, drawn from the logo's source.
std::span<const std::uint8_t> icon_png();
// The help guide's screenshot by the path its image line names
// ("screenshots/ocr-editor.png" and its three siblings); none for any other.
std::optional<std::span<const std::uint8_t>> screenshot_png(std::string_view path);

// Interleaved 8-bit samples, `channels` a pixel (1 grey, 2 grey and alpha,
// 3 RGB, 4 RGBA), as RGBA; none when they do not fill the stated size.
std::optional<std::vector<std::uint8_t>> as_rgba(std::uint32_t width, std::uint32_t height, std::uint32_t channels,
                                                 std::span<const std::uint8_t> samples);

// A PNG file as straight RGBA pixels; the decoder's sentence when it can't
// be read. A picture whose samples would pass 256 MiB is refused.
std::expected<weft_ui::tk::ColorImage, std::string> decode_png(std::span<const std::uint8_t> png);

}  // namespace quarn_desktop::theme::pictures
