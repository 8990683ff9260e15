#pragma once
// The one UTF-16 codec, beside the UTF-8 one (utf8.hpp) and with the same
// rule for broken text, so that the same broken units give the same text in
// every component.
//
// Decoding: a high surrogate (U+D800..U+DBFF) followed by a low one
// (U+DC00..U+DFFF) is one character. A lone surrogate -- a high one not
// followed by a low one, or a low one with no high one before it -- is one
// ill-formed unit: a lossy reader gives one U+FFFD for it and reads the next
// unit on its own (so a lone high surrogate never swallows the character
// after it); a strict reader refuses the whole text. In byte form a trailing
// odd byte is half a unit and no character: the lossy reader leaves it out,
// as PDF readers do with a text string cut one byte short (so such a name
// still matches its whole form), and the strict reader refuses the text.
//
// Encoding: a character past U+FFFF becomes a surrogate pair; a value that is
// not a scalar (a surrogate code point, or past U+10FFFF) is written as
// U+FFFD, so what is written always decodes as well formed.
//
// Byte-order marks are the caller's to read and write: `bom` names the order
// a mark gives, and the decoders read every byte they are given (a mark left
// in reads as U+FEFF).

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "quarn_platform/utf8.hpp"

namespace quarn_platform::utf16 {

enum class Order : std::uint8_t { Big, Little };

constexpr bool is_high(char32_t u) { return u >= 0xD800 && u <= 0xDBFF; }
constexpr bool is_low(char32_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// ---- Encoding ----

// The one or two units of a character.
struct Units {
  char16_t unit[2] = {static_cast<char16_t>(utf8::kReplacement), 0};
  std::size_t count = 1;

  const char16_t* begin() const { return unit; }
  const char16_t* end() const { return unit + count; }
};

constexpr Units encode(char32_t cp) {
  if (!utf8::is_scalar(cp)) cp = utf8::kReplacement;
  Units out;
  if (cp < 0x10000) {
    out.unit[0] = static_cast<char16_t>(cp);
    return out;
  }
  const char32_t v = cp - 0x10000;
  out.unit[0] = static_cast<char16_t>(0xD800 + (v >> 10));
  out.unit[1] = static_cast<char16_t>(0xDC00 + (v & 0x3FF));
  out.count = 2;
  return out;
}

inline void append(std::u16string& out, char32_t cp) {
  for (char16_t u : encode(cp)) out.push_back(u);
}

// The units of UTF-8 text, each ill-formed UTF-8 subpart read as U+FFFD.
std::u16string from_utf8(std::string_view utf8);

// Appends the two or four bytes of `cp` in the given order.
void append_bytes(std::string& out, char32_t cp, Order order);
// The bytes of UTF-8 text (lossy as `from_utf8`), with no mark.
std::string to_bytes(std::string_view utf8, Order order);
// The units of UTF-8 text (lossy as `from_utf8`) as four upper-case hex
// digits each, the form hex strings and character maps write them in.
std::string to_hex(std::string_view utf8);

// ---- Decoding ----

// One step of decoding: the character and the units it took. A lone
// surrogate gives U+FFFD, `valid` false and a length of one unit.
struct Step {
  char32_t cp = utf8::kReplacement;
  std::size_t len = 1;
  bool valid = false;
};

// The character that starts at unit `pos` (which must be inside `units`).
Step decode(std::u16string_view units, std::size_t pos);
Step decode(std::span<const std::uint16_t> units, std::size_t pos);

// Units to UTF-8, each lone surrogate read as U+FFFD.
std::string to_utf8(std::u16string_view units);
std::string to_utf8(std::span<const std::uint16_t> units);
// Units to UTF-8; none when any surrogate is unpaired.
std::optional<std::string> to_utf8_strict(std::u16string_view units);

// Bytes in the given order to UTF-8, each lone surrogate read as U+FFFD and
// a trailing odd byte left out.
std::string bytes_to_utf8(std::span<const std::uint8_t> bytes, Order order);
std::string bytes_to_utf8(std::string_view bytes, Order order);
// Bytes to UTF-8; none for an odd count or an unpaired surrogate.
std::optional<std::string> bytes_to_utf8_strict(std::span<const std::uint8_t> bytes, Order order);

// The order a byte-order mark at the start names: FE FF big-endian, FF FE
// little-endian; none when the bytes start with neither.
std::optional<Order> bom(std::span<const std::uint8_t> bytes);
std::optional<Order> bom(std::string_view bytes);

}  // namespace quarn_platform::utf16
