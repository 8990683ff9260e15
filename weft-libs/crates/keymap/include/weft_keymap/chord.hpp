#pragma once
// Keyboard shortcuts: the 104 keys a shortcut may use, modifier sets, and the
// chord texts that menus show. Menus key maps by Chord, so it is hashable.

#include <fmt/format.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "weft_keymap/toolkit.hpp"

namespace weft_keymap::chord {

// The shared key enumeration; a chord uses the first 104 keys (0 to 103),
// spelling the arrows Up, Down, Left and Right.
using Key = weft_keymap::Key;

inline constexpr int key_count = chord_key_count;
static_assert(key_count == 104);

// Short name: "A", "7", "F12", "PageUp", "-", "[" ...
std::string_view name(Key key);
// Long name, also the key's debug text: "A", "Num7", "F12", "PageUp", "Minus",
// "OpenBracket" ...
std::string_view long_name(Key key);
// Reads one key name (short, long or one of the common aliases such as "esc",
// "pgdn", "↑"), ignoring ASCII case. Modifiers and separators are not read.
std::optional<Key> parse_key(std::string_view text);
// The toolkit key with the same meaning; every key has one.
toolkit::Key to_toolkit(Key key);

struct Mods {
  bool cmd = false;  // the platform's command modifier (Control on Windows and Linux)
  bool ctrl = false;
  bool alt = false;
  bool shift = false;

  bool operator==(const Mods&) const = default;
};

// How a chord is written: words ("Ctrl+Shift+S") or symbols ("⇧⌘S").
enum class Style : std::uint8_t { Words, Symbols };

struct Chord {
  Mods mods;
  Key key = Key::A;

  bool operator==(const Chord&) const = default;

  // The chord's text; a key label, when given, replaces the key's own text
  // (translated key names) while the modifiers stay.
  std::string display_key(Style style, std::optional<std::string_view> key_label) const;
  std::string display(Style style) const { return display_key(style, std::nullopt); }
};

// Debug forms written to logs, in the structure style:
//   Mods { cmd: true, ctrl: false, alt: false, shift: false }
//   Chord { mods: Mods { ... }, key: Comma }
// With `alternate` every field stands on its own line, indented by four
// spaces per level and followed by a comma.
std::string debug(const Mods& mods, bool alternate = false);
std::string debug(const Chord& chord, bool alternate = false);

}  // namespace weft_keymap::chord

template <>
struct std::hash<weft_keymap::chord::Chord> {
  std::size_t operator()(const weft_keymap::chord::Chord& c) const noexcept {
    std::size_t bits = static_cast<std::size_t>(c.key) << 4;
    bits |=
        (c.mods.cmd ? 1u : 0u) | (c.mods.ctrl ? 2u : 0u) | (c.mods.alt ? 4u : 0u) | (c.mods.shift ? 8u : 0u);
    return std::hash<std::size_t>{}(bits);
  }
};

// fmt: "{}" writes the debug form, "{:#}" its alternate (one field a line).
namespace weft_keymap::chord::detail {
struct DebugFormat {
  bool alternate = false;
  constexpr auto parse(fmt::format_parse_context& ctx) {
    auto it = ctx.begin();
    if (it != ctx.end() && *it == '#') {
      alternate = true;
      ++it;
    }
    return it;
  }
};
}  // namespace weft_keymap::chord::detail

template <>
struct fmt::formatter<weft_keymap::chord::Mods> : weft_keymap::chord::detail::DebugFormat {
  auto format(const weft_keymap::chord::Mods& m, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", weft_keymap::chord::debug(m, alternate));
  }
};
template <>
struct fmt::formatter<weft_keymap::chord::Chord> : weft_keymap::chord::detail::DebugFormat {
  auto format(const weft_keymap::chord::Chord& c, fmt::format_context& ctx) const {
    return fmt::format_to(ctx.out(), "{}", weft_keymap::chord::debug(c, alternate));
  }
};
template <>
struct fmt::formatter<weft_keymap::chord::Key> : fmt::formatter<std::string_view> {
  auto format(weft_keymap::chord::Key k, fmt::format_context& ctx) const {
    return fmt::formatter<std::string_view>::format(weft_keymap::chord::long_name(k), ctx);
  }
};
