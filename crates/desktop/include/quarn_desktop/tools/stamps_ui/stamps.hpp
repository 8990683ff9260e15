#pragma once
// Custom stamps as a feature of the window: choosing and reading the file,
// the draft, the "Create Custom Stamp" dialog and its "OK", which adds the
// stamp to the preferences' list and makes it the canvas tool.

#include <array>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "quarn_desktop/dialogs/registry.hpp"
#include "quarn_desktop/tools/stamps_ui.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::tools::stamps_ui {

class Stamps {
 public:
  static constexpr std::array kDialogs{state::DialogKind::CreateStamp};

  // `preset_path` stands in for the file chooser's answer while it holds a
  // path; without it (or while it holds none) the chooser opens.
  explicit Stamps(services::Services& services,
                  std::function<const std::optional<std::string>&()> preset_path = {})
      : services_(services), preset_path_(std::move(preset_path)) {}
  Stamps(const Stamps&) = delete;
  Stamps& operator=(const Stamps&) = delete;

  void register_dialogs(dialogs::Registry& registry);

  // The file chooser for a new stamp; its answer goes to pick_file.
  void choose_file();
  // Reads the chosen file (regular files only, at most 4 MiB) and starts a
  // stamp from it.
  void pick_file(const std::filesystem::path& path);
  // Checks the size, makes the draft and opens "Create Custom Stamp".
  void start(std::string file, std::vector<std::uint8_t> bytes);

  // The dialog's draft.
  StampDraft draft;

 private:
  // "OK" of the dialog: the draft joins the list and becomes the tool.
  void create_from_draft();

  services::Services& services_;
  std::function<const std::optional<std::string>&()> preset_path_;
  bool create_asked_ = false;  // "OK" was pressed in the frame being drawn
};

}  // namespace quarn_desktop::tools::stamps_ui
