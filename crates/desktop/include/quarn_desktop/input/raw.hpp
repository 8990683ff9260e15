#pragma once
// The frame's raw input before the toolkit takes it: wheel events keep their
// unit and gesture phase, zoom gestures are events of their own, and the
// files dragged over or dropped on the window come along. The raw-input hook
// repairs what the window system leaves out (a pointer position for the
// wheel, the pointer while files are dragged) and applies the scroll-speed
// preference; the toolkit then receives the events in points.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "quarn_desktop/prefs/values.hpp"
#include "weft_ui/tk/input.hpp"

namespace quarn_desktop::input {

namespace tk = weft_ui::tk;

enum class WheelUnit { Point, Line, Page };
enum class WheelPhase { Start, Move, End, Cancel };

struct Wheel {
  WheelUnit unit = WheelUnit::Point;
  tk::Vec2 delta;
  tk::Modifiers modifiers;
  WheelPhase phase = WheelPhase::Move;
};

// A pinch or other zoom gesture step: multiply the zoom by `factor`.
struct Zoom {
  float factor = 1;
};

// A toolkit event, or one of the two richer wheel events. A toolkit wheel
// event counts as a move of so many points.
using Event = std::variant<tk::Event, Wheel, Zoom>;

struct RawInput {
  std::vector<Event> events;
  std::vector<std::string> hovered_files;
  std::vector<std::string> dropped_files;
  std::optional<tk::Rect> inner_rect;  // the window's inner rectangle, when known
};

// The event as a wheel event, for both kinds of wheel event.
std::optional<Wheel> as_wheel(const Event& e);

// The toolkit's own events as raw input, and back: toolkit events pass
// unchanged both ways; a richer wheel event becomes the toolkit's wheel
// event with its unit and phase; zoom events are dropped, since the
// toolkit has none.
std::vector<Event> from_toolkit_events(std::vector<tk::Event> events);
std::vector<tk::Event> to_toolkit_events(std::vector<Event> events);

// Points per wheel line for the scroll-speed preference: 50, 100, 200.
float line_speed(prefs::ScrollSpeed speed);

// A Ctrl+wheel notch is worth this many points whatever the scroll speed,
// and zooms by this factor (10 %), smoothed or not.
inline constexpr float kZoomLinePoints = 40;
inline constexpr float kZoomPerNotch = 1.1f;

// Ctrl+wheel zooms by one step a notch whatever the scroll speed: line
// deltas held with the command modifier (of either kind of wheel event)
// are scaled as if a line were `kZoomLinePoints` points.
void scale_zoom_steps(RawInput& raw, float line_speed);

// The events for a toolkit that knows no wheel units: wheel deltas in points (lines times
// the line speed, pages times the page height), gesture phases and zoom
// events dropped, since the toolkit has neither.
std::vector<tk::Event> to_toolkit(const RawInput& raw, float line_speed, float page_height);

// What the hook needs of the window, the toolkit and the control channel.
class HookHost {
 public:
  virtual ~HookHost() = default;
  // Lets the window controls undo a press left over from a move or resize
  // the system carried out.
  virtual void release_after_desktop_grab(RawInput& raw) { (void)raw; }
  // The pointer in window points, when it can be read.
  virtual std::optional<tk::Vec2> pointer_in_window() { return std::nullopt; }
  // The toolkit knows where the pointer is in the window.
  virtual bool toolkit_has_pointer() const { return false; }
  virtual void request_repaint() {}
  virtual bool has_control_channel() const { return false; }
  virtual std::uint64_t input_epoch() const { return 0; }
  virtual void set_control_epoch(std::uint64_t epoch) { (void)epoch; }
  virtual void set_line_speed(float points_per_line) { (void)points_per_line; }
};

// The raw-input hook, once per frame before the frame logic.
void raw_input_hook(RawInput& raw, HookHost& host, prefs::ScrollSpeed speed);
// Called by the hook after the wheel pointer repair.
void prepare_raw_input(RawInput& raw, HookHost& host, prefs::ScrollSpeed speed);

}  // namespace quarn_desktop::input
