#pragma once
// The pinned folders of the home screen as a feature of the window: pinning
// and unpinning, the folder picker whose choice is pinned, and the
// per-frame scan of the folders' newest PDFs. The model and its scan are
// folders_ui's; this part owns the state and carries out the requests.

#include <filesystem>
#include <functional>
#include <string>
#include <string_view>

#include "quarn_desktop/home/folders_ui.hpp"

namespace quarn_desktop::home::pinned {

class Pinned {
 public:
  // What pinning reaches of the application.
  struct Neighbours {
    folders_ui::Toast notify;
    // Asks for one folder under the dialog title; `chosen` runs with it,
    // never after a cancel.
    std::function<void(std::string title, std::function<void(const std::filesystem::path&)> chosen)> ask_folder;
    // Whether background jobs run at once on the UI thread.
    std::function<bool()> synchronous_jobs;
    // What a threaded scan asks to repaint when it is done.
    std::function<open::open_worker::ContextRef()> gui;
  };

  explicit Pinned(Neighbours neighbours) : neighbours_(std::move(neighbours)) {}
  Pinned(const Pinned&) = delete;
  Pinned& operator=(const Pinned&) = delete;

  // True when the folder is pinned afterwards (newly or already).
  bool pin(std::string_view path);
  void unpin(std::string_view path);
  // The folder picker whose chosen folder is pinned.
  void pin_dialog();
  // Per frame while the home screen shows: starts a scan when one is due.
  void refresh(double now);
  void poll();

  folders_ui::PinnedFolders folders;

 private:
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::home::pinned
