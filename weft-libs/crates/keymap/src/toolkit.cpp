/*
 * Looks up the short name of a key in a table indexed by the numeric value of Key. The entries
 * must follow the enumeration's order; a missing one would still compile, shifting later names and
 * leaving the last empty.
 */
#include "weft_keymap/toolkit.hpp"

#include <array>

namespace weft_keymap::toolkit {

namespace {
// clang-format off
constexpr std::array<std::string_view, key_count> kNames = {
    "A", "B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L", "M", "N", "O", "P", "Q", "R",
    "S", "T", "U", "V", "W", "X", "Y", "Z",
    "0", "1", "2", "3", "4", "5", "6", "7", "8", "9",
    "F1", "F2", "F3", "F4", "F5", "F6", "F7", "F8", "F9", "F10", "F11", "F12", "F13", "F14",
    "F15", "F16", "F17", "F18", "F19", "F20", "F21", "F22", "F23", "F24", "F25", "F26", "F27",
    "F28", "F29", "F30", "F31", "F32", "F33", "F34", "F35",
    "Escape", "Tab", "Backspace", "Enter", "Space", "Insert", "Delete", "Home", "End", "PageUp",
    "PageDown", "Up", "Down", "Left", "Right",
    "-", "=", "+", "[", "]", "\\", ";", "'", "`", ",", ".", "/", ":", "|", "?", "!", "{", "}",
};
// clang-format on
}  // namespace

std::string_view name(Key key) {
  const auto i = static_cast<std::size_t>(key);
  // Modifier keys start at 104, one past the last entry, and get an empty view.
  return i < kNames.size() ? kNames[i] : std::string_view{};
}

}  // namespace weft_keymap::toolkit
