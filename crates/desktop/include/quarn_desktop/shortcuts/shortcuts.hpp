#pragma once
// The application's keyboard shortcuts and the input helpers of its key
// handling, as pure functions over the frame's key presses, so the rules
// can be checked without a window.

#include <array>
#include <cstddef>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_desktop/state/values.hpp"

namespace quarn_desktop::shortcuts {

enum class Key {
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12,
  Tab, Enter, Space, Escape, Backspace, Delete,
  Left, Right, Up, Down,
  OpenBracket, CloseBracket, Comma, Plus, Minus,
};

// A key by its name: a letter, a digit, "F1"…"F12", "Tab", "Enter",
// "Space", "Escape", "Backspace", "Delete", "Left", "Right", "Up", "Down",
// "[", "]", ",", "+", "-". None for any other name.
std::optional<Key> key_from_name(std::string_view name);

// Modifiers held with a press. On this system the command and ctrl flags
// of a shortcut both mean the Ctrl key.
struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool operator==(const Modifiers&) const = default;
};

struct Chord {
  Key key;
  Modifiers mods;
};

// A chord is pressed when every modifier it names is held and Ctrl matches
// exactly; Shift or Alt held in addition do not prevent a match, which is
// why longer chords are tried first.
bool matches(const Modifiers& chord, const Modifiers& held);

struct KeyPress {
  Key key;
  Modifiers mods;
  bool repeat = false;
};

// The frame's key presses. A consumed press is gone for later handlers.
class FrameKeys {
 public:
  FrameKeys() = default;
  explicit FrameKeys(std::vector<KeyPress> presses) : presses_(std::move(presses)) {}
  // Removes every press of the chord; whether there was one.
  bool consume(Chord chord);
  // How many presses of the chord there are, leaving them in place.
  std::size_t count(Chord chord) const;
  const std::vector<KeyPress>& presses() const { return presses_; }

 private:
  friend std::array<float, 2> nudge(FrameKeys& keys);
  std::vector<KeyPress> presses_;
};

// One command of the table that has a shortcut.
struct Shortcut {
  std::string_view command;
  std::string_view key;  // a key name for key_from_name
  bool command_flag = false;
  bool shift = false;
  bool ctrl = false;
  bool while_typing = true;  // also works while a text field has keyboard focus
};

// The command shortcuts in table order.
std::span<const Shortcut> table();
// The order they are tried in: most modifier flags first, table order
// among equals, so Ctrl+Shift+Z comes before Ctrl+Z.
std::vector<Shortcut> trial_order();
// The chord of a shortcut; none when its key name is no key.
std::optional<Chord> chord_of(const Shortcut& s);

// The two page-text fields whose undo and redo may reach the document.
inline constexpr std::string_view kAddedTextField = "added-text-input";
inline constexpr std::string_view kEditTextField = "edit-text-line-input";

// What the command shortcuts need to know of the frame.
struct TypingState {
  std::optional<std::string> focused_field;  // the id of the text field with focus
  bool field_text_changed = false;  // a page-text field's text differs from its start
  bool field_typing_to_redo = false;  // that field could redo typing itself
  bool shift_held = false;
  std::function<bool(std::string_view command)> command_enabled;  // none: every command is
};

// Consumes the pressed chords and gives the commands to dispatch, each
// once however many presses it had, in trial order.
std::vector<std::string> command_shortcuts(FrameKeys& keys, const TypingState& typing);

// The close prompt's buttons, left to right.
enum class CloseChoice { DontSave = 0, Cancel = 1, Save = 2 };
struct ClosePromptOutcome {
  int focus = 0;  // the focused button after the keys
  std::optional<CloseChoice> choice;
};
// The close prompt's keys: Enter or Space choose the focused button,
// Escape cancels, Ctrl+D, Alt+D and Alt+N don't save, Tab and Shift+Tab
// move the focus round, the arrows move it up to either end.
ClosePromptOutcome close_prompt_keys(FrameKeys& keys, int focused);

// The V and H keys and the temporary hand while Space is held. `keys_allowed`
// is false while a modifier is held or typing, a dialog, the palette or the
// scanned-table screen takes the keys.
void tool_keys(state::QuickTool& quick, std::optional<state::QuickTool>& remembered, bool space_held,
               const FrameKeys& keys, bool keys_allowed);

// Consumes the arrow presses held with no modifier but Shift (repeats too)
// and sums them in screen points, ten per press with Shift.
std::array<float, 2> nudge(FrameKeys& keys);

// Zone picking on the scanned-table screen.
struct ScreenRect {
  float left = 0, top = 0, right = 0, bottom = 0;
};
struct VisiblePage {
  std::size_t index;
  ScreenRect rect;
};
// The first visible page whose rectangle holds the point, edges included.
std::optional<VisiblePage> page_under(std::span<const VisiblePage> pages, std::array<float, 2> point);
// A screen point as pixels of the page image, held within the image.
std::array<float, 2> point_to_pixels(const ScreenRect& page, float width, float height, std::array<float, 2> point);
struct PixelZone {
  std::size_t page;
  float x0, y0, x1, y1;
};
// The zone between the press and release points on the page under the
// press, when it is at least one pixel each way; `image_size` gives the
// width and height in pixels of a page's image.
std::optional<PixelZone> zone_from_drag(std::span<const VisiblePage> pages, std::array<float, 2> press,
                                        std::array<float, 2> release,
                                        const std::function<std::array<float, 2>(std::size_t page)>& image_size);

}  // namespace quarn_desktop::shortcuts
