#pragma once
// The band across the top of the window: the title area (unless the window
// system's own title bar is in use), Home, the document tabs in a sideways
// scroll area with arrows when they overflow, Open, and the Help, theme and
// Preferences buttons at the right end. Rebuilt every frame from what it is
// shown; only the scroll state, a pending offset and the last selection
// survive a frame, in the toolkit's memory. What its buttons ask for is
// returned and carried out once the frame has drawn.

#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_desktop/chrome/tab_list.hpp"
#include "quarn_desktop/prefs/values.hpp"
#include "quarn_desktop/state/dialog_kind.hpp"
#include "quarn_desktop/theme/tokens.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
}

namespace quarn_desktop::chrome {

namespace tk = weft_ui::tk;

// The band's height, and the smallest cap a tab's width ever gets (also an
// arrow's scroll step, with the spacing).
inline constexpr float kStripHeight = 38.0f;
inline constexpr float kMinTabCap = 180.0f;
inline constexpr float kStripSpacing = 4.0f;

// Whether tabs of these natural widths, each counted at most kMinTabCap
// wide, need more than `available` points.
bool tabs_overflow(std::span<const float> widths, float available, float spacing);

// The fair-share cap on every tab's width: none when all fit at their
// natural widths, else the share at which the wider tabs must be cut, never
// below kMinTabCap (tabs that still do not fit scroll).
std::optional<float> width_cap(std::span<const float> widths, float available, float spacing);

// What the strip shows.
struct TabStripView {
  TabListState tabs;              // the views, documents and tab state
  bool system_title_bar = false;  // the window system draws the title bar
  bool full_screen = false;
  bool maximised = false;  // as the window shell reports it
  prefs::ThemePreference theme = prefs::ThemePreference::System;
};
// The application's side of it, as it stands now.
TabStripView strip_view(const QuarnApp& app);

// What the strip's buttons asked for, in the order asked within each kind.
struct TabStripAsks {
  std::vector<TabIntent> tabs;        // the tabs and Home
  std::vector<std::string> commands;  // Open, Preferences, the theme
  std::optional<state::DialogKind> dialog;
};

// Draws the strip inside the panel the frame opened for it.
TabStripAsks tab_strip(tk::Ui& ui, const TabStripView& view, float icon_size, const theme::Tokens& tokens,
                       float tab_height);

}  // namespace quarn_desktop::chrome
