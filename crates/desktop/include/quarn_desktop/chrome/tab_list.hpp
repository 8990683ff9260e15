#pragma once
// The tabs inside the tab strip's scroll area: one per document view in
// view order, then the combine tab while the combine screen is open.
// Selecting, closing (close button, middle click, context menu), dragging
// to a new place with a drop indicator, reopening the last closed file and
// revealing a file are all decided while the list is drawn; the list only
// reads the views and the tab state and returns what was asked, which the
// frame carries out once everything is drawn.

#include <expected>
#include "quarn_platform/channel.hpp"
#include <cstddef>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_desktop/open/open.hpp"
#include "quarn_desktop/platform/window_controls/window_controls.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::workflows::combine_ui {
struct CombineTab;
}

namespace quarn_desktop::chrome {

namespace tk = weft_ui::tk;

// The most recently closed files that Reopen Closed Tab offers.
inline constexpr std::size_t kClosedLimit = 10;

// The application's tab state beyond the views themselves.
struct TabsState {
  std::vector<std::string> closed_paths;  // most recent last, at most kClosedLimit
  // The window buttons to draw when the program draws its own title bar;
  // none while the window system's title bar is in use.
  std::optional<platform::window_controls::Layout> window_buttons;
  // Answers of file-manager reveals still running; a failure is toasted.
  std::vector<quarn_platform::channel::Receiver<std::expected<void, std::string>>> reveals;
};

// A document tab as drawn this frame.
struct PlacedTab {
  std::size_t view = 0;
  tk::Rect rect;
};

// Where a dragged tab would land for the pointer at `x`: `target` counts the
// other drawn tabs whose centre lies left of x, `own` is the dragged tab's
// place among the drawn tabs, and `move_to` is the view index to hand to
// move_tab (positions counted after the removal). Views without a tab are
// skipped in `target`, so `move_to` is taken from the view of the
// target-th other tab, not from the count itself. None when the dragged view
// was not drawn or no other tab was.
struct Drop {
  std::size_t target = 0;
  std::size_t own = 0;
  std::size_t move_to = 0;
};
std::optional<Drop> drop_at(std::span<const PlacedTab> tabs, std::size_t dragged_view, float x);

struct TabListInput {
  std::optional<float> width_cap;
  float tab_height = 30.0f;
  bool reveal_selected = false;  // bring the selected tab into view
};

// What a tab (or the strip's Home button) asked for. Views are named by
// index for the moves and selections made in the frame they were drawn in,
// and by document where a context menu's choice names one.
namespace intent {
struct Select {
  std::size_t view = 0;
};
struct Home {};
struct SelectCombine {};
struct CloseCombine {};
struct Move {
  std::size_t from = 0;
  std::size_t to = 0;  // counted after the view was taken out, as move_tab counts
};
struct Close {
  DocId doc;
};
struct Reopen {};
struct Reveal {
  DocId doc;
};
}  // namespace intent
using TabIntent = std::variant<intent::Select, intent::Home, intent::SelectCombine, intent::CloseCombine,
                               intent::Move, intent::Close, intent::Reopen, intent::Reveal>;

// What the tab list reads: the views in tab order, the documents and the
// active tab, the tab state beyond the views, and the Combine tab, which
// says itself whether it is in the strip and in front.
struct TabListState {
  std::span<const canvas::DocView> views;
  const open::AppState& docs;
  const TabsState& tabs;
  const workflows::combine_ui::CombineTab& combine;
};

struct TabListOutput {
  std::optional<float> drag_pointer;  // while a tab is dragged
  std::optional<tk::Rect> selected;   // the selected tab, when reveal_selected asked for it
  std::vector<TabIntent> intents;     // in the order they were asked
};

// Draws the tabs left to right in `row`; what they asked is returned.
TabListOutput tab_list(tk::Ui& row, const TabListState& state, const theme::Tokens& tokens,
                       const TabListInput& in);

// Carries out one intent once the frame has drawn: a close asks first when
// the document holds unsaved work, a selection or move of a view that went
// away in the meantime does nothing.
void carry_out(QuarnApp& app, const TabIntent& intent);

// Shows the failures of the file-manager reveals that have answered.
void poll_reveals(QuarnApp& app);

// Reopen Closed Tab: the newest closed path is selected when a tab shows
// it, else requested for opening; it leaves the list once the request was
// accepted or queued, so the next use reaches the one closed before it.
void reopen_closed_tab(QuarnApp& app);

}  // namespace quarn_desktop::chrome
