#pragma once
// The borderless window's own frame: title-bar buttons (minimise,
// maximise/restore, close), the resize zones along the edges with their
// cursors, a thin outline, and the hand-over of window moves and resizes to
// the window system. What these ask of the window goes out as window
// requests, collected in the context's memory for the window shell to
// carry out after the frame (take_requests).
//
// The window system runs a move or resize in a loop of its own and the
// primary button's release never reaches us; release_after_desktop_grab
// repairs the next frame's input so that no widget stays pressed.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::platform::window_controls {

using weft_ui::tk::Color32;
using weft_ui::tk::Rect;
using weft_ui::tk::Vec2;

enum class WindowButton : std::uint8_t { Minimize = 0, Maximize = 1, Close = 2 };

// The title-bar layout while the program draws its own chrome: the buttons
// at the start and at the end of the tab strip.
struct Layout {
  std::vector<WindowButton> leading;
  std::vector<WindowButton> trailing;
  bool operator==(const Layout&) const = default;
};

// What the desktop says of its title bars (the order of the window buttons
// and the theme drawing them), as the window creation hands it over. Only a
// window that draws its own chrome asks for it.
struct TitleBarSettings {
  std::string button_layout;
  std::string theme;
  bool operator==(const TitleBarSettings&) const = default;
};

// Numbered as the window shell numbers them.
enum class ResizeDirection : std::uint8_t {
  North = 0,
  South = 1,
  East = 2,
  West = 3,
  NorthEast = 4,
  SouthEast = 5,
  NorthWest = 6,
  SouthWest = 7,
};

namespace request {
struct Minimize {
  bool operator==(const Minimize&) const = default;
};
struct Maximize {
  bool operator==(const Maximize&) const = default;
};
struct Restore {
  bool operator==(const Restore&) const = default;
};
// The same request as the system's close action: the frame logic may refuse it.
struct Close {
  bool operator==(const Close&) const = default;
};
struct StartMove {
  bool operator==(const StartMove&) const = default;
};
struct BeginResize {
  ResizeDirection direction = ResizeDirection::North;
  bool operator==(const BeginResize&) const = default;
};
}  // namespace request
using WindowRequest = std::variant<request::Minimize, request::Maximize, request::Restore, request::Close,
                                   request::StartMove, request::BeginResize>;

// The window's state as the shell last reported it; unknown counts as not set.
struct WindowInfo {
  bool maximized = false;
  bool fullscreen = false;
};

// The theme colours the controls use (the light palette's by default).
struct Colors {
  Color32 strong = Color32::rgb(0x22, 0x22, 0x26);
  Color32 accent = Color32::rgb(0x1B, 0x63, 0xE0);
  bool dark = false;
};

struct Zone {
  ResizeDirection direction;
  Rect rect;
  bool operator==(const Zone&) const = default;
};

// The twelve zones of a content rectangle, in order: each edge a band 5
// points thick, each corner an L reaching 16 points along both edges. A far
// coordinate that would fall before the near one is raised to it, so some
// zones of a small window are empty.
std::vector<Zone> resize_zones(Rect content);

// The requests of this frame so far, taken out of the context's memory.
std::vector<WindowRequest> take_requests(weft_ui::tk::Context& ctx);
// Queues a request for the shell, as the window buttons do.
void send_request(weft_ui::tk::Context& ctx, WindowRequest request);

// Draws the buttons in a row at the layout cursor and performs their actions.
void buttons(weft_ui::tk::Ui& ui, std::span<const WindowButton> list, const WindowInfo& window,
             const Colors& colors = {});

// Once per frame: the resize zones and the outline, unless the window is
// maximised or full screen.
void resize_edges(weft_ui::tk::Context& ctx, const WindowInfo& window, const Colors& colors = {});

// Hands a move or resize to the window system and marks the grab.
void desktop_grab(weft_ui::tk::Context& ctx, WindowRequest request);

// Whether a grab is waiting for its release to be repaired.
bool grab_pending(const weft_ui::tk::Context& ctx);

// Before the toolkit sees the frame's input: after a grab, make sure it
// holds a primary release (moved before a pointer-gone event that came
// first, or inserted at the pointer's latest known position).
void release_after_desktop_grab(weft_ui::tk::Context& ctx, weft_ui::tk::RawInput& raw);

}  // namespace quarn_desktop::platform::window_controls

namespace quarn_desktop::platform::drag_pointer {

// The system cursor (physical screen pixels) in window points: cursor ÷
// pixels per point − the window's inner top-left. None when any input is
// missing or not finite, or the factor is not positive. The point may lie
// outside the window.
std::optional<weft_ui::tk::Vec2> in_window(std::optional<weft_ui::tk::Vec2> cursor_pixels,
                                           std::optional<weft_ui::tk::Rect> inner_rect,
                                           float pixels_per_point);

}  // namespace quarn_desktop::platform::drag_pointer
