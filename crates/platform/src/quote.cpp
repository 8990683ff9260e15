#include "quarn_platform/quote.hpp"

#include <fmt/format.h>

#include <cstdint>

#include "quarn_platform/utf8.hpp"

namespace quarn_platform::quote {

namespace {

bool control(char32_t ch) {
  return ch < 0x20 || (ch >= 0x7F && ch <= 0x9F);
}

bool invisible(char32_t ch) {
  return ch == 0xAD || (ch >= 0x200B && ch <= 0x200F) || (ch >= 0x2028 && ch <= 0x202E) ||
         (ch >= 0x2060 && ch <= 0x206F) || ch == 0xFEFF;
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

std::string quoted(std::string_view text, Escape escape) {
  std::string out = "\"";
  for (std::size_t i = 0; i < text.size();) append_escaped(out, utf8::next_lossy(text, i), escape);
  out += '"';
  return out;
}

}  // namespace quarn_platform::quote
