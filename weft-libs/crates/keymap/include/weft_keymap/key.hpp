#pragma once
// The one key enumeration of the toolkit and the key-chord library. It sits in
// its own namespace with no functions beside it, so each library's own name
// lookups (chord::name, toolkit::name, tk::key_name) stay unambiguous when a
// caller sees more than one of them.

#include <cstdint>

namespace weft_keymap {

// Declaration order is part of the contract: the 104 keys a shortcut may use
// are numbered 0 to 103; the modifier keys follow, since menus track Alt taps.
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
  // Modifier keys on their own; never part of a chord.
  ShiftLeft, ShiftRight, ControlLeft, ControlRight, AltLeft, AltRight, SuperLeft, SuperRight,
  // The arrow keys as chords spell them.
  Up = ArrowUp, Down = ArrowDown, Left = ArrowLeft, Right = ArrowRight,
};
// clang-format on

// Keys a shortcut may use: everything before the modifier keys.
inline constexpr int chord_key_count = static_cast<int>(Key::CloseCurlyBracket) + 1;

}  // namespace weft_keymap
