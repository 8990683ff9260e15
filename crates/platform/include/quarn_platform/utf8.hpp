#pragma once
// The one UTF-8 codec. Every reader of UTF-8 text decodes with the same rule:
// a sequence is well formed only when it is the shortest form of a Unicode
// scalar value, so overlong forms, surrogate halves (U+D800..U+DFFF) and
// values past U+10FFFF are refused everywhere alike. A strict reader stops at
// the first ill-formed sequence; a lossy reader replaces each maximal
// ill-formed subpart (the longest prefix of what could have begun a
// well-formed sequence, at least one byte) with one U+FFFD, so that the same
// broken bytes give the same text in every component.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_platform::utf8 {

inline constexpr char32_t kReplacement = U'\uFFFD';

// True for a Unicode scalar value: not a surrogate, not past U+10FFFF.
constexpr bool is_scalar(char32_t cp) {
  return cp <= 0x10FFFF && (cp < 0xD800 || cp > 0xDFFF);
}

// One step of decoding: the code point and the bytes it took. An ill-formed
// sequence gives U+FFFD, `valid` false and the length of its maximal subpart.
struct Step {
  char32_t cp = kReplacement;
  std::size_t len = 1;
  bool valid = false;
};

// The sequence that starts at byte `pos` (which must be inside `s`).
Step decode(std::string_view s, std::size_t pos);

// The sequence that ends just before byte `end` (0 < end <= s.size()), for
// reading text from its end: the well-formed sequence of up to four bytes
// that ends there, or else the last byte alone, ill formed, as U+FFFD.
Step decode_before(std::string_view s, std::size_t end);

// Strict: the code point at `pos`, advancing past it; none (and `pos` left
// where it was) when the sequence there is ill formed.
inline std::optional<char32_t> next(std::string_view s, std::size_t& pos) {
  const Step step = decode(s, pos);
  if (!step.valid) return std::nullopt;
  pos += step.len;
  return step.cp;
}

// Lossy: the code point at `pos`, or U+FFFD for an ill-formed subpart;
// always advances.
inline char32_t next_lossy(std::string_view s, std::size_t& pos) {
  const Step step = decode(s, pos);
  pos += step.len;
  return step.cp;
}

// True when every byte belongs to a well-formed sequence.
bool valid(std::string_view s);

// The scalar values of well-formed text; none for anything else.
std::optional<std::u32string> decode_strict(std::string_view s);
// The scalar values, each ill-formed subpart read as U+FFFD.
std::u32string decode_lossy(std::string_view s);
// UTF-16 for libraries that take it (ICU), each ill-formed subpart read as
// U+FFFD, with the byte offset in `s` where each unit's character starts
// (both units of a surrogate pair share one), followed by s.size().
struct Utf16 {
  std::u16string units;
  std::vector<std::size_t> byte_at;
};
Utf16 to_utf16_mapped(std::string_view s);
// The text made well formed: valid sequences kept byte for byte, each
// ill-formed subpart replaced by U+FFFD. `replaced`, when given, receives
// how many replacements were made.
std::string lossy(std::string_view s, std::size_t* replaced = nullptr);

// Appends the UTF-8 form of `cp`. A surrogate or a value past U+10FFFF has
// none and is written as U+FFFD, so the output is always well formed.
inline void append(std::string& out, char32_t cp) {
  if (!is_scalar(cp)) cp = kReplacement;
  if (cp < 0x80) {
    out += static_cast<char>(cp);
  } else if (cp < 0x800) {
    out += static_cast<char>(0xC0 | (cp >> 6));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else if (cp < 0x10000) {
    out += static_cast<char>(0xE0 | (cp >> 12));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  } else {
    out += static_cast<char>(0xF0 | (cp >> 18));
    out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
    out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
    out += static_cast<char>(0x80 | (cp & 0x3F));
  }
}

inline std::string encode(char32_t cp) {
  std::string out;
  append(out, cp);
  return out;
}

inline std::string encode(std::u32string_view text) {
  std::string out;
  out.reserve(text.size());
  for (char32_t cp : text) append(out, cp);
  return out;
}

}  // namespace quarn_platform::utf8
