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

#include "quarn_desktop/tools/images/clip.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::create_ui {

// What the clipboard offers, read and encoded (tools/images/clip.hpp).
using tools::images::Clip;
using tools::images::kMaxClipBytes;
using tools::images::kMaxClipSide;
using tools::images::png_from_rgba;
using tools::images::read_clipboard;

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
