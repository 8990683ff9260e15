#include "quarn_platform/quote.hpp"

#include <fmt/format.h>
#include <unicode/uchar.h>

#include <cstdint>

#include "quarn_platform/utf8.hpp"

namespace quarn_platform::quote {

namespace {

bool control(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

// What a reader could not see, or could not tell apart, between the quotes:
// spaces other than the plain one, marks that join the character before
// them, format characters, the characters renderers drop, and code points
// with no character assigned.
bool invisible(char32_t ch) {
  const auto c = static_cast<UChar32>(ch);
  const auto type = u_charType(c);
  // Every non-spacing and enclosing mark is grapheme-extending.
  return type == U_FORMAT_CHAR || type == U_UNASSIGNED || (ch != U' ' && u_isUWhiteSpace(c)) ||
         u_hasBinaryProperty(c, UCHAR_DEFAULT_IGNORABLE_CODE_POINT) || u_hasBinaryProperty(c, UCHAR_GRAPHEME_EXTEND);
}

}  // namespace

void append_escaped(std::string& out, char32_t ch, Escape escape, char32_t quote) {
  if (ch == quote) {
    out += '\\';
    utf8::append(out, ch);
    return;
  }
  switch (ch) {
    case '\\':
      out += "\\\\";
      return;
    case '\t':
      out += "\\t";
      return;
    case '\r':
      out += "\\r";
      return;
    case '\n':
      out += "\\n";
      return;
    case 0:
      out += "\\0";
      return;
    default:
      break;
  }
  if (control(ch) || (escape == Escape::Invisible && invisible(ch))) {
    out += fmt::format("\\u{{{:x}}}", static_cast<std::uint32_t>(ch));
    return;
  }
  utf8::append(out, ch);
}

std::string character(char32_t ch) {
  if (ch == U'\'') return "\\'";
  std::string out;
  append_escaped(out, ch, Escape::Invisible, U'"');
  return out;
}

std::string quoted(std::string_view text, Escape escape) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) append_escaped(out, utf8::next_lossy(text, i), escape);
  out += '"';
  return out;
}

}  // namespace quarn_platform::quote
