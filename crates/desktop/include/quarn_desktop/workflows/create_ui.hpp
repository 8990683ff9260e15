#pragma once
// New PDFs made from nothing, from the clipboard and from chosen images: what
// the clipboard offers, the PNG encoding of a clipboard image, and the
// "Create PDF from images" dialog with its choice of resolution.

#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_platform/os_clipboard.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::create_ui {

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

// The clipboard's image when it has one (none when the offered image is
// out of bounds: its text is then not tried), else its text when that is
// not blank, else none.
std::optional<Clip> read_clipboard(
    const quarn_platform::os_clipboard::Tools& tools = quarn_platform::os_clipboard::Tools::system());

// The image as an 8-bit RGBA PNG, or why it can't be.
std::expected<std::vector<std::uint8_t>, std::string> png_from_rgba(std::uint64_t width, std::uint64_t height,
                                                                    std::span<const std::uint8_t> rgba);

// The images chosen for one new document and how their size is set:
// 0 the images' own resolution, 1 72 DPI, 2 `custom_dpi`.
struct ImageImport {
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> images;
  std::uint8_t mode = 0;
  double custom_dpi = 300;
};

struct BodyResult {
  bool create = false;
  bool cancel = false;
};
BodyResult image_import_body(weft_ui::tk::Ui& ui, ImageImport& import);

// The new document's name: the single image's stem with ".pdf", or
// "Images.pdf".
std::string images_document_name(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& images);

}  // namespace quarn_desktop::workflows::create_ui
