#pragma once
// Organise mode: the page grid that shows a document's pages as tiles, its
// toolbar, the tiles' context menu, dragging tiles and the insert gaps. The
// grid never changes the document: every change leaves the frame as the
// view's queued edit or as its page command, which the application carries
// out on its next frame.

#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_desktop/theme/tokens.hpp"
#include "quarn_engine/edit.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct DocView;
struct PageFrameRect;
// As canvas/doc_view.hpp names them, without reading the view's header.
using Rect = weft_ui::tk::Rect;
using Vec2 = weft_ui::tk::Vec2;
}  // namespace quarn_desktop::canvas

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_engine::document {
class Document;
}

namespace quarn_desktop::canvas::organize {

inline constexpr float kMinGridZoom = 0.5f;
inline constexpr float kMaxGridZoom = 3.0f;
inline constexpr float kGridTop = 20.0f;  // empty space above the first row

// A tile's cell at a tile scale: 146 × zoom + 44 by 194 × zoom + 88 points.
Vec2 cell_size(float grid_zoom);

// Where the tiles go for a page count in an area of a width.
struct GridLayout {
  std::size_t columns = 1;
  std::size_t rows = 0;
  float margin = 0.0f;  // left and right of the centred block of tiles
  Vec2 cell;
  float height() const { return static_cast<float>(rows) * cell.y; }
  // The cell of page i with the grid's top-left corner at `origin`.
  Rect cell_of(Vec2 origin, std::size_t page) const;
  // Rows to draw for a visible range (content coordinates): the rows that
  // can be seen and one more above and below, as [first, end).
  std::pair<std::size_t, std::size_t> drawn_rows(float visible_top, float visible_bottom) const;
};
GridLayout grid_layout(std::size_t page_count, float available_width, float grid_zoom);

// A tile drawn this frame: its page and cell on screen.
using TileSlot = PageFrameRect;

// The gap a pointer points at: beside the slot nearest to it, before its
// page when left of the cell's centre, after it otherwise; none without slots.
std::optional<std::size_t> drop_gap(std::span<const TileSlot> slots, Vec2 pointer);

// The circular "+" button of an insert gap; true on the frame it was clicked.
bool gap_button(weft_ui::tk::Ui& ui, std::size_t gap, Vec2 centre, float height, std::string_view hover,
                const theme::Tokens& tokens);

// ---- Tile geometry ----
Rect image_box(Rect cell);
// The page of displayed size w × h fitted into the image box, fitted again
// into a narrower box when it reaches the selection box.
Rect image_rect(Rect cell, float w, float h);
Rect check_rect(Rect cell);

// ---- Edits the grid makes ----

// What dropping the dragged pages on a gap queues and selects; none when
// the drop changes nothing.
struct Drop {
  quarn_engine::edit::Edit edit;
  std::vector<std::size_t> selection;
};
std::optional<Drop> drop_pages(std::span<const std::size_t> dragged, std::size_t gap, bool copy);

// The key that makes a page drop copy: Ctrl, or Alt (Option) on macOS,
// where Ctrl with a click is the secondary click.
bool copy_key(const weft_ui::tk::Modifiers& held, bool macos);
// Whether the program runs on macOS (the toolkit's own platform).
constexpr bool kMacOs =
#ifdef __APPLE__
    true;
#else
    false;
#endif

// The toolbar's move of the target pages one place earlier or later; none
// when the block cannot move that way.
std::optional<quarn_engine::edit::Edit> move_block(std::span<const std::size_t> targets, std::size_t page_count,
                                                   bool later);

// The grid's keys of this frame (Delete or Backspace, the copy, cut and
// paste events, Escape) and Ctrl+A, consumed from the input; `editable` as
// the grid's: a document that cannot be edited takes Ctrl+A alone.
void grid_keys(DocView& view, weft_ui::tk::InputState& input, bool editable);

// The status label: "Page {p} of {n}", "1 page selected" or "{n} pages selected".
std::string status_text(const DocView& view);
// The tile scale as a whole percentage: "100%".
std::string percent_text(float grid_zoom);

// The new tile scale of the frame from a gesture factor and the toolbar's
// request (the request is cleared); none when nothing changes it.
std::optional<float> next_grid_zoom(DocView& view, float gesture_factor, bool gesture_counts);

// ---- The frame ----

struct ToolbarFacts {
  std::size_t page_count = 0;
  bool editable = false;
  bool modified = false;
};
// Draws the toolbar row into `ui`; returns its height.
float organize_toolbar(weft_ui::tk::Ui& ui, DocView& view, const ToolbarFacts& facts);

// What the grid reads of the rest of the program, and the one value it
// sets: the tile scale every tab shares.
struct GridShared {
  float& zoom;                // the preference, read at the start and set at the end
  bool modal = false;         // a dialog, the palette or the close question holds the input
  bool edge_shadows = true;   // tiles draw the page-edge shadow
};

// The canvas's organise frame for the view of `document`: toolbar,
// keyboard, grid, drag and drop, zoom and thumbnails. What its menus and
// keys ask for waits in the view for the frame's edit step.
void organize_frame(DocView& view, const quarn_engine::document::Document& document, GridShared shared,
                    weft_ui::tk::Ui& ui, Rect area);

}  // namespace quarn_desktop::canvas::organize
