#pragma once
// Copying a picture of a page out of the document as a file: the picture in
// its own encoded form goes to a file in the program's private "Clipboard"
// folder, and that file goes on the system clipboard as a file list, so it
// can be pasted into other programs. Only the latest copy stays in the
// folder: the names written here are recognised and older ones deleted.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_edit/images.hpp"

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::image_pick {

// "{base} p{page} img{image}.{png|jpg}" with decimal numbers: the names
// this module writes.
bool is_copied_image_name(std::string_view name);

// The document's name made fit for a file name: without its last
// extension, at most 80 characters, control characters and / \ : * ? " < > |
// replaced by "_", white space and dots trimmed at both ends; "QUARN" when
// nothing is left.
std::string copied_base_name(std::string_view document_name);

// "Report 2024 p3 img2.png" for base "Report 2024", page index 2, image
// index 1 and "png".
std::string copied_file_name(std::string_view base, std::size_t page, std::size_t image, std::string_view extension);

// The folder "Clipboard" in the portable data folder when there is one,
// else in the local product folder; none when neither is known. A local
// folder that is not an absolute path is not used.
std::optional<std::filesystem::path> copy_folder(const std::optional<std::filesystem::path>& portable_data,
                                                 const std::optional<std::filesystem::path>& local_product);

// Writes the picture as `name` in `folder` after deleting the earlier
// copies there; answers the written file's full path. Nothing but the new
// file is left behind when the write fails.
std::expected<std::filesystem::path, std::string> write_copy(const std::filesystem::path& folder,
                                                             const std::string& name,
                                                             std::span<const std::uint8_t> bytes);

// The program's own image clipboard: the last picture copied as a file.
struct ImageClip {
  std::string name;
  std::vector<std::uint8_t> bytes;
};

// The page image a single click of the Select tool picked: the image the
// copy keys act on, boxed in blue on its page until the pick ends.
struct PickedImage {
  std::size_t page = 0;
  std::size_t image = 0;                // in the page's image order
  std::array<double, 4> rect{};         // user space, when it was picked
  std::uint64_t revision = 0;           // the document's change count then
  bool operator==(const PickedImage&) const = default;
};

// The rectangle an image is picked and found again by: its box cut to its
// own crop when that leaves a finite, non-empty rectangle; else its visible
// rectangle; else its box.
std::array<double, 4> picked_rect(const quarn_edit::images::PageImage& image);

// The rectangle of the page's image `image` as picked_rect gives it; none
// when the page's images can't be listed or there is no such image.
std::optional<std::array<double, 4>> image_rect(std::size_t page, std::size_t image,
                                                const quarn_engine::document::Document& document);

}  // namespace quarn_desktop::canvas::image_pick
