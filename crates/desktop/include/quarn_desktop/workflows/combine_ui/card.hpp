#pragma once
// One card of the Combine tab's grid: a staged file, or one page a file
// takes once it is expanded. It shows a thumbnail, the name fitted to the
// card, page facts and at most one status, offers its controls on hover
// and in a context menu, and hands back at most one action a frame. The
// page preview, one page large in a modal window, is drawn here too.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "quarn_desktop/workflows/combine_ui/files.hpp"
#include "quarn_desktop/workflows/combine_ui/thumbs.hpp"
#include "quarn_desktop/workflows/combine_ui/workflow.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::workflows::combine_grid {

// What a dragged grid card carries: its file, its slot for a page card, and
// the staging revision the drag began on.
struct GridDrag {
  std::uint64_t entry_id = 0;
  std::optional<std::size_t> slot;
  std::uint64_t revision = 0;
};

struct Card {
  std::optional<std::size_t> slot;  // page cards: the position in the pages the file takes
  std::size_t page = 0;             // page cards: the page index
  files::RangeCheck taken;          // the file's page-range check
  std::size_t position = 0;         // the file's position in the staged list
  tk::Rect rect;
  std::uint64_t drag_context = 0;   // the staging revision
  tk::Vec2 thumb_box;
  float pixels_per_point = 1;
  bool selected = false;
  bool duplicate = false;
  bool visible = true;  // the cell can be seen

  std::optional<combine_ui::RowAction> show(tk::Ui& ui, tk::Id grid_id, combine_ui::CombineFile& file,
                                            Thumbs& thumbs) const;
  // The card's widget id under the grid's: stable while the card moves.
  tk::Id widget_id(tk::Id grid_id, std::uint64_t entry_id) const;
};

// The name, or a shortened form that passes `fits`: a prefix of the stem,
// "…" and an extension of fewer than 7 bytes kept.
std::string fit_name(std::string_view name, const std::function<bool(std::string_view)>& fits);

// The thumbnail's rectangle in points for a page of w × h in a box: the
// page fitted into the box; none when the size is not usable.
std::optional<tk::Vec2> fitted(tk::Vec2 box, float w, float h);

// Keeps the tab's preview in step with the staged files and draws it.
void preview(tk::Context& ctx, combine_ui::Workflow& workflow, Thumbs& thumbs);

// For the control channel: positions of the selected and expanded files,
// the thumbnail state of every file's first page, and the preview shown
// (file name, 0-based page, picture state).
std::vector<std::size_t> selected_positions(const combine_ui::Workflow& workflow);
std::vector<std::size_t> expanded_positions(const combine_ui::Workflow& workflow);
std::vector<ThumbState> thumbnail_states(combine_ui::Workflow& workflow, const Thumbs& thumbs);
struct PreviewReport {
  std::string name;
  std::size_t page = 0;
  ThumbState state;
};
std::optional<PreviewReport> preview_report(const combine_ui::Workflow& workflow, const Thumbs& thumbs);
// The grid card that has the keyboard: its file's position and name and
// its page position (0 for a file card); none when no card has it.
struct FocusReport {
  std::size_t position = 0;
  std::string name;
  std::size_t page_position = 0;
};
std::optional<FocusReport> focus_report(const combine_ui::Workflow& workflow);

}  // namespace quarn_desktop::workflows::combine_grid
