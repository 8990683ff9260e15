#pragma once
// The Preferences window: a header with the title and the settings search,
// eight cards in one scrolling column, and an OK button. Every control
// writes its preference into the application in the frame it changes, so
// there is nothing to apply or cancel; OK only closes the window.
//
// The search text, the match count the header shows and the last query the
// column scrolled to live in the toolkit's memory for the whole run, so a
// reopened window shows the same search. The body counts the matches after
// the header has drawn, and publishes a changed count with a repaint: the
// header shows it one frame later.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/dialogs/dialogs.hpp"
#include "quarn_desktop/platform/window_controls/window_controls.hpp"
#include "quarn_desktop/prefs_window/search.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::open {
struct AppState;
}
namespace quarn_desktop::canvas {
struct ViewState;
}
namespace quarn_desktop::prefs::side_panels {
struct SidePanels;
}
namespace quarn_desktop::prefs {
struct Preferences;
}

namespace quarn_desktop::prefs_window {

namespace tk = weft_ui::tk;

// The window's colours by role, from the theme in force.
struct Colours {
  tk::Color32 text, muted, border, field, surface, accent, strong, hover, pressed;
  bool dark = false;
  static Colours of(const tk::Context& ctx);
};

inline constexpr float kWidth = 610.0f;
// The scroll area's solid bar, in points.
inline constexpr float kBarWidth = 14.0f;

// What the window reads and writes of the application. Every control
// writes through it in the frame it changes; a command a control asks for
// runs once the frame has drawn, as every widget's does.
struct Reach {
  prefs::Preferences& prefs;
  open::AppState& docs;       // the session's settings, the tabs
  canvas::ViewState& views;   // redrawn when the reading colours change
  // The date pattern being typed while it differs from the stored one or is
  // not valid yet; never saved.
  std::optional<std::string>& pending_date_pattern;
  prefs::side_panels::SidePanels& side_panels;
  const float& auto_scale;  // the automatic interface size factor
  // The desktop's title-bar settings, when the shell holds them; only then
  // is the system title bar offered.
  const std::optional<platform::window_controls::TitleBarSettings>& title_bar_settings;
  std::function<void(std::string_view id)> ask;
};

// The whole window's content inside the dialog frame; OK sets `close`.
void dialog_preferences(tk::Ui& ui, const Reach& app, dialogs::Pending& pending);
// The window's dialog, drawn at its width through the registry.
inline constexpr std::array kDialogs{state::DialogKind::Preferences};
void register_dialogs(Reach app, dialogs::Registry& registry);

void preferences_header(tk::Ui& ui, const Colours& colours);
void preferences_body(tk::Ui& ui, const Reach& app, const Colours& colours);
// True when OK was pressed.
bool preferences_buttons(tk::Ui& ui);

// The frame around one card: its icon and searchable title, then `content`.
void preference_card(tk::Ui& ui, search::PrefSearchContext& search, const Colours& colours, std::string_view title,
                     std::string_view icon, const std::function<void(tk::Ui&)>& content);

// The body's scroll height for a window content area `height` points high.
float scroll_height(float height);

// The search state as the window keeps it.
std::string search_text(const tk::Context& ctx);
void set_search_text(tk::Context& ctx, std::string text);
std::size_t published_count(const tk::Context& ctx);
tk::Id search_field_id();
tk::Id scroll_id();

// One option of a segmented choice: the visible label, its value and the
// name assistive tools read.
template <typename T>
struct Pill {
  std::string label;
  T value;
  std::string access_name;
};

// A row of pills, the one equal to `current` selected. Activating another
// (click, or Enter or Space with focus) writes its value and reports a
// change. Labels matching the query are highlighted; the caller counts
// them. `first_match` receives the response of the first pill whose label
// matches, if any.
struct PillResult {
  bool changed = false;
  std::optional<tk::Response> first_match;
};
PillResult pill_row(tk::Ui& ui, const Colours& colours, std::size_t& current, const std::vector<std::string>& labels,
                    const std::vector<std::string>& access_names, std::string_view query);

// One pill-shaped switch beside a pill row: filled as a chosen pill while
// on. A click, or Enter or Space with focus, flips `on`; `changed` says it
// flipped. `first_match` as for a row, when the label matches the query.
PillResult pill_toggle(tk::Ui& ui, const Colours& colours, bool& on, const std::string& label,
                       std::string_view query);

template <typename T>
PillResult segmented_pill_choice(tk::Ui& ui, const Colours& colours, T& current, const std::vector<Pill<T>>& options,
                                 std::string_view query) {
  std::size_t at = options.size();
  std::vector<std::string> labels, names;
  for (std::size_t i = 0; i < options.size(); ++i) {
    if (options[i].value == current && at == options.size()) at = i;
    labels.push_back(options[i].label);
    names.push_back(options[i].access_name);
  }
  PillResult r = pill_row(ui, colours, at, labels, names, query);
  if (r.changed && at < options.size()) current = options[at].value;
  return r;
}

}  // namespace quarn_desktop::prefs_window
