#pragma once
// The GUI toolkit's own key codes. The toolkit layer translates window-system
// key events into these, and the menus compare frame input against them; the
// key-chord library sits below the toolkit, so the enumeration lives here.

#include <cstdint>
#include <string_view>

namespace weft_keymap::toolkit {

// clang-format off
enum class Key : std::uint8_t {
  // Letters.
  A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R, S, T, U, V, W, X, Y, Z,
  // Digits of the main row.
  Num0, Num1, Num2, Num3, Num4, Num5, Num6, Num7, Num8, Num9,
  // Function keys.
  F1, F2, F3, F4, F5, F6, F7, F8, F9, F10, F11, F12, F13, F14, F15, F16, F17, F18,
  F19, F20, F21, F22, F23, F24, F25, F26, F27, F28, F29, F30, F31, F32, F33, F34, F35,
  // Named keys.
  Escape, Tab, Backspace, Enter, Space, Insert, Delete, Home, End, PageUp, PageDown,
  ArrowUp, ArrowDown, ArrowLeft, ArrowRight,
  // Punctuation, by the character each key types.
  Minus, Equals, Plus, OpenBracket, CloseBracket, Backslash, Semicolon, Quote, Backtick,
  Comma, Period, Slash, Colon, Pipe, Questionmark, Exclamationmark, OpenCurlyBracket,
  CloseCurlyBracket,
};
// clang-format on

inline constexpr int key_count = static_cast<int>(Key::CloseCurlyBracket) + 1;

// The key's short name as menus show it: "A", "0", "F10", "Escape", "Up",
// "-", "[" ... Digits are named by the digit alone, so a one-character ASCII
// letter or digit name means the key types that character.
std::string_view name(Key key);

}  // namespace weft_keymap::toolkit
