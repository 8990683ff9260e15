/*
 * Keeps the keyboard and pointer state of one frame and answers questions about it. begin takes
 * the raw events in, walks them in order to update held keys, modifiers, buttons and click runs,
 * and rewrites some of them in place; the queries afterwards scan that same event list. Some
 * queries remove what they match, so a press taken by one caller is not seen by the next. Free
 * helpers translate between keys, names and characters and turn key presses into clipboard events.
 */
#include "weft_ui/tk/input.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>

namespace weft_ui::tk {

// Only presses count, and Ctrl, Shift and Alt must match exactly: Ctrl+Shift+C gives nothing.
// Ctrl+Insert, Shift+Delete and Shift+Insert work as well. An absent reader or an empty clipboard
// yields no event rather than an empty paste.
std::optional<Event> clipboard_event(const event::Key& key,
                                     const std::function<std::optional<std::string>()>& clipboard_text) {
  if (!key.pressed) return std::nullopt;
  const Modifiers m = key.modifiers;
  const bool only_ctrl = m.ctrl && !m.shift && !m.alt;
  const bool only_shift = m.shift && !m.ctrl && !m.alt;
  if (only_ctrl && (key.key == Key::C || key.key == Key::Insert)) return event::Copy{};
  if ((only_ctrl && key.key == Key::X) || (only_shift && key.key == Key::Delete)) return event::Cut{};
  if ((only_ctrl && key.key == Key::V) || (only_shift && key.key == Key::Insert)) {
    std::optional<std::string> text = clipboard_text ? clipboard_text() : std::nullopt;
    if (text && !text->empty()) return event::Paste{std::move(*text)};
  }
  return std::nullopt;
}

// The table is indexed by the enumerator's value, so its order must follow the Key enumeration; a
// value past its end gives an empty view.
std::string_view key_name(Key key) {
  static constexpr std::array<std::string_view, key_count> names = {
      "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R", "S",
      "T", "U", "V", "W", "X", "Y", "Z", "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "F1",
      "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14", "F15",
      "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27", "F28",
      "F29", "F30", "F31", "F32", "F33", "F34", "F35", "Escape", "Tab", "Backspace", "Enter",
      "Space", "Insert", "Delete", "Home", "End", "PageUp", "PageDown", "ArrowUp", "ArrowDown",
      "ArrowLeft", "ArrowRight", "-", "=", "+", "[", "]", "\\", ";", "'", "`", ",", ".", "/", ":",
      "|", "?", "!", "{", "}", "ShiftLeft", "ShiftRight", "ControlLeft", "ControlRight", "AltLeft",
      "AltRight", "SuperLeft", "SuperRight"};
  auto i = static_cast<std::size_t>(key);
  return i < names.size() ? names[i] : std::string_view();
}

// Tries the alias words, then Num0 to Num9, then the names key_name gives, and last a single
// character, which is how a lower-case a finds Key::A. F26 to F35 have names but are not accepted
// here.
std::optional<Key> key_from_name(std::string_view name) {
  static constexpr std::pair<std::string_view, Key> words[] = {
      {"Minus", Key::Minus}, {"Equals", Key::Equals}, {"Plus", Key::Plus},
      {"OpenBracket", Key::OpenBracket}, {"CloseBracket", Key::CloseBracket},
      {"Backslash", Key::Backslash}, {"Semicolon", Key::Semicolon}, {"Quote", Key::Quote},
      {"Backtick", Key::Backtick}, {"Comma", Key::Comma}, {"Period", Key::Period}, {"Slash", Key::Slash},
      {"Colon", Key::Colon}, {"Pipe", Key::Pipe}, {"Questionmark", Key::Questionmark},
      {"Exclamationmark", Key::Exclamationmark}, {"OpenCurlyBracket", Key::OpenCurlyBracket},
      {"CloseCurlyBracket", Key::CloseCurlyBracket}, {"Return", Key::Enter}, {"Esc", Key::Escape},
      {"Up", Key::ArrowUp}, {"Down", Key::ArrowDown}, {"Left", Key::ArrowLeft}, {"Right", Key::ArrowRight},
  };
  for (const auto& [word, key] : words)
    if (name == word) return key;
  if (name.size() == 4 && name.starts_with("Num") && name[3] >= '0' && name[3] <= '9')
    return static_cast<Key>(static_cast<int>(Key::Num0) + (name[3] - '0'));
  for (int i = 0; i < key_count; ++i) {
    const Key key = static_cast<Key>(i);
    if (key >= Key::F26 && key <= Key::F35) continue;
    if (key_name(key) == name) return key;
  }
  if (name.size() == 1)
    if (auto key = key_from_char(name[0])) return key;
  return std::nullopt;
}

// Holds only while the modifier keys come last in the Key enumeration, from ShiftLeft on.
bool is_modifier_key(Key key) { return key >= Key::ShiftLeft; }

// The arithmetic needs A to be the first enumerator, and the letters and digits each to be
// contiguous.
std::optional<Key> key_from_char(char c) {
  if (c >= 'a' && c <= 'z') return static_cast<Key>(c - 'a');
  if (c >= 'A' && c <= 'Z') return static_cast<Key>(c - 'A');
  if (c >= '0' && c <= '9') return static_cast<Key>(static_cast<int>(Key::Num0) + (c - '0'));
  return std::nullopt;
}

int InputState::count_presses(Key key) const {
  int n = 0;
  for (const Event& e : events)
    if (auto* k = std::get_if<event::Key>(&e); k && k->pressed && k->key == key) ++n;
  return n;
}

// Removes the matching presses and returns how many there were. Alt and Shift must match exactly,
// while ctrl, command and mac_cmd count as one, so a request for Ctrl+S does not take
// Ctrl+Shift+S.
int InputState::consume_key(Modifiers mods, Key key) {
  auto same = [](Modifiers a, Modifiers b) {
    // Control and the command modifier are one key here.
    bool ca = a.ctrl || a.command || a.mac_cmd, cb = b.ctrl || b.command || b.mac_cmd;
    return a.alt == b.alt && a.shift == b.shift && ca == cb;
  };
  int n = 0;
  std::erase_if(events, [&](const Event& e) {
    auto* k = std::get_if<event::Key>(&e);
    if (k && k->pressed && k->key == key && same(k->modifiers, mods)) {
      ++n;
      return true;
    }
    return false;
  });
  return n;
}

int InputState::take_presses(Key key) {
  int n = 0;
  std::erase_if(events, [&](const Event& e) {
    auto* k = std::get_if<event::Key>(&e);
    return k && k->pressed && k->key == key && ++n > 0;
  });
  return n;
}

void InputState::remove_if(const std::function<bool(const Event&)>& drop) { std::erase_if(events, drop); }

bool InputState::pressed(PointerButton b) const {
  for (const Event& e : events)
    if (auto* p = std::get_if<event::PointerButton>(&e); p && p->pressed && p->button == b) return true;
  return false;
}

bool InputState::released(PointerButton b) const {
  for (const Event& e : events)
    if (auto* p = std::get_if<event::PointerButton>(&e); p && !p->pressed && p->button == b) return true;
  return false;
}

bool InputState::any_pressed() const {
  for (const Event& e : events)
    if (auto* p = std::get_if<event::PointerButton>(&e); p && p->pressed) return true;
  return false;
}

// The last matching event in the frame wins; 0 means there was none, since begin sets each button
// event's count to at least 1.
std::uint32_t InputState::released_clicks(PointerButton b) const {
  std::uint32_t clicks = 0;
  for (const Event& e : events)
    if (auto* p = std::get_if<event::PointerButton>(&e); p && !p->pressed && p->button == b) clicks = p->clicks;
  return clicks;
}

std::uint32_t InputState::pressed_clicks(PointerButton b) const {
  std::uint32_t clicks = 0;
  for (const Event& e : events)
    if (auto* p = std::get_if<event::PointerButton>(&e); p && p->pressed && p->button == b) clicks = p->clicks;
  return clicks;
}

bool InputState::focus_lost_event() const {
  for (const Event& e : events)
    if (auto* f = std::get_if<event::WindowFocus>(&e); f && !f->focused) return true;
  return false;
}

namespace {

// A key held with Shift that types another key's character on the common
// layout: the press is that character's key, as a layout-aware keyboard
// reports it, and the Shift stays held. So Ctrl with Shift+= is
// Ctrl+Shift++ (tested before Ctrl++, which a held Shift does not stop).
struct Shifted {
  Key base;
  Key typed;
};
constexpr std::array<Shifted, 7> kShifted = {{
    {Key::Equals, Key::Plus},
    {Key::Semicolon, Key::Colon},
    {Key::Slash, Key::Questionmark},
    {Key::Num1, Key::Exclamationmark},
    {Key::OpenBracket, Key::OpenCurlyBracket},
    {Key::CloseBracket, Key::CloseCurlyBracket},
    {Key::Backslash, Key::Pipe},
}};

}  // namespace

// A missing, non-finite or backward clock gives an ordinary 1/60 s. Otherwise the step is kept
// between 0.0001 and 0.1, so a pause of 2 s counts as 0.1 and two equal times as 0.0001.
float frame_seconds(std::optional<double> previous, double now) {
  constexpr double kOrdinary = 1.0 / 60.0, kStall = 0.1, kShortest = 1e-4;
  if (!previous || !std::isfinite(*previous) || !std::isfinite(now) || now < *previous)
    return static_cast<float>(kOrdinary);
  return static_cast<float>(std::clamp(now - *previous, kShortest, kStall));
}

// Drops held buttons and click runs too, so a later release cannot count as a click; keys and
// modifiers are left alone.
void InputState::reset_pointer() {
  pointer_pos.reset();
  press_origin.reset();
  press_travel = 0.0f;
  primary_clicked_ = false;
  pointer_delta = {};
  down = {};
  runs_ = {};
}

void InputState::begin(RawInput raw) {
  events = std::move(raw.events);
  screen_rect = raw.screen_rect;
  time = raw.time;
  dt = raw.dt.value_or(1.0f / 60.0f);
  if (raw.focused) window_focused = *raw.focused;
  pointer_delta = {};
  wheel_delta = {};
  primary_clicked_ = false;
  // Kept so the delta covers the whole frame's movement, and stays zero when the pointer had no
  // position before or has none after.
  std::optional<Vec2> before = pointer_pos;
  // The way a held primary button goes, event by event.
  const auto travel_to = [&](Vec2 pos) {
    // Adds up the path rather than the distance from the press: 5 right and 5 back counts as 10,
    // so a drag that returns to its start can still pass the drag threshold.
    if (down[static_cast<int>(PointerButton::Primary)] && pointer_pos && pointer_pos->is_finite() && pos.is_finite())
      press_travel += std::hypot(pos.x - pointer_pos->x, pos.y - pointer_pos->y);
  };
  for (Event& e : events) {
    if (auto* k = std::get_if<event::Key>(&e)) {
      // What is held stays as the keyboard reports it.
      modifiers = k->modifiers;
      // With Shift held, = becomes Plus and Plus is marked down. If Shift comes up first, the
      // release of = no longer carries Shift, but the mark on Plus turns it into a release of
      // Plus, so that key does not stay down.
      for (const Shifted& s : kShifted) {
        if (k->key != s.base) continue;
        // A release after Shift came up still ends the press it began.
        if (k->pressed ? k->modifiers.shift : keys_down_[static_cast<int>(s.typed)]) {
          k->key = s.typed;
        }
        break;
      }
      keys_down_[static_cast<int>(k->key)] = k->pressed;
      switch (k->key) {
        case Key::AltLeft: case Key::AltRight: modifiers.alt = k->pressed; break;
        case Key::ShiftLeft: case Key::ShiftRight: modifiers.shift = k->pressed; break;
        case Key::ControlLeft: case Key::ControlRight:
          modifiers.ctrl = modifiers.command = k->pressed;
          break;
        default: break;
      }
    } else if (auto* held = std::get_if<event::HeldModifiers>(&e)) {
      modifiers = held->modifiers;
    } else if (auto* m = std::get_if<event::PointerMoved>(&e)) {
      travel_to(m->pos);
      pointer_pos = m->pos;
    } else if (auto* b = std::get_if<event::PointerButton>(&e)) {
      // Measured before the position and the button state change, so the last stretch up to a
      // release counts as travel.
      travel_to(b->pos);
      pointer_pos = b->pos;
      Run& run = runs_[static_cast<int>(b->button)];
      if (b->pressed) {
        // A press soon and near enough after the last one of the same button lengthens the run: 1,
        // then 2 for a double click. The time and position follow the latest press, so the limits
        // apply between neighbouring presses.
        const bool quick = run.count > 0 && time - run.time <= multi_click_delay &&
                           std::hypot(b->pos.x - run.pos.x, b->pos.y - run.pos.y) <= multi_click_distance;
        run.count = quick && run.count < UINT32_MAX ? run.count + 1 : 1;
        run.time = time;
        run.pos = b->pos;
      }
      // A release takes the count of its press; one without an earlier press reports 1.
      b->clicks = std::max<std::uint32_t>(run.count, 1);
      if (b->button == PointerButton::Primary) {
        // Only a release that ends a press seen here can be a click.
        if (!b->pressed && down[static_cast<int>(PointerButton::Primary)] && press_travel <= drag_threshold)
          primary_clicked_ = true;
        if (b->pressed) {
          press_origin = b->pos;
          press_travel = 0.0f;
        }
      }
      down[static_cast<int>(b->button)] = b->pressed;
    } else if (std::holds_alternative<event::PointerGone>(e)) {
      pointer_pos.reset();
    } else if (auto* w = std::get_if<event::Wheel>(&e)) {
      const float scale = w->unit == WheelUnit::Line   ? line_scroll
                          : w->unit == WheelUnit::Page ? screen_rect.height()
                                                       : 1.0f;
      wheel_delta += w->delta * scale;
    } else if (auto* f = std::get_if<event::WindowFocus>(&e)) {
      window_focused = f->focused;
      // Releases may go to another window from now on, so held keys are forgotten here.
      if (!f->focused) {
        keys_down_.fill(false);
        modifiers = {};
      }
    }
  }
  if (before && pointer_pos) pointer_delta = *pointer_pos - *before;
}

}  // namespace weft_ui::tk
