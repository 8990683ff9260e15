#pragma once
// Stand-ins for what the snapshot, image-request and button code calls of
// modules built alongside it: the view's zoom, navigation and request slots,
// the request types of the frame, and application services.

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "quarn_desktop/canvas/snapshot.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop {
class QuarlApp;
}

namespace quarn_desktop::canvas {

struct DocView;

// ---- Request types of the frame ----

// One image request of the image context menu: page and index in the
// page's image list.
struct ImageAction {
  enum class Kind : std::uint8_t {
    Replace,
    Save,
    Copy,
    CopyAsFile,
    Cut,
    MarkForRedaction,
    Link,
    RecognizeText,
    Paste,
    DrawOn,
    CommentOn,
  };
  Kind kind = Kind::Replace;
  std::size_t page = 0;
  std::size_t index = 0;
  // Paste: the target page and an optional position in page space.
  std::size_t target_page = 0;
  std::optional<std::array<double, 2>> position;
};

// One page-menu request: kind, page and point in page space.
struct PageMenuAction {
  enum class Kind : std::uint8_t {
    RotateCounterClockwise,
    RotateClockwise,
    Print,
    SelectTool,
    HandTool,
    MarqueeZoomTool,
    Copy,
    PasteImageHere,
    PasteCommentsHere,
    AddStickyNote,
    AddBookmark,
    SnapshotTool,
    EditDocument,
    AddTextTool,
    AddImage,
    DeletePage,
    Export,
    Find,
    Properties,
    FlattenComments,
  };
  Kind kind = Kind::Print;
  std::size_t page = 0;
  std::array<double, 2> point{};
};

// ---- The view ----

float view_zoom(const DocView& view);
void zoom_at(DocView& view, float zoom, weft_ui::tk::Vec2 at);
void zoom_to_rect(DocView& view, weft_ui::tk::Rect rect);
void step_page(DocView& view, bool forward);
void go_to_page(DocView& view, std::size_t page);
void invalidate_content(DocView& view);
std::uint32_t view_rotation(const DocView& view);
// Sets the rotation, asks to scroll to the top of the current page and
// resets the wheel smoothing.
void set_view_rotation(DocView& view, std::uint32_t degrees);
// The pending edit slot: a later edit replaces one still waiting.
void set_pending_edit(DocView& view, quarn_engine::edit::Edit edit);
snapshot::SnapshotState& snapshot_state(DocView& view);
void close_form_focus(DocView& view);
bool has_selected_text(const DocView& view);
// The page and page-space point of the last right click.
std::optional<std::pair<std::size_t, std::array<double, 2>>> context_point(const DocView& view);
void clear_selected_comment(DocView& view);

}  // namespace quarn_desktop::canvas

namespace quarn_desktop::needs {

// Application services.
std::optional<float> pixels_per_point(const QuarlApp& app);
bool system_clipboard_on(const QuarlApp& app);
void set_snapshot_image(QuarlApp& app, canvas::snapshot::SnapshotImage image);
void open_print(QuarlApp& app);
void write_files(QuarlApp& app, std::string proposed_name,
                 std::shared_ptr<const std::vector<std::uint8_t>> bytes, std::string title);
void request_document_url(QuarlApp& app, const std::string& url);
void choose_field_image(QuarlApp& app, const std::string& field);
void run_button_script(QuarlApp& app, quarn_engine::doc_state::DocId doc, const std::string& field,
                       const std::string& script);

}  // namespace quarn_desktop::needs
