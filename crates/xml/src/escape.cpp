#include "quarn_xml/escape.hpp"

#include "quarn_platform/utf8.hpp"

namespace quarn_xml {

namespace {

bool carried(char32_t c) {
  if (c == '\t' || c == '\n' || c == '\r') return true;
  if (c < 0x20 || (c >= 0x7F && c <= 0x9F)) return false;
  return c != 0xFFFE && c != 0xFFFF;
}

}  // namespace

Escaped escape(std::string_view utf8, Quoting quoting) {
  Escaped out;
  out.text.reserve(utf8.size());
  const bool attribute = quoting == Quoting::Attribute;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto step = quarn_platform::utf8::decode(utf8, pos);
    const std::string_view bytes = utf8.substr(pos, step.len);
    pos += step.len;
    if (!step.valid || !carried(step.cp)) {
      out.left_out = true;
      continue;
    }
    switch (step.cp) {
      case '&':
        out.text += "&amp;";
        break;
      case '<':
        out.text += "&lt;";
        break;
      case '>':
        out.text += "&gt;";
        break;
      case '"':
        out.text += "&quot;";
        break;
      case '\r':
        out.text += "&#13;";
        break;
      case '\t':
        out.text += attribute ? std::string_view("&#9;") : bytes;
        break;
      case '\n':
        out.text += attribute ? std::string_view("&#10;") : bytes;
        break;
      default:
        out.text += bytes;
    }
  }
  return out;
}

}  // namespace quarn_xml
