/*
 * Turns the key presses of a frame into command ids, close prompt answers, tool changes and
 * nudges, and turns a mouse drag into a zone in page pixels. The shortcut table gives key names
 * and flags, which chord_of makes into chords to look for in FrameKeys. Most handlers remove the
 * presses they use, so the order in which they are called decides who gets a key. Matching
 * tolerates extra Shift or Alt, which is why chords with more modifiers have to be tried first.
 */
#include "quarn_desktop/shortcuts/shortcuts.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::shortcuts {
namespace {

struct Named {
  std::string_view name;
  Key key;
};

// F4 to F9 are absent because key_from_name works them out from the digit.
constexpr std::array<Named, 21> kNamedKeys = {{
    {"Tab", Key::Tab},       {"Enter", Key::Enter},   {"Space", Key::Space},       {"Escape", Key::Escape},
    {"Backspace", Key::Backspace}, {"Delete", Key::Delete}, {"Left", Key::Left}, {"Right", Key::Right},
    {"Up", Key::Up},         {"Down", Key::Down},     {"[", Key::OpenBracket},     {"]", Key::CloseBracket},
    {",", Key::Comma},       {"+", Key::Plus},        {"-", Key::Minus},           {"F10", Key::F10},
    {"F11", Key::F11},       {"F12", Key::F12},       {"F1", Key::F1},             {"F2", Key::F2},
    {"F3", Key::F3},
}};

// clang-format off
constexpr std::array<Shortcut, 28> kTable = {{
    {"file.open", "O", false, false, true},
    {"file.save", "S", false, false, true},
    {"file.save_as", "S", false, true, true},
    {"file.close", "W", false, false, true},
    {"file.close_all", "W", false, true, true},
    {"print.dialog", "P", false, false, true},
    {"file.properties", "D", false, false, true},
    {"edit.undo", "Z", false, false, true, false},
    {"edit.redo", "Z", false, true, true, false},
    {"edit.find", "F", false, false, true},
    {"edit.advanced_search", "F", false, true, true},
    {"view.palette", "K", false, false, true},
    {"view.fit_visible", "3", false, false, true},
    {"view.full_screen", "L", false, false, true},
    {"view.read_mode", "H", true, false, true},
    {"view.next_tab", "Tab", false, false, true},
    {"view.previous_tab", "Tab", false, true, true},
    {"view.previous_view", "[", false, false, true},
    {"view.next_view", "]", false, false, true},
    {"view.focus_page_input", "N", false, true, true},
    {"view.side_panel", "F4", false, false, false, true},
    {"view.tools_pane", "F4", false, true, false, true},
    {"app.preferences", ",", false, false, true},
    {"tools.js_console", "J", false, false, true},
    {"bookmark.add", "B", false, false, true},
    {"page.rotate", "+", false, true, true},
    {"page.rotate_ccw", "-", false, true, true},
    {"help.guide", "F1", false, false, false, true},
}};
// clang-format on

int flag_count(const Shortcut& s) { return int(s.command_flag) + int(s.shift) + int(s.ctrl); }

bool is_page_text_field(const std::optional<std::string>& id) {
  return id && (*id == kAddedTextField || *id == kEditTextField);
}

}  // namespace

// Names are case-sensitive: "a" finds nothing. The arithmetic needs the letters, the digits and F4
// to F9 each to be consecutive in Key; "F7" is F4 plus 3, while "F10" has three characters and
// comes from the table.
std::optional<Key> key_from_name(std::string_view name) {
  if (name.size() == 1 && name[0] >= 'A' && name[0] <= 'Z') return static_cast<Key>(int(Key::A) + (name[0] - 'A'));
  if (name.size() == 1 && name[0] >= '0' && name[0] <= '9')
    return static_cast<Key>(int(Key::Num0) + (name[0] - '0'));
  for (const Named& n : kNamedKeys)
    if (n.name == name) return n.key;
  if (name.size() == 2 && name[0] == 'F' && name[1] >= '4' && name[1] <= '9')
    return static_cast<Key>(int(Key::F4) + (name[1] - '4'));
  return std::nullopt;
}

// Ctrl must agree exactly, but Shift and Alt are checked only when the chord asks for them.
// Holding Ctrl+Shift+S thus matches Ctrl+S as well, while Ctrl+V does not match a plain V.
bool matches(const Modifiers& chord, const Modifiers& held) {
  if (chord.ctrl != held.ctrl) return false;
  if (chord.shift && !held.shift) return false;
  if (chord.alt && !held.alt) return false;
  return true;
}

// Removes every matching press, so a key pressed twice within a frame is reported once and nothing
// of it is left for later callers.
bool FrameKeys::consume(Chord chord) {
  const auto before = presses_.size();
  std::erase_if(presses_, [&](const KeyPress& p) { return p.key == chord.key && matches(chord.mods, p.mods); });
  return presses_.size() != before;
}

// Leaves the presses in place, so other handlers can still consume them.
std::size_t FrameKeys::count(Chord chord) const {
  return static_cast<std::size_t>(std::count_if(presses_.begin(), presses_.end(), [&](const KeyPress& p) {
    return p.key == chord.key && matches(chord.mods, p.mods);
  }));
}

std::span<const Shortcut> table() { return kTable; }

// Puts the shortcuts with the most flags first. Otherwise file.save, with one flag, would take the
// Ctrl+Shift+S meant for file.save_as, with two. The stable sort keeps table order among equals.
std::vector<Shortcut> trial_order() {
  std::vector<Shortcut> order(kTable.begin(), kTable.end());
  std::stable_sort(order.begin(), order.end(),
                   [](const Shortcut& a, const Shortcut& b) { return flag_count(a) > flag_count(b); });
  return order;
}

std::optional<Chord> chord_of(const Shortcut& s) {
  auto key = key_from_name(s.key);
  if (!key) return std::nullopt;
  // Both command_flag and ctrl come out as Ctrl, and no table entry can ask for Alt.
  return Chord{*key, Modifiers{false, s.command_flag || s.ctrl, s.shift}};
}

// Returns command ids in trial order, not in the order the keys were pressed. A shortcut that is
// skipped does not consume its press, which stays available to the focused field.
std::vector<std::string> command_shortcuts(FrameKeys& keys, const TypingState& typing) {
  std::vector<std::string> run;
  const bool typing_now = typing.focused_field.has_value();
  const bool page_text = is_page_text_field(typing.focused_field);
  for (const Shortcut& s : trial_order()) {
    if (s.command == "view.next_view" || s.command == "view.previous_view") {
      // Without a callback the command counts as enabled.
      if (typing.command_enabled && !typing.command_enabled(s.command)) continue;
    } else if (s.command == "edit.undo" || s.command == "edit.redo") {
      if (typing_now) {
        // Only the page-text fields hand undo and redo on to the document,
        // and only while their own text is as it started.
        if (!page_text || typing.field_text_changed) continue;
        // While the field has typing of its own to redo, the key stays with the field.
        if (s.command == "edit.redo" && typing.field_typing_to_redo) continue;
        // A Ctrl+Shift+Z left over by redo also matches Ctrl+Z.
        if (s.command == "edit.undo" && typing.shift_held) continue;
      }
    } else if (typing_now && !s.while_typing) {
      continue;
    }
    auto chord = chord_of(s);
    // A key name that key_from_name does not know makes the shortcut silently inactive.
    if (!chord) continue;
    if (keys.consume(*chord)) run.emplace_back(s.command);
  }
  return run;
}

// Reports the new focus, from 0 to 2, and at most one choice. If several answering keys arrive in
// one frame, the first one tested below wins, whatever order they were pressed in.
ClosePromptOutcome close_prompt_keys(FrameKeys& keys, int focused) {
  ClosePromptOutcome out{std::clamp(focused, 0, 2), std::nullopt};
  auto choose = [&](CloseChoice c) {
    if (!out.choice) out.choice = c;
  };
  const Modifiers none{};
  const Modifiers ctrl{false, true, false};
  const Modifiers alt{true, false, false};
  const Modifiers shift{false, false, true};
  // The single | is deliberate: || would skip the second consume after a hit and leave that press
  // for other handlers. The choice uses the focus from before this frame's Tab and arrow keys.
  if (keys.consume({Key::Enter, none}) | keys.consume({Key::Space, none}))
    choose(static_cast<CloseChoice>(out.focus));
  if (keys.consume({Key::Escape, none})) choose(CloseChoice::Cancel);
  if (keys.consume({Key::D, ctrl}) | keys.consume({Key::D, alt}) | keys.consume({Key::N, alt}))
    choose(CloseChoice::DontSave);
  // Shift+Tab has to be consumed first, because the plain Tab chord would match it too and move
  // the other way.
  if (keys.consume({Key::Tab, shift})) out.focus = out.focus == 0 ? 2 : out.focus - 1;
  if (keys.consume({Key::Tab, none})) out.focus = out.focus == 2 ? 0 : out.focus + 1;
  // Arrows stop at the ends, whereas Tab wraps round from 2 to 0.
  if (keys.consume({Key::Left, none}) | keys.consume({Key::Up, none})) out.focus = std::max(out.focus - 1, 0);
  if (keys.consume({Key::Right, none}) | keys.consume({Key::Down, none})) out.focus = std::min(out.focus + 1, 2);
  return out;
}

// Holding space lends the hand tool, and remembered keeps the tool to go back to; it is empty when
// nothing is lent. keys_allowed governs V and H only, not space.
void tool_keys(state::QuickTool& quick, std::optional<state::QuickTool>& remembered, bool space_held,
               const FrameKeys& keys, bool keys_allowed) {
  const bool hand = std::holds_alternative<state::tool::Hand>(quick);
  if (remembered && !space_held) {
    // A tool chosen meanwhile wins; the memory is dropped either way.
    if (hand) quick = *remembered;
    remembered.reset();
  }
  // A press of V while space is held sets Select and clears the memory; the last step then
  // remembers Select and lends the hand again, so releasing space ends in Select. After H the hand
  // is a real choice and stays.
  if (keys_allowed) {
    if (keys.count({Key::V, {}}) > 0) {
      quick = state::tool::Select{};
      remembered.reset();
    }
    if (keys.count({Key::H, {}}) > 0) {
      quick = state::tool::Hand{};
      remembered.reset();
    }
  }
  if (space_held && !remembered && !std::holds_alternative<state::tool::Hand>(quick)) {
    remembered = quick;
    quick = state::tool::Hand{};
  }
}

// Adds up the arrow presses and consumes them, leaving those with Ctrl or Alt. Right, Shift+Right
// and Up together give {11, -1}. Opposite presses cancel out but are consumed all the same.
std::array<float, 2> nudge(FrameKeys& keys) {
  std::array<float, 2> sum{0, 0};
  std::erase_if(keys.presses_, [&](const KeyPress& p) {
    if (p.mods.ctrl || p.mods.alt) return false;
    float dx = 0, dy = 0;
    switch (p.key) {
      case Key::Left: dx = -1; break;
      case Key::Right: dx = 1; break;
      case Key::Up: dy = -1; break;
      case Key::Down: dy = 1; break;
      default: return false;
    }
    const float step = p.mods.shift ? 10.0f : 1.0f;
    sum[0] += dx * step;
    sum[1] += dy * step;
    return true;
  });
  return sum;
}

// Edges count as inside, so a point on an edge shared by two pages goes to the one listed first.
std::optional<VisiblePage> page_under(std::span<const VisiblePage> pages, std::array<float, 2> point) {
  for (const VisiblePage& p : pages)
    if (point[0] >= p.rect.left && point[0] <= p.rect.right && point[1] >= p.rect.top && point[1] <= p.rect.bottom)
      return p;
  return std::nullopt;
}

// Scales a screen position to the image's size. On a page from x = 100 to 300 with an image 1000
// wide, 150 becomes 250, and 350 becomes 1250 and is held to 1000. The lower bound on the divisor
// avoids dividing by zero for an empty rectangle.
std::array<float, 2> point_to_pixels(const ScreenRect& page, float width, float height, std::array<float, 2> point) {
  const float x = (point[0] - page.left) / std::max(page.right - page.left, 0.001f) * width;
  const float y = (point[1] - page.top) / std::max(page.bottom - page.top, 0.001f) * height;
  return {std::clamp(x, 0.0f, width), std::clamp(y, 0.0f, height)};
}

// The press alone decides the page. A release outside it is clamped to the page's edge, so a drag
// running onto the next page selects up to the border of the first.
std::optional<PixelZone> zone_from_drag(std::span<const VisiblePage> pages, std::array<float, 2> press,
                                        std::array<float, 2> release,
                                        const std::function<std::array<float, 2>(std::size_t page)>& image_size) {
  auto page = page_under(pages, press);
  if (!page) return std::nullopt;
  const auto [width, height] = image_size(page->index);
  const auto a = point_to_pixels(page->rect, width, height, press);
  const auto b = point_to_pixels(page->rect, width, height, release);
  // Taking the smaller and larger of each coordinate lets the drag run in any direction.
  PixelZone z{page->index, std::min(a[0], b[0]), std::min(a[1], b[1]), std::max(a[0], b[0]), std::max(a[1], b[1])};
  // Less than one image pixel either way counts as no zone. Written as a negated test, it turns
  // down NaN sizes too.
  if (!(z.x1 - z.x0 >= 1 && z.y1 - z.y0 >= 1)) return std::nullopt;
  return z;
}

}  // namespace quarn_desktop::shortcuts
