#pragma once
// The grid view of the Combine tab: one card per staged file, or one per
// taken page of a file the user expanded, in a wrapping grid of equal cells
// inside a vertical scroll area. The layout is a pure function of the card
// count, the width and the page size, so it is tested without a window.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <unordered_map>
#include <utility>
#include <vector>

#include "quarn_desktop/workflows/combine_ui/files.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::combine_grid {

namespace tk = weft_ui::tk;
namespace files = combine_ui::files;
class Thumbs;

inline constexpr float kMinZoom = 0.6f;
inline constexpr float kMaxZoom = 5.0f;
inline constexpr float kGridTop = 12.0f;      // empty space above the first row
inline constexpr float kWidthReserve = 16.0f;  // kept free across the width when counting columns
inline constexpr std::size_t kMaxExpandedPages = 2000;

// The page size the grid lays out with: clamped into 0.6 to 5, 1 when it is
// not a number.
float page_size(float zoom);
// The next of the steps 0.6, 0.8, 1, 1.25, 1.5, 1.75, 2, 2.5, 3, 4, 5 in a
// direction; a value within 0.001 of a step moves past it.
float zoom_step(float zoom, bool larger);

// The cell of one card and the largest thumbnail in it, in points.
struct CellGeometry {
  tk::Vec2 thumb_box;
  tk::Vec2 cell;
};
CellGeometry cell_geometry(float zoom);

// Where the cards go.
struct Layout {
  std::size_t cards = 0;
  std::size_t columns = 1;
  std::size_t rows = 0;
  float margin = 0;  // left of the centred block of cells
  CellGeometry geometry;
  float height() const { return kGridTop + static_cast<float>(rows) * geometry.cell.y; }
  // The cell of card k with the content's top-left corner at `origin`.
  tk::Rect cell_of(tk::Vec2 origin, std::size_t k) const;
  // The rows to draw for a visible range of content coordinates: those
  // that can be seen and one more above and below, as [first, end).
  std::pair<std::size_t, std::size_t> drawn_rows(float visible_top, float visible_bottom) const;
  // The card whose cell holds the point (content coordinates), if any.
  std::optional<std::size_t> card_at(tk::Vec2 point) const;
};
Layout layout(std::size_t cards, float width, float zoom);

// The pages a file shows when expanded: none for a locked or unreadable
// file, a range text that takes nothing, or more than 2000 pages. Builds
// the list into `cache` when the file's range or page count changed.
std::optional<PageList> pages_shown(std::unordered_map<std::uint64_t, PageList>& cache,
                                    const combine_ui::CombineFile& file);

// One cell of the grid, rebuilt every frame.
struct Item {
  bool page_card = false;
  std::size_t slot = 0;   // page cards: the position in the file's page list
  std::size_t page = 0;   // page cards: the page index
  std::size_t shown = 0;  // page cards: how many pages the file shows
  std::size_t file = 0;   // the file's position in the staged list
  std::size_t output = 0;  // pages of the combined document before this card's
};
struct Items {
  std::vector<Item> cards;
  std::vector<std::size_t> first_card;  // per file
  std::size_t total = 0;                // output pages over all cards
};
Items items_of(std::vector<combine_ui::CombineFile>& files, const std::set<std::uint64_t>& expanded,
               std::unordered_map<std::uint64_t, PageList>& cache);

// The file position a dragged file card lands at for a gap before card
// `gap` (the card count for after the last).
std::size_t file_target(const Items& items, std::size_t gap, std::size_t file_count);

// Where the drop marker of a dragged file card stands: its x and the cell
// of the card whose edge it marks (the line runs down that cell's row).
struct FileMarker {
  float x = 0;
  tk::Rect cell;
  friend bool operator==(const FileMarker&, const FileMarker&) = default;
};
// The marker for a drop before card `first`, the target file's first card
// (the card count for the end of the list): 2 points inside the left edge
// of that card or 2 inside the right edge of the card before it, whichever
// is nearer to the pointer measured to the middle of the card's row; the
// right edge on equal distance. The cells come from the layout, so a card
// scrolled out of the drawn rows still has its place. Nothing for no cards.
std::optional<FileMarker> file_marker(const Layout& layout, tk::Vec2 origin, std::size_t first, tk::Vec2 pointer);

// One card drawn this frame: its index and its cell on screen.
struct DrawnCard {
  std::size_t card = 0;
  tk::Rect rect;
};
// Which card a card is: its file's entry and its page position (0 for a
// file card).
using CardKey = std::pair<std::uint64_t, std::size_t>;

// What the grid hands back to the work area for a frame.
struct GridOut {
  std::optional<combine_ui::RowAction> action;  // a card's, or the drop that ended a drag
  std::vector<DrawnCard> drawn;
  std::vector<CardKey> keys;  // of every card, in grid order
  tk::Rect visible;           // the grid area on screen
  float gesture = 1;          // this frame's pinch or Ctrl+wheel factor
  bool dragging = false;      // a card is being dragged
  // The drawn card that has the keyboard and its widget id (0 for none).
  std::optional<CardKey> focused;
  std::uint64_t focused_id = 0;
};

// Draws the grid at page size `zoom` into the work area. It opens at the
// scroll offset a zoom step of the last frame left, once.
GridOut grid(tk::Ui& ui, combine_ui::Workflow& workflow, Thumbs& thumbs, const std::vector<files::RangeCheck>& checks,
             const std::vector<bool>& duplicates, float zoom);

// The page size the zoom keys ask for: Ctrl+0 the default size, else one
// step in the one direction pressed; both directions or none leave
// `request` as it was.
std::optional<float> zoom_keys(float zoom, bool larger, bool smaller, bool reset, std::optional<float> request);

// A page-size change of one grid frame, applied once the grid is drawn.
struct ZoomStep {
  float zoom = 1;                   // the page size now
  float gesture = 1;                // the frame's gesture factor
  bool pointer_inside = false;      // the pointer is over the work area
  std::optional<tk::Vec2> pointer;
  std::optional<float> request;     // asked for by the keys or the page-size controls
  bool dragging = false;            // a card is being dragged: no change
  double now = 0;                   // input time, seconds
  tk::Rect visible;                 // the visible grid area on screen
  std::span<const DrawnCard> drawn;
  std::span<const CardKey> keys;
};
struct ZoomResult {
  bool changed = false;
  float zoom = 1;
  std::optional<float> scroll;  // the grid's vertical offset for the next frame
};
// The new page size and, to keep the anchor card at its height on screen,
// the next frame's scroll offset. Steps less than half a second apart keep
// the anchor; after a pause the card under the pointer, or the first one
// visible, becomes it.
ZoomResult apply_zoom(const ZoomStep& step, std::optional<combine_ui::ZoomAnchor>& anchor);
// The id under which a zoom step leaves the grid's next scroll offset.
tk::Id zoom_scroll_id();

// The pages that can be shown of each source this frame: the first page
// every entry takes and every page of an expanded one.
struct ShownSource {
  std::vector<std::size_t> pages;  // sorted, once each
  const void* document = nullptr;
  std::uint64_t revision = 0;
};
std::unordered_map<std::uint64_t, ShownSource> shown_sources(combine_ui::Workflow& workflow);

}  // namespace quarn_desktop::workflows::combine_grid
