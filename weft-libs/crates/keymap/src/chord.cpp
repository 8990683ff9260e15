/*
 * Turns keys and chords into text and reads single key names back. The table kKeys, indexed by the
 * numeric value of Key, gives each chord key its two names; kAliases adds spellings that only
 * parse_key consults. Display texts, debug forms and parsing all draw on kKeys, so its rows must
 * stay in the declaration order of the enumeration. Nothing here changes after start-up: results
 * are views of static text or newly built strings.
 */
#include "weft_keymap/chord.hpp"

#include <array>
#include <utility>

namespace weft_keymap::chord {

namespace {

// One row of kKeys. Both views point at string literals, so what name and long_name hand out stays
// valid for the whole run.
struct Names {
  std::string_view name;
  std::string_view long_name;
};

// clang-format off
constexpr std::array<Names, key_count> kKeys = {{
    {"A", "A"}, {"B", "B"}, {"C", "C"}, {"D", "D"}, {"E", "E"}, {"F", "F"}, {"G", "G"},
    {"H", "H"}, {"I", "I"}, {"J", "J"}, {"K", "K"}, {"L", "L"}, {"M", "M"}, {"N", "N"},
    {"O", "O"}, {"P", "P"}, {"Q", "Q"}, {"R", "R"}, {"S", "S"}, {"T", "T"}, {"U", "U"},
    {"V", "V"}, {"W", "W"}, {"X", "X"}, {"Y", "Y"}, {"Z", "Z"},
    {"0", "Num0"}, {"1", "Num1"}, {"2", "Num2"}, {"3", "Num3"}, {"4", "Num4"},
    {"5", "Num5"}, {"6", "Num6"}, {"7", "Num7"}, {"8", "Num8"}, {"9", "Num9"},
    {"F1", "F1"}, {"F2", "F2"}, {"F3", "F3"}, {"F4", "F4"}, {"F5", "F5"}, {"F6", "F6"},
    {"F7", "F7"}, {"F8", "F8"}, {"F9", "F9"}, {"F10", "F10"}, {"F11", "F11"}, {"F12", "F12"},
    {"F13", "F13"}, {"F14", "F14"}, {"F15", "F15"}, {"F16", "F16"}, {"F17", "F17"},
    {"F18", "F18"}, {"F19", "F19"}, {"F20", "F20"}, {"F21", "F21"}, {"F22", "F22"},
    {"F23", "F23"}, {"F24", "F24"}, {"F25", "F25"}, {"F26", "F26"}, {"F27", "F27"},
    {"F28", "F28"}, {"F29", "F29"}, {"F30", "F30"}, {"F31", "F31"}, {"F32", "F32"},
    {"F33", "F33"}, {"F34", "F34"}, {"F35", "F35"},
    {"Escape", "Escape"}, {"Tab", "Tab"}, {"Backspace", "Backspace"}, {"Enter", "Enter"},
    {"Space", "Space"}, {"Insert", "Insert"}, {"Delete", "Delete"}, {"Home", "Home"},
    {"End", "End"}, {"PageUp", "PageUp"}, {"PageDown", "PageDown"}, {"Up", "Up"},
    {"Down", "Down"}, {"Left", "Left"}, {"Right", "Right"},
    {"-", "Minus"}, {"=", "Equals"}, {"+", "Plus"}, {"[", "OpenBracket"},
    {"]", "CloseBracket"}, {"\\", "Backslash"}, {";", "Semicolon"}, {"'", "Quote"},
    {"`", "Backtick"}, {",", "Comma"}, {".", "Period"}, {"/", "Slash"}, {":", "Colon"},
    {"|", "Pipe"}, {"?", "Questionmark"}, {"!", "Exclamationmark"},
    {"{", "OpenCurlyBracket"}, {"}", "CloseCurlyBracket"},
}};
// clang-format on

// Names people and other programs write for keys, tried after the key's own
// names, in this order.
// clang-format off
constexpr std::array<std::pair<std::string_view, Key>, 28> kAliases = {{
    {"esc", Key::Escape},      {"⎋", Key::Escape},       {"return", Key::Enter},
    {"⏎", Key::Enter},         {"↩", Key::Enter},        {"del", Key::Delete},
    {"⌦", Key::Delete},        {"⌫", Key::Backspace},    {"⇥", Key::Tab},
    {"pgup", Key::PageUp},     {"pgdn", Key::PageDown},  {"page up", Key::PageUp},
    {"page down", Key::PageDown}, {"arrowup", Key::Up},  {"arrowdown", Key::Down},
    {"arrowleft", Key::Left},  {"arrowright", Key::Right}, {"↑", Key::Up},
    {"↓", Key::Down},          {"←", Key::Left},         {"→", Key::Right},
    {"spacebar", Key::Space},  {"ins", Key::Insert},     {"equal", Key::Equals},
    {"grave", Key::Backtick},  {"backquote", Key::Backtick}, {"apostrophe", Key::Quote},
    {"−", Key::Minus},
}};
// clang-format on

char ascii_lower(char c) {
  // Plain range arithmetic keeps the result independent of the locale and leaves the bytes of
  // UTF-8 sequences alone: 'G' becomes 'g', while "⎋" passes through unchanged.
  return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool equal_ascii_ci(std::string_view a, std::string_view b) {
  // Sizes are in bytes, and folding never changes a length, so texts of different size cannot
  // match. The check also keeps b[i] in range below.
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (ascii_lower(a[i]) != ascii_lower(b[i])) return false;
  }
  return true;
}

// The modifier keys of the shared enumeration are no chord keys: no names.
const Names& names_of(Key key) {
  // Static because the function returns a reference, which must outlive the call.
  static constexpr Names kNone{};
  const auto i = static_cast<std::size_t>(key);
  // CloseCurlyBracket is 103, the last valid index. ShiftLeft is 104 and already gets the empty
  // pair.
  return i < kKeys.size() ? kKeys[i] : kNone;
}

// Appends the modifiers at nesting level `depth`. In the alternate form fields are indented by 4 *
// (depth + 1) spaces and the closing brace by 4 * depth, so depth 1 gives 8 and 4. The opening
// "Mods {" gets no indent, because a caller may already have written "mods: " on that line. The
// compact form ignores the depth.
void append_debug(std::string& out, const Mods& m, bool alternate, int depth) {
  const std::pair<std::string_view, bool> fields[] = {
      {"cmd", m.cmd}, {"ctrl", m.ctrl}, {"alt", m.alt}, {"shift", m.shift}};
  out += "Mods {";
  if (alternate) {
    const std::string indent(4 * (depth + 1), ' ');
    out += '\n';
    for (const auto& [name, on] : fields) {
      out += indent;
      out += name;
      out += on ? ": true,\n" : ": false,\n";
    }
    out.append(4 * depth, ' ');
    out += '}';
    return;
  }
  // The first field is set off from the brace by a space, later ones by a comma and a space, so
  // the compact form has no trailing comma.
  bool first = true;
  for (const auto& [name, on] : fields) {
    out += first ? " " : ", ";
    first = false;
    out += name;
    out += on ? ": true" : ": false";
  }
  out += " }";
}

}  // namespace

std::string_view name(Key key) {
  return names_of(key).name;
}

std::string_view long_name(Key key) {
  return names_of(key).long_name;
}

// Scans kKeys row by row, then the aliases, and returns the first match. The row index is the
// key's value: "7" and "num7" both stop at row 33, which is Key::Num7. The whole text has to
// match, without trimming, and an empty text finds nothing because no row or alias is empty.
std::optional<Key> parse_key(std::string_view text) {
  for (int i = 0; i < key_count; ++i) {
    const Names& n = kKeys[static_cast<std::size_t>(i)];
    if (equal_ascii_ci(text, n.name) || equal_ascii_ci(text, n.long_name)) {
      return static_cast<Key>(i);
    }
  }
  for (const auto& [alias, key] : kAliases) {
    if (equal_ascii_ci(text, alias)) return key;
  }
  return std::nullopt;
}

toolkit::Key to_toolkit(Key key) {
  // One enumeration serves both; the chord spellings of the arrows are the
  // toolkit's arrow keys.
  static_assert(toolkit::key_count == key_count);
  static_assert(Key::Up == toolkit::Key::ArrowUp && Key::Right == toolkit::Key::ArrowRight);
  // Both Key names denote the same type, so the value passes through as it is, modifier keys
  // included.
  return key;
}

// Writes the modifiers in a fixed order, then the key. A label that is present wins even when it
// is empty, leaving the modifiers alone.
std::string Chord::display_key(Style style, std::optional<std::string_view> key_label) const {
  std::string out;
  std::string_view key_text;
  if (style == Style::Words) {
    // Both flags share one word, so cmd and ctrl together with H read "Ctrl+H". Chords that differ
    // only in which of the two is set have the same text here but still compare unequal.
    if (mods.cmd || mods.ctrl) out += "Ctrl+";
    if (mods.alt) out += "Alt+";
    if (mods.shift) out += "Shift+";
    // These two texts have a space that name() lacks; parse_key reads them back through the
    // aliases "page up" and "page down".
    switch (key) {
      case Key::PageUp:
        key_text = "Page Up";
        break;
      case Key::PageDown:
        key_text = "Page Down";
        break;
      default:
        key_text = name(key);
        break;
    }
  } else {
    // Symbols follow the order of macOS menus, with command last and no separators: cmd, shift and
    // S give "⇧⌘S".
    if (mods.ctrl) out += "⌃";
    if (mods.alt) out += "⌥";
    if (mods.shift) out += "⇧";
    if (mods.cmd) out += "⌘";
    switch (key) {
      case Key::Escape:
        key_text = "⎋";
        break;
      case Key::Tab:
        key_text = "⇥";
        break;
      case Key::Backspace:
        key_text = "⌫";
        break;
      case Key::Enter:
        key_text = "⏎";
        break;
      case Key::Delete:
        key_text = "⌦";
        break;
      case Key::PageUp:
        key_text = "Page Up";
        break;
      case Key::PageDown:
        key_text = "Page Down";
        break;
      case Key::Up:
        key_text = "↑";
        break;
      case Key::Down:
        key_text = "↓";
        break;
      case Key::Left:
        key_text = "←";
        break;
      case Key::Right:
        key_text = "→";
        break;
      default:
        key_text = name(key);
        break;
    }
  }
  out += key_label ? *key_label : key_text;
  return out;
}

std::string debug(const Mods& mods, bool alternate) {
  std::string out;
  append_debug(out, mods, alternate, 0);
  return out;
}

std::string debug(const Chord& chord, bool alternate) {
  std::string out = "Chord {";
  if (alternate) {
    out += "\n    mods: ";
    // Depth 1, because the modifiers are a field of the chord: their fields land at eight spaces
    // and their closing brace at four, in line with "mods:".
    append_debug(out, chord.mods, true, 1);
    out += ",\n    key: ";
    out += long_name(chord.key);
    out += ",\n}";
  } else {
    out += " mods: ";
    append_debug(out, chord.mods, false, 0);
    out += ", key: ";
    out += long_name(chord.key);
    out += " }";
  }
  return out;
}

}  // namespace weft_keymap::chord
