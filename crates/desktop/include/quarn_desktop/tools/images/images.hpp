#pragma once
// Page images as a feature of the window: copying, cutting and pasting them
// through the program's own clipboards and the system's, copying a picture
// as a file, and adding or replacing images from files. Every change is one
// edit of the front document through the services' edit road.

#include <array>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/bytes.hpp"
#include "quarn_desktop/canvas/image_pick.hpp"
#include "quarn_desktop/state/tools.hpp"
#include "quarn_desktop/tools/images/clip.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_platform/os_clipboard.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::tools::images {

// The pixels of the image last copied, or pasted new.
struct LastImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> rgba;
  bool operator==(const LastImage&) const = default;
};

// What a picked image file is for: a new picture, the page image it
// replaces, the image of the added picture it replaces, or the icon of the
// named form field.
struct ImagePick {
  std::optional<std::pair<std::size_t, std::size_t>> replace;  // page, image
  std::optional<std::pair<std::size_t, std::size_t>> picture;  // page, added item on it
  std::optional<std::string> field;
};

class Images {
 public:
  // What the images reach of the application beyond its services.
  struct Neighbours {
    // Stops a whole-document text copy under way: a picture copied now is
    // what the clipboard should end up with.
    std::function<void()> stop_document_copy;
    std::function<void(state::Mode mode, bool full)> switch_mode;
    std::function<void(std::string_view tool)> select_tool;
    // The stand-in for the image file picker's answer; none: the picker.
    std::function<const std::optional<std::string>&()> preset_path;
  };

  Images(services::Services& services, Neighbours neighbours)
      : services_(services), neighbours_(std::move(neighbours)) {}
  Images(const Images&) = delete;
  Images& operator=(const Images&) = delete;

  // Copies the image's pixels to the system clipboard (unless the switch
  // is off) and keeps them as the last image; whether it copied.
  bool copy_page_image(std::size_t page, std::size_t image);
  // Copies, then deletes the image in one step.
  void cut_page_image(std::size_t page, std::size_t image);
  // Writes the page's picture to the copy folder and puts that file on the
  // system clipboard; the outcome is a notice.
  void copy_page_image_file(std::size_t page, std::size_t image);
  // Whether a paste would find a picture, from the sources a paste takes:
  // the program's own clipboard record, else the system clipboard when
  // pastes use it (read through its tool, so not a per-frame question),
  // else what this window copied.
  bool paste_available() const;
  // Pastes what the clipboards hold onto the page: into `placement` when it
  // is given, else fitted around `point` (user space) when one is, else
  // where the engine places it; the new picture is then selected.
  void paste_image_internal(std::size_t page, std::optional<quarn_engine::edit::Rect>& placement,
                            std::optional<std::array<double, 2>> point);
  void paste_image_with_system(std::size_t page, std::optional<quarn_engine::edit::Rect>& placement,
                               std::optional<std::array<double, 2>> point,
                               std::optional<Clip> system, bool use_system,
                               std::optional<Clip> supplied);

  // Asks for an image file and adds it to the current page, or replaces a
  // page image, or an added picture's image, with it.
  void add_image_dialog();
  void add_image(std::string name, std::shared_ptr<const quarn_cos::Contents> bytes);
  void replace_image_dialog(std::size_t page, std::size_t image);
  // The canvas's Replace image: a .png or .jpg preset answer replaces the
  // image at once as in replace_image_dialog, but any other preset is no
  // answer here, and the file dialog is asked for instead.
  void replace_image_request(std::size_t page, std::size_t image);
  void replace_picture_dialog(std::size_t page, std::size_t item);
  void pick_image(const ImagePick& target, const std::filesystem::path& path);
  // Asks for one image file, the dialog titled `title`, and picks it for
  // `target`.
  void ask_image_file(std::string title, ImagePick target);
  // Where the page image shows (its visible box, else its box); none when
  // there is no such image or the document may not change.
  std::optional<std::array<double, 4>> page_image_box(std::size_t page, std::size_t image) const;

  std::optional<canvas::image_pick::ImageClip> image_clip;  // the last picture copied as a file
  quarn_platform::os_clipboard::Tools image_clipboard = quarn_platform::os_clipboard::Tools::system();
  bool system_clipboard_images = true;                  // off: copies and pastes stay in the program
  std::optional<LastImage> last_image;                  // the image last copied, or pasted new
  std::optional<Clip> own_clip;   // the program's own clipboard record

 private:
  services::Services& services_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::tools::images
