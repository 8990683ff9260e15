#pragma once
// The hotbar: the small tool bar over the document canvas. One record for
// the whole program says which tools the user put on it, where it sits
// (floating at a fraction of the free room, or stuck to an edge), how large
// its buttons are and which way it runs. Its persisted part is the
// preferences member "hotbar"; the search text and the popup's open state
// live beside it for the run only.
//
// Each frame the bar takes the record out of the application, works on a
// normalised copy and puts it back before a clicked tool's command runs, so
// a command that changes the hotbar is never overwritten by the frame.

#include <array>
#include <cstddef>
#include <cstdint>
#include <expected>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/prefs/nested.hpp"
#include "quarn_desktop/state/comment_tool.hpp"
#include "weft_ui/tk/area.hpp"
#include "weft_ui/tk/context.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop {
class QuarnApp;
namespace prefs {
struct Preferences;
}
namespace tools::tool_rows {
struct ToolMemory;
}
namespace state {
struct ToolState;
}
}

namespace quarn_desktop::hotbar {

namespace tk = weft_ui::tk;

inline constexpr float kDefaultButtonSize = 32;
inline constexpr float kMinButtonSize = 24;
inline constexpr float kMaxButtonSize = 64;

// What the bar keeps for the run only, never persisted.
struct RunState {
  std::string search;          // typed into "Search all tools…"
  bool settings_open = false;  // the settings popup is shown
  bool operator==(const RunState&) const = default;
};

struct Hotbar : prefs::Hotbar, RunState {
  static Hotbar defaults() { return {}; }

  // Sticks the bar to "left", "right", "top" or "bottom" (which fixes its
  // position and direction) or lets it "float" where it was drawn last.
  // Compared exactly; any other text changes nothing.
  std::expected<void, std::string> place(std::string_view side);
  // Repairs every field in place: size, dock name, known and unique tools,
  // position; never fails.
  void normalize();

  const prefs::Hotbar& stored() const { return *this; }
  prefs::Hotbar& stored() { return *this; }
  const RunState& run() const { return *this; }
  RunState& run() { return *this; }
};

// The persisted part placed and repaired the same way: the preference
// loader's and the option setter's hooks.
std::expected<void, std::string> place(prefs::Hotbar& record, std::string_view side);
void normalize(prefs::Hotbar& record);

// Takes the record out of `stored` and `run` (leaving the defaults there),
// normalises it and hands it to `body`; the record goes back however the
// body ends, an exception included, so a failed frame never leaves the
// default record to be saved.
void with_record(prefs::Hotbar& stored, RunState& run, const std::function<void(Hotbar&)>& body);

// ---- Placement (pure) ----

// Which way the core buttons' menus open, away from the bar's edge.
enum class Flyout { Right, Below, Left, Above };
Flyout flyout_side(const Hotbar& bar);
// The menu's placement against its button for that side.
tk::Placement flyout_placement(Flyout side);

// The bar's top-left corner for a bar of `size` inside `area`.
// `page_left` is the left edge of the leftmost page drawn this frame.
tk::Vec2 bar_corner(const Hotbar& bar, tk::Rect area, tk::Vec2 size, std::optional<float> page_left);
// The bounds a bar may occupy: the area for a full-side strip, else the
// area 10 points in on every side.
tk::Rect bar_bounds(const Hotbar& bar, tk::Rect area);
bool is_strip(const Hotbar& bar);

// The settings popup's top-left corner and content width, next to the bar
// `bar_rect` within the window's content rectangle.
struct PopupPlace {
  tk::Vec2 corner;
  float content_width = 0;
};
PopupPlace popup_place(const Hotbar& bar, tk::Rect bar_rect, tk::Rect window_content);

// One drag step of the handle on a floating bar: `corner` is where the bar
// stands now, `delta` the pointer's movement this frame.
void drag_step(Hotbar& bar, tk::Rect bounds, tk::Vec2 bar_size, tk::Vec2 corner, tk::Vec2 delta);

// ---- Drawing ----

using tools::tool_rows::ToolMemory;

// A text box's border as the controls show and store it.
struct Border {
  float width = 0;
  std::optional<prefs::Color> colour;
  prefs::BorderShape shape = prefs::BorderShape::Rectangle;
  bool operator==(const Border&) const = default;
};
// One property change of a selected annotation.
struct PropertyChange {
  enum class Kind : std::uint8_t { BorderWidth, BorderColour, BorderShape, FontSize, Colour };
  Kind kind = Kind::BorderWidth;
  float number = 0;
  std::optional<prefs::Color> colour;
  prefs::BorderShape shape = prefs::BorderShape::Rectangle;
  bool operator==(const PropertyChange&) const = default;
};

// The comment selected in the document in front, as the active tool's
// controls read it before the bar draws.
struct SelectedMark {
  std::size_t page = 0;
  std::size_t index = 0;
  bool fill_text = false;  // a Fill & Sign text that is not locked
  // The comment tool that made it, when it is not locked (arrows count as
  // lines).
  std::optional<state::comments::CommentTool> tool;
  bool read = false;  // its properties could be read; the values below are from them
  std::optional<double> font_size;
  Border border;
  std::optional<prefs::Color> colour;
};

// What the bar reads and changes for a frame: the page tool, the tool each
// group button shows, the preferences its controls set (the bar's record,
// colours, sizes, borders, comment styles) and its run-only state. The
// commands its buttons run are asked, in the order clicked, and carried out
// once the frame has drawn.
struct Frame {
  state::ToolState& tools;
  ToolMemory& tool_memory;
  prefs::Preferences& prefs;
  RunState& run;
  std::function<bool(std::string_view command)> enabled;  // the command can run now
  std::vector<std::string> asked;
  // The colour picked with the active comment tool's colour button this
  // frame, for the selected comments that tool edits.
  std::optional<prefs::Color> comment_colour;
  std::optional<SelectedMark> selected;
  // Changes of `selected` asked this frame, made as one undo step after it.
  std::vector<PropertyChange> selected_changes;
};
// The application's bar for this frame, and the handing over of what it
// asked to the application's queue.
Frame frame_of(QuarnApp& app);
void ask(QuarnApp& app, Frame& frame);

// Draws the bar over the canvas `area` for one frame; a clicked tool's
// command is asked for. Called for the active document only.
void show(tk::Context& ctx, Frame& frame, tk::Rect area, std::optional<float> page_left);
// The rectangle the bar covered when it was last drawn.
std::optional<tk::Rect> shown_rect(const tk::Context& ctx);

// The gear at the end of the bar; true when clicked. It only ever opens the
// popup.
bool settings_button(tk::Ui& ui, float size, bool settings_open);

// A 46 × 9 cell (9 × 46 when not vertical) with a 1-point line through it,
// 6 points short of both ends; no interaction.
void controls_divider(tk::Ui& ui, tk::Color32 colour, bool vertical);

// The user's tools in list order. Sets `clicked` to the id of the button
// clicked this frame and `remove` to the index whose "Remove from hotbar"
// was chosen; changes nothing itself.
void tool_buttons(tk::Ui& ui, const Frame& frame, const std::vector<std::string>& tools, float size,
                  std::optional<std::string>& clicked, std::optional<std::size_t>& remove);

// The popup's content: layout, edge, strip and the searchable tool list.
// `close` is set when its close button was pressed.
void settings_content(tk::Ui& ui, Hotbar& bar, float width, tk::Rect bounds, bool& close);
// The edge picker of the popup: Float, Left, Right, Top, Bottom.
void segmented_dock_picker(tk::Ui& ui, Hotbar& bar);
// The commands the popup lists for a search text, in table order: every
// command not only offered by not-ready catalogue items whose translated
// label, English label or id contains the lower-cased text.
std::vector<std::string_view> listed_commands(std::string_view search);

}  // namespace quarn_desktop::hotbar
