#pragma once
// What the system clipboard offers as a picture or as text, read with its
// size checked before anything is decoded, and a clipboard picture as PNG.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_platform/os_clipboard.hpp"

namespace quarn_desktop::tools::images {

// What the clipboard offers: an image (RGBA, rows from the top) or text.
struct Clip {
  struct Image {
    std::vector<std::uint8_t> rgba;
    std::uint64_t width = 0;
    std::uint64_t height = 0;
    bool operator==(const Image&) const = default;
  };
  struct Text {
    std::string text;
    bool operator==(const Text&) const = default;
  };
  std::variant<Image, Text> value;
  bool operator==(const Clip&) const = default;
};

// Sides of a clipboard image from 1 to this; at most kMaxClipBytes of RGBA.
inline constexpr std::uint64_t kMaxClipSide = 16384;
inline constexpr std::uint64_t kMaxClipBytes = 67'108'864;
// A clipboard image's size is usable: each side 1..kMaxClipSide pixels,
// at most kMaxClipBytes, and exactly 4 bytes a pixel.
bool clip_image_fits(std::uint64_t width, std::uint64_t height, std::uint64_t length);

// The clipboard's image when it has one, else its text when that is not
// blank, else none. An offered image that is empty, malformed or out of
// bounds is an error saying so (its text is then not tried).
std::expected<std::optional<Clip>, std::string> read_clipboard_checked(
    const quarn_platform::os_clipboard::Tools& tools = quarn_platform::os_clipboard::Tools::system());
// The same, with a refused image read as none.
std::optional<Clip> read_clipboard(
    const quarn_platform::os_clipboard::Tools& tools = quarn_platform::os_clipboard::Tools::system());

// The image as an 8-bit RGBA PNG, or why it can't be.
std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::uint64_t width, std::uint64_t height,
                                                                    std::span<const std::uint8_t> rgba);

}  // namespace quarn_desktop::tools::images
