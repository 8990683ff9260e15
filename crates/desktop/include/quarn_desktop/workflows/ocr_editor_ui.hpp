#pragma once
// The OCR editor screen: the header with its commands, the pages list, the
// page image with its areas (drawn, selected, moved and resized with the
// pointer), the text list with one field a line, the check window and the
// status bar. The screen changes the editor's own record directly (areas,
// selection, lines, page); what needs the rest of the application
// (reading, applying, links, project files) is gathered in `EditorActions`
// and carried out after the frame (workflows/ocr_editor_app.cpp).

#include <cstdint>
#include <optional>
#include <vector>

#include "quarn_desktop/workflows/ocr_editor.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::ocr_editor {

struct EditorActions {
  bool open_file = false;
  bool recognize = false;
  std::optional<Rect> read_region;  // of the editor's page, set already
  bool cancel = false;
  bool apply = false;
  bool save_project = false;
  bool open_project = false;
  std::optional<std::size_t> add_link;    // a line
  std::optional<bool> ignore_text_layer;  // changed to
};

struct EditorView {
  // The geometry of the editor's document's pages; null when it is not open.
  const std::vector<quarn_render::inspect::model::PageInfo>* pages = nullptr;
};

EditorActions show(weft_ui::tk::Ui& ui, OcrEditor& editor, const EditorView& view);
// Ctrl+Z, and Ctrl+Y or Ctrl+Shift+Z, step the area list, one step a frame,
// unless a text field holds the keyboard; taken before the program's own
// shortcuts, whose undo is the document's.
void area_keys(weft_ui::tk::Context& ctx, OcrEditor& editor);

// The image pane's fit of a page of displayed size (w, h) into a pane:
// screen points per page point and the image's rectangle, centred.
struct Fit {
  float zoom = 1;
  weft_ui::tk::Rect image;
};
Fit fit(weft_ui::tk::Rect pane, float w, float h);

// The height of a picture area's thumbnail `width` wide.
float thumbnail_height(const Rect& rect, float width);

// "Page 3 · 120", "Page 3 · skipped", "Page 3 · not recognized".
std::string page_row(const OcrEditor& editor, std::uint64_t page);

}  // namespace quarn_desktop::workflows::ocr_editor
