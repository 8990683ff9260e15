#pragma once
// The GUI toolkit's key codes. The toolkit layer translates window-system key
// events into these, and the menus compare frame input against them; the
// key-chord library sits below the toolkit, so the enumeration (key.hpp) lives
// here and the toolkit uses it as its own.

#include <string_view>

#include "weft_keymap/key.hpp"

namespace weft_keymap::toolkit {

using Key = weft_keymap::Key;

inline constexpr int key_count = chord_key_count;

// The key's short name as menus show it: "A", "0", "F10", "Escape", "Up",
// "-", "[" ... Digits are named by the digit alone, so a one-character ASCII
// letter or digit name means the key types that character.
std::string_view name(Key key);

}  // namespace weft_keymap::toolkit
