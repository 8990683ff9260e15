#pragma once
// The slice of the GUI toolkit the in-window menu bar works with: the frame's
// ordered input events (key presses can be consumed, typed text removed), the
// pointer, per-context temporary memory by identifier, frame-pass numbers,
// accessibility nodes, repaint requests and the window commands. Drawing goes
// through Dear ImGui; the bar feeds ImGui the pointer from this input, so real
// and synthetic input take the same path.

#include <weft_keymap/toolkit.hpp>
#include <weft_quit/close.hpp>

#include <any>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <string>
#include <unordered_map>
#include <variant>
#include <vector>

namespace weft_menu::bar {

using Id = std::uint32_t;

struct Vec2 {
  float x = 0.0f;
  float y = 0.0f;
  friend bool operator==(const Vec2&, const Vec2&) = default;
};

struct Rect {
  Vec2 min;
  Vec2 max;
  // The empty rectangle (minimum +inf, maximum -inf) that levels start from.
  static Rect nothing() {
    constexpr float inf = std::numeric_limits<float>::infinity();
    return {{inf, inf}, {-inf, -inf}};
  }
  bool contains(Vec2 p) const { return p.x >= min.x && p.x <= max.x && p.y >= min.y && p.y <= max.y; }
  bool is_empty() const { return !(min.x < max.x) || !(min.y < max.y); }
  float width() const { return max.x - min.x; }
  float height() const { return max.y - min.y; }
  friend bool operator==(const Rect&, const Rect&) = default;
};

struct Modifiers {
  bool alt = false;
  bool ctrl = false;
  bool shift = false;
  bool mac_cmd = false;
  bool command = false;
  friend bool operator==(const Modifiers&, const Modifiers&) = default;
};

// The eight modifier keys, which are not shortcut keys and so not in the toolkit key set.
enum class ModifierKey { LeftShift, RightShift, LeftCtrl, RightCtrl, LeftAlt, RightAlt, LeftSuper, RightSuper };

namespace ev {
struct Key {
  weft_keymap::toolkit::Key key;
  bool pressed = true;
  Modifiers mods;
  bool repeat = false;
};
struct Modifier {
  ModifierKey key;
  bool pressed = true;
  Modifiers mods;
};
struct Text {
  std::string text;
};
struct Button {
  int button = 0;
  bool pressed = true;
  Modifiers mods;
};
struct Wheel {
  float dx = 0.0f;
  float dy = 0.0f;
};
struct FocusLost {};
}  // namespace ev
using Event = std::variant<ev::Key, ev::Modifier, ev::Text, ev::Button, ev::Wheel, ev::FocusLost>;

struct Input {
  std::vector<Event> events;
  // None when there is no pointer (outside the window, touch released).
  std::optional<Vec2> pointer;
  Vec2 pointer_delta;
  Modifiers mods;
  std::uint32_t buttons_down = 0;  // bit n: toolkit button n held
  float dt = 1.0f / 60.0f;
  float since_pointer_moved = 0.0f;

  // Removes the presses of `key` made with exactly `mods`; true when there was one.
  bool consume_key(const Modifiers& mods, weft_keymap::toolkit::Key key);
  bool button_pressed(int button) const;
  bool button_released(int button) const;
  bool any_button_pressed() const;
  bool any_key_down() const { return keys_down != 0; }
  std::uint64_t keys_down = 0;  // count of keys held, kept by the host
};

enum class Role { MenuBar, Menu, MenuItem, MenuItemCheckBox, MenuItemRadio, Button };

struct AccessNode {
  Role role = Role::Button;
  std::string label;
  std::optional<std::string> access_key;
  std::optional<bool> toggled;
  std::optional<std::string> shortcut;
  std::optional<bool> expanded;
  bool has_popup = false;
  bool enabled = true;
};

class WindowCommands : public weft_quit::close::WindowControl {
 public:
  virtual void minimize() = 0;
};

class Ctx {
 public:
  Input input;
  std::uint64_t pass = 0;
  std::unordered_map<Id, std::any> memory;
  // Filled only while an accessibility tree is built this frame.
  bool build_access = true;
  std::map<Id, AccessNode> access;
  WindowCommands* window = nullptr;
  bool repaint = false;
  std::optional<float> repaint_after;

  template <typename T>
  T* get(Id id) {
    auto it = memory.find(id);
    return it == memory.end() ? nullptr : std::any_cast<T>(&it->second);
  }
  template <typename T>
  void put(Id id, T value) {
    memory[id] = std::move(value);
  }
  template <typename T>
  std::optional<T> take(Id id) {
    auto it = memory.find(id);
    if (it == memory.end()) return std::nullopt;
    T* v = std::any_cast<T>(&it->second);
    if (!v) return std::nullopt;
    std::optional<T> out(std::move(*v));
    memory.erase(it);
    return out;
  }
  void remove(Id id) { memory.erase(id); }

  void request_repaint() { repaint = true; }
  void request_repaint_after(float seconds) {
    repaint_after = repaint_after ? std::min(*repaint_after, seconds) : seconds;
  }
  AccessNode* access_node(Id id) { return build_access ? &access[id] : nullptr; }

  // Hands the pointer of `input` to ImGui and starts its frame; `end_frame`
  // ends it and moves to the next pass. The caller has set the display size.
  void new_frame();
  void end_frame();

 private:
  std::uint32_t imgui_buttons_ = 0;
};

// The frame-pass marker test shared by the focus and open markers: the
// component wrote its pass number within the last two passes.
bool marker_live(Ctx& ctx, Id key);

}  // namespace weft_menu::bar
