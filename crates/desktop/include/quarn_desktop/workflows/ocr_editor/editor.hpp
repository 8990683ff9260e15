#pragma once
// The OCR editor as a screen of the window: the one editor of the program,
// drawn in place of the document window while it is open, its reading on a
// named thread of its own, and what the screen asked for, carried out after
// drawing. The document changes only through the engine's edits: the text
// layer as one step, a link as another, each on the editor's own document
// whichever tab is in front.

#include <array>
#include <cstddef>
#include <filesystem>
#include <optional>

#include "quarn_desktop/workflows/ocr_editor.hpp"

namespace quarn_desktop::services {
class Services;
}
namespace quarn_desktop::workflows::ocr_ui {
class Recognition;
}

namespace quarn_desktop::workflows::ocr_editor {

class Editor {
 public:
  // The reading uses the recognition's choices and recognizer.
  Editor(services::Services& services, ocr_ui::Recognition& recognition)
      : services_(services), recognition_(recognition) {}

  // Opens the editor on the current page of the active tab.
  void open();
  // The screen for this frame, in place of the document window.
  void draw(weft_ui::tk::Ui& ui);
  // Takes the reading's progress or result, and binds a restored project
  // to its document once that has opened.
  void poll();
  // Reads the editor's page, or `region` of it, on the "quarn-ocr-editor" thread.
  void start_read(std::optional<std::array<double, 4>> region);
  void apply();
  // A link over the line to the first web address in it, in the editor's
  // own document.
  void add_link(std::size_t line);
  void save_project(const std::filesystem::path& path);
  // Restores the project and opens its document; the editor binds to it
  // once it is open.
  void open_project(const std::filesystem::path& path);
  void pick_project(bool save);

  // The editor; its screen stands in for the window while it is open.
  OcrEditor editor;

 private:
  services::Services& services_;
  ocr_ui::Recognition& recognition_;
};

}  // namespace quarn_desktop::workflows::ocr_editor
