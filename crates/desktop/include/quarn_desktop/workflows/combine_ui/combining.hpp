#pragma once
// The Combine tab as a part of the window: its staged list, history and
// screen state, the thumbnails and preview picture it shows, and the host
// its workflow reaches the application through, built over the services
// and the few neighbours the tab strip and the file workflows give it.

#include <cstddef>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "quarn_desktop/workflows/combine_ui/card.hpp"
#include "quarn_desktop/workflows/combine_ui/thumbs.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"

namespace quarn_desktop::services {
class Services;
}

namespace quarn_desktop::workflows::combine_ui {

class Combining {
 public:
  // What the tab needs beyond the services: the document tabs' labels, and
  // the file workflows' road for staged files. Whether the tab is in the
  // strip and in front is its own state (`workflow.tab`), which the strip
  // reads and sets.
  struct Neighbours {
    // What each document tab is called, in tab order.
    std::function<std::vector<std::optional<std::string>>()> tab_labels;
    // Reads the paths as picked files and stages them; asks for files to
    // stage.
    std::function<void(std::vector<std::filesystem::path>)> use_paths;
    std::function<void()> pick_files;
  };

  Combining(services::Services& services, Neighbours neighbours);
  ~Combining();
  Combining(const Combining&) = delete;
  Combining& operator=(const Combining&) = delete;

  // Its staged list, history and screen state; emptied when the tab closes.
  Workflow workflow;
  // Its thumbnails and preview picture; emptied when it closes.
  combine_grid::Thumbs thumbs;
  // What the workflow reaches the application through; a test may put
  // another in its place.
  std::unique_ptr<CombineHost> host;
  CombineHost& services();

  // Converts, reads and stages the files as one step, then shows the tab.
  void stage(std::vector<Incoming> incoming);
  // A folder's documents, with its subfolders.
  void add_folder(const std::filesystem::path& folder);
  // Opens the Combine tab in front.
  void open_tab();
  // Whether the Combine tab is the one shown.
  bool in_front() const;
  // The tab's undo or redo step; the field being typed in loses the
  // keyboard first, so it never writes an old text over the restored one.
  bool history_step(bool undo);
  void draw(weft_ui::tk::Ui& ui, bool palette_open);
  // Once at the end of every frame: drops pictures no longer shown,
  // collects finished renders and starts new ones.
  void thumbs_frame(weft_ui::tk::Context& ctx);
  // Empties the tab's state and takes it out of the strip; a document tab
  // comes to the front when the Combine tab was there.
  void close_tab();
  // For the control channel: selected and expanded positions, the picture
  // state of each file's first page, and the preview shown.
  std::vector<std::size_t> selection() const;
  std::vector<std::size_t> expanded() const;
  std::vector<combine_grid::ThumbState> thumbnails();
  std::optional<combine_grid::PreviewReport> preview() const;
  // The folder dialog of the tab; `chosen` gets the folder.
  void pick_folder(std::string title, std::function<void(std::filesystem::path)> chosen);

 private:
  class Host;
  void show(bool shown);

  services::Services& services_;
  Neighbours neighbours_;
};

}  // namespace quarn_desktop::workflows::combine_ui
