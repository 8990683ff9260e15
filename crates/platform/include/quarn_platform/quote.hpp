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
  // Controls, and the characters that show nothing, show only on another
  // character or move text about: white space other than the space,
  // combining (grapheme-extending) marks, format characters, default-
  // ignorable and unassigned code points.
  Invisible,
};

// `text` quoted: "a\"b".
std::string quoted(std::string_view text, Escape escape = Escape::Invisible);
// One character as quoted() writes it between the quotes. `quote` is the
// quotation mark in use (an apostrophe for a single character, say): it is
// the one that gets a backslash.
void append_escaped(std::string& out, char32_t ch, Escape escape = Escape::Invisible, char32_t quote = U'"');
// One character as a listing names it between double quotes: as
// append_escaped writes it, and the apostrophe gets a backslash too.
std::string character(char32_t ch);

}  // namespace quarn_platform::quote
