#pragma once
// The page thumbnails of the side pane: the list's geometry, the gap a
// pointer points at, what a drop and a deletion queue, the page tools of the
// Pages header. The drawing is in src/panels/pages; everything here is
// arithmetic on the view so it can be checked without drawing.

#include <array>
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_engine/doc_state.hpp"
#include "quarn_engine/edit.hpp"
#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::canvas {
struct DocView;
}  // namespace quarn_desktop::canvas

namespace quarn_desktop::panels::pages {

using Rect = weft_ui::tk::Rect;
using Vec2 = weft_ui::tk::Vec2;

inline constexpr float kCellPad = 8.0f;        // around the page image, each side
inline constexpr float kCellGap = 4.0f;        // below each label
inline constexpr float kMaxThumb = 150.0f;     // thumbnail width at 100 % in a wide pane
inline constexpr float kPrefetch = 200.0f;     // cells this near the visible area ask for thumbnails
inline constexpr float kLabelHeight = 18.0f;   // the label row under a cell
inline constexpr float kMinScale = 0.5f;
inline constexpr float kMaxScale = 1.5f;

// The thumbnail width for an available width W and a size factor:
// min(min(150, max(1, W − 40)) × scale, max(1, W − 16)).
float thumb_width(float available, float scale);

// Where every cell of the list lies, in content coordinates (the list's
// top-left corner at 0, 0): each page's cell, then its label row, then
// the gap to the next page.
struct ListLayout {
  float width = 0.0f;        // the available width
  float thumb = 0.0f;        // thumbnail width
  std::vector<float> tops;   // cell tops, one a page
  std::vector<float> heights;  // cell heights
  float height = 0.0f;       // the whole list

  std::size_t size() const { return tops.size(); }
  Rect cell(std::size_t page) const;
  // The cell and its label row together.
  Rect cell_with_label(std::size_t page) const;
  // Pages whose cells meet [top, bottom], as [first, end).
  std::pair<std::size_t, std::size_t> range(float top, float bottom) const;
  // The gap y points at: the page whose cell centre is nearest (the earlier
  // on a tie), plus one when y is at or below that centre; none without pages.
  std::optional<std::size_t> gap_at(float y) const;
};
ListLayout list_layout(std::span<const quarn_render::inspect::model::PageInfo> pages, float available_width,
                       float scale);

// The thumbnail scale a size control's proposal leaves stored: none when it
// is not a number or changes nothing, else the proposal within 0.5–1.5.
std::optional<float> settle_scale(float stored, float proposed);

// The identity of the list's keyboard target for a document.
weft_ui::tk::Id keyboard_id(quarn_engine::doc_state::DocId doc);

// What dropping the dragged pages on a gap does; none when they would stay
// where they are.
struct PageDrop {
  quarn_engine::edit::Edit edit;       // "Move pages"
  std::vector<std::size_t> selection;  // the moved pages at their new places
  std::size_t current = 0;             // the current page afterwards
};
std::optional<PageDrop> drop_pages(std::span<const std::size_t> dragged, std::size_t gap, std::size_t current);

// Queues the deletion of the target pages (the selection, or the current
// page) as the view's pending edit and moves the current page to the page
// that follows the deleted block; does nothing when that would leave the
// document without pages.
void delete_pages(canvas::DocView& view, std::size_t page_count);

// The Pages header's page tools: command id and tooltip (English).
struct PageTool {
  std::string_view command;
  std::string_view tooltip;
};
extern const std::array<PageTool, 6> kPageTools;

// One entry of a page tools menu: a command id and its label, already
// translated. An entry without a command ends the list.
struct PageToolEntry {
  std::string command;
  std::string label;
};
inline constexpr std::size_t kMaxPageTools = 6;

// The "Page tools" button and, while open, its menu of up to six entries,
// each with its command's icon ("square" for a command without one). With
// `enabled` clear the button is greyed and inert. A chosen entry's command
// id goes into `chosen` and closes the menu.
void page_tools(weft_ui::tk::Ui& ui, bool enabled, std::span<const PageToolEntry> entries,
                std::optional<std::string>& chosen);

}  // namespace quarn_desktop::panels::pages
