#pragma once
// The system clipboard's contents as the program reads them when it makes
// something from them (a picture pasted onto a page, a new document), and
// the PNG file made of pasted pixels.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include "quarn_platform/os_clipboard.hpp"

namespace quarn_desktop::workflows::create_ui {

// Each side of an image read or encoded here is 1..16384 pixels and its
// pixels take at most 64 MiB.
inline constexpr std::uint32_t kMaxSide = 16384;
inline constexpr std::uint64_t kMaxPixelBytes = 67'108'864;

struct ClipImage {
  std::vector<std::uint8_t> rgba;  // straight alpha, rows top first
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  bool operator==(const ClipImage&) const = default;
};
struct ClipText {
  std::string text;
  bool operator==(const ClipText&) const = default;
};
struct Clip {
  std::variant<ClipImage, ClipText> value;
  bool operator==(const Clip&) const = default;
};

// An image when the clipboard holds one of a usable size, else its text
// when that is not only white space, else nothing.
std::optional<Clip> read_clipboard(const quarn_platform::os_clipboard::Tools& tools =
                                       quarn_platform::os_clipboard::Tools::system());

// The PNG file of the pixels; refused when a side is 0 or above kMaxSide,
// the byte count is not width × height × 4, or above kMaxPixelBytes.
std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::uint32_t width, std::uint32_t height,
                                                                    const std::vector<std::uint8_t>& rgba);

}  // namespace quarn_desktop::workflows::create_ui
