#pragma once
// A name or token in double quotes, as messages show what a user or a file
// wrote: backslash escapes for the quote, the backslash, tab, CR, LF and NUL,
// and \u{hex} for characters that would not show. Text that is not UTF-8
// shows U+FFFD for each byte that cannot be read.

#include <string>
#include <string_view>

namespace quarn_platform::quote {

// Which characters besides the named escapes are written as \u{hex}.
enum class Escape {
  // Control characters: C0, DEL and C1.
  Controls,
  // Controls, and the characters that show nothing or move text about: soft
  // hyphen, zero-width characters and direction marks (U+200B to U+200F),
  // line and paragraph separators and embeddings (U+2028 to U+202E), the
  // invisible operators and isolates (U+2060 to U+206F), and the BOM.
  Invisible,
};

// `text` quoted: "a\"b".
std::string quoted(std::string_view text, Escape escape = Escape::Invisible);
// One character as quoted() writes it between the quotes. `quote` is the
// quotation mark in use (an apostrophe for a single character, say): it is
// the one that gets a backslash.
void append_escaped(std::string& out, char32_t ch, Escape escape = Escape::Invisible, char32_t quote = U'"');

}  // namespace quarn_platform::quote
