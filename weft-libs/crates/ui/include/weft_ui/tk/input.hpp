#pragma once
// The frame's input: an ordered list of events built from the window system
// (or injected by the control channel, which takes the same path), plus the
// pointer and key state derived from it. Frame logic may consume key presses
// and remove text events before widgets further down the frame see them.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "weft_keymap/key.hpp"
#include "weft_ui/tk/geom.hpp"
#include "weft_ui/tk/id.hpp"

namespace weft_ui::tk {

// The key-chord library's key enumeration: its 104 shortcut keys, then the
// modifier keys themselves, since menus track Alt taps.
using Key = weft_keymap::Key;
inline constexpr int key_count = static_cast<int>(Key::SuperRight) + 1;

// The key's name as the toolkit spells it: "A", "7", "F10", "Escape",
// "ArrowUp", "-", "AltLeft" ... A one-character name means the key types it.
std::string_view key_name(Key key);
bool is_modifier_key(Key key);
// A key by its name as synthetic input spells it: key_name's names, "Num0"
// to "Num9", and the punctuation keys by word ("Minus", "Equals", "Plus",
// "Comma", "Period", "Colon", "Semicolon", "Slash", "Backslash", "Quote",
// "Backtick", ...). Only keys the window system can report are answered:
// F26 to F35 have no key there.
std::optional<Key> key_from_name(std::string_view name);
// Letters and digits by their character ('a' and 'A' both give Key::A).
std::optional<Key> key_from_char(char c);

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;  // the macOS Command key; never set on Linux
  bool command = false;  // the platform's command modifier: Control here
  friend constexpr bool operator==(Modifiers, Modifiers) = default;
  bool any() const { return alt || ctrl || shift || mac_cmd || command; }
  static constexpr Modifiers none() { return {}; }
  static constexpr Modifiers ALT() { return {.alt = true}; }
  static constexpr Modifiers SHIFT() { return {.shift = true}; }
  static constexpr Modifiers CTRL() { return {.ctrl = true, .command = true}; }
};

enum class PointerButton : std::uint8_t { Primary = 0, Secondary = 1, Middle = 2 };
inline constexpr int pointer_button_count = 3;

enum class AccessAction : std::uint8_t { Click, Focus, Increment, Decrement, SetValue, ScrollIntoView };

// What a wheel delta counts: points, lines (a mouse-wheel notch is one) or
// pages.
enum class WheelUnit : std::uint8_t { Point = 0, Line = 1, Page = 2 };
// Where a wheel report stands in its gesture. A plain wheel notch reports a
// start or a move; a trackpad gesture a start, several moves and an end.
enum class WheelPhase : std::uint8_t { Start = 0, Move = 1, End = 2, Cancel = 3 };
// Where a wheel report came from: 0 a mouse wheel, 2 a trackpad pan; 2 and
// above report precise movement.
inline constexpr std::uint8_t wheel_source_mouse = 0;
inline constexpr std::uint8_t wheel_source_trackpad = 2;

namespace event {
struct Key {
  tk::Key key;
  bool pressed = true;
  bool repeat = false;
  Modifiers modifiers;
};
struct Text {
  std::string text;
};
struct PointerMoved {
  Vec2 pos;
};
struct PointerButton {
  Vec2 pos;
  tk::PointerButton button = tk::PointerButton::Primary;
  bool pressed = true;
  Modifiers modifiers;
  // The press's place in a run of quick presses of this button near one
  // spot (1 a single click, 2 a double click, ...), on the press and on its
  // release. The input counts it when the frame begins; whatever the
  // window system or the control channel put here is replaced.
  std::uint32_t clicks = 0;
};
// The pointer left the window (or a touch ended).
struct PointerGone {};
struct Wheel {
  Vec2 delta;  // in `unit`; positive y scrolls content down (towards the top)
  Modifiers modifiers;
  WheelUnit unit = WheelUnit::Point;
  WheelPhase phase = WheelPhase::Move;
  std::uint8_t source = wheel_source_mouse;
  friend bool operator==(const Wheel&, const Wheel&) = default;
};
struct WindowFocus {
  bool focused = true;
};
struct Copy {};
struct Cut {};
struct Paste {
  std::string text;
};
// An action asked of one accessibility node (control channel, assistive tools).
struct Access {
  Id target;
  AccessAction action = AccessAction::Click;
  std::optional<double> value;  // for SetValue
};
// The modifier keys now held, as a whole (synthetic input sets them
// without pressing a modifier key).
struct HeldModifiers {
  Modifiers modifiers;
};
}  // namespace event

using Event = std::variant<event::Key, event::Text, event::PointerMoved, event::PointerButton,
                           event::PointerGone, event::Wheel, event::WindowFocus, event::Copy,
                           event::Cut, event::Paste, event::Access, event::HeldModifiers>;

// The clipboard event that follows a key press, for real and injected keys
// alike: Ctrl+C and Ctrl+Insert copy, Ctrl+X and Shift+Delete cut, Ctrl+V
// and Shift+Insert paste the clipboard's text of that moment (no event when
// it holds none), so text fields need not know the keys. None for any
// other key, and for releases.
std::optional<Event> clipboard_event(const event::Key& key,
                                     const std::function<std::optional<std::string>()>& clipboard_text);

// What the window shell hands to the context at the start of a frame.
struct RawInput {
  Rect screen_rect = Rect::from_min_size({0, 0}, {1280, 800});
  double time = 0.0;             // seconds, monotonic
  std::optional<float> dt;       // seconds since the last frame; default 1/60
  std::optional<bool> focused;   // the window's input focus; unchanged when none
  std::vector<Event> events;
};

// A frame's time from the monotonic clock: the seconds from `previous`, the
// start of the frame just before, to `now`. Rates stated per second hold at
// any frame rate only when they move by this. With no frame just before (the
// first, or one after the window waited for input), or a clock that is not
// finite or went back, the frame counts 1/60 s: what it starts moves by one
// ordinary frame. A stall counts at most 0.1 s, and a frame at least 0.1 ms.
float frame_seconds(std::optional<double> previous, double now);

// Input of the current frame, with the state derived from the events of this
// and earlier frames.
class InputState {
 public:
  std::vector<Event> events;

  Rect screen_rect;
  double time = 0.0;
  float dt = 1.0f / 60.0f;
  bool window_focused = true;
  Modifiers modifiers;  // held at the end of the frame's events

  // Pointer.
  std::optional<Vec2> pointer_pos;       // latest, none while the pointer is away
  std::optional<Vec2> press_origin;      // where the primary button last went down
  // How far the pointer has gone, along its way, since the primary button
  // last went down.
  float press_travel = 0.0f;
  Vec2 pointer_delta;                    // movement this frame
  std::array<bool, pointer_button_count> down{};
  // The frame's wheel movement in points (lines times `line_scroll`, pages
  // times the screen height). Frame logic that takes the wheel itself sets
  // it to zero so enclosing scroll regions stay put.
  Vec2 wheel_delta;
  // Points per wheel line; kept across frames. The scroll-speed setting of
  // the application writes it.
  float line_scroll = 40.0f;
  // Presses of one button count as one multiple click while each comes
  // within this many seconds and points of the one before.
  double multi_click_delay = 0.3;
  float multi_click_distance = 6.0f;
  // A press that travels further than this before its release is a drag;
  // up to it, a shaky hand still clicks.
  static constexpr float drag_threshold = 6.0f;

  bool key_down(Key key) const { return keys_down_[static_cast<int>(key)]; }
  // Key presses (including repeats) of `key` this frame, any modifiers.
  int count_presses(Key key) const;
  bool key_pressed(Key key) const { return count_presses(key) > 0; }
  // Removes the presses of `key` made with exactly `mods` (command and ctrl
  // counted together); returns how many were removed.
  int consume_key(Modifiers mods, Key key);
  // Removes the presses of `key` made with any modifiers (a key a focused
  // field has handled, so that nothing after it acts on it too); returns
  // how many were removed.
  int take_presses(Key key);
  // Removes every event for which `drop` answers true.
  void remove_if(const std::function<bool(const Event&)>& drop);

  bool pointer_moved() const { return pointer_delta.x != 0.0f || pointer_delta.y != 0.0f; }
  bool pressed(PointerButton b) const;   // went down this frame
  bool released(PointerButton b) const;  // went up this frame
  bool any_pressed() const;
  // The click count of the last release of `b` this frame: 1 a single
  // click, 2 a double click; 0 when `b` was not released.
  std::uint32_t released_clicks(PointerButton b) const;
  // The same count for the last press of `b` this frame; 0 without one.
  std::uint32_t pressed_clicks(PointerButton b) const;
  // The primary button came up this frame at the end of a press that did
  // not travel past `drag_threshold`: a click, whether or not a widget
  // took the press.
  bool primary_clicked() const { return primary_clicked_; }
  bool is_down(PointerButton b) const { return down[static_cast<int>(b)]; }
  bool any_down() const { return down[0] || down[1] || down[2]; }
  // The window went from focused to unfocused during this frame's events.
  bool focus_lost_event() const;

  // Applies `raw` (called by the context).
  void begin(RawInput raw);
  // Forgets the pointer as if it had never been seen: its position, the
  // buttons held and the runs of quick presses. No release is reported.
  void reset_pointer();

 private:
  std::array<bool, key_count> keys_down_{};
  bool primary_clicked_ = false;
  // The last counted press of each button.
  struct Run {
    std::uint32_t count = 0;
    double time = 0.0;
    Vec2 pos;
  };
  std::array<Run, pointer_button_count> runs_{};
};

}  // namespace weft_ui::tk
