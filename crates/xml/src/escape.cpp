/*
 * Turns UTF-8 text into XML-ready text one character at a time, and decodes the predefined
 * entities again. For each decoded character fate() settles whether it is carried, dropped or made
 * a space, and just the carried ones reach the switch that writes entities. Bytes that don't
 * decode are settled before that by the style's bad_bytes.
 */
#include "quarn_xml/escape.hpp"

#include "quarn_platform/utf8.hpp"

namespace quarn_xml {

namespace {

enum class Fate : std::uint8_t { Carried, Dropped, Space };

// Tab, line feed and carriage return are decided by the caller's quoting.
Fate fate(char32_t c, Controls controls) {
  if (c == '\n' || c == '\r') return Fate::Carried;
  const bool c0 = c < 0x20;
  const bool noncharacter = c == 0xFFFE || c == 0xFFFF;
  switch (controls) {
    case Controls::Strict:
      if (c == '\t') return Fate::Carried;
      // U+0085 shows the difference between modes: dropped here, carried under KeepC1, where DEL
      // is the only one of this range to go.
      return c0 || (c >= 0x7F && c <= 0x9F) || noncharacter ? Fate::Dropped : Fate::Carried;
    case Controls::KeepC1:
      if (c == '\t') return Fate::Carried;
      return c0 || c == 0x7F || noncharacter ? Fate::Dropped : Fate::Carried;
    case Controls::Legal:
      if (c == '\t') return Fate::Carried;
      return c0 || noncharacter ? Fate::Dropped : Fate::Carried;
    case Controls::Spaces:
      // Tab has no exception here, unlike in the cases above: it counts as a C0 control and
      // becomes a space.
      return c0 || noncharacter ? Fate::Space : Fate::Carried;
    case Controls::All:
      return Fate::Carried;
  }
  return Fate::Dropped;
}

}  // namespace

Escaped escape(std::string_view utf8, const Style& style) {
  Escaped out;
  out.text.reserve(utf8.size());
  const bool attribute = style.quoting == Quoting::Attribute;
  std::size_t pos = 0;
  while (pos < utf8.size()) {
    const auto step = quarn_platform::utf8::decode(utf8, pos);
    const std::string_view bytes = utf8.substr(pos, step.len);
    pos += step.len;
    if (!step.valid) {
      // Kept bytes are no loss, so left_out stays as it was.
      if (style.bad_bytes == BadBytes::Kept) {
        out.text += bytes;
        continue;
      }
      out.left_out = true;
      if (style.bad_bytes == BadBytes::Replaced)
        quarn_platform::utf8::append(out.text, quarn_platform::utf8::kReplacement);
      continue;
    }
    switch (fate(step.cp, style.controls)) {
      case Fate::Carried:
        break;
      case Fate::Dropped:
        out.left_out = true;
        continue;
      case Fate::Space:
        // A tab is a space by the style's choice, not a loss.
        if (step.cp != '\t') out.left_out = true;
        out.text += ' ';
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
      case '\'':
        out.text += style.apostrophe ? std::string_view("&#39;") : bytes;
        break;
      case '\r':
        out.text += style.bare_return ? bytes : std::string_view("&#13;");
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

std::string unescaped(std::string_view text) {
  std::string s(text);
  const auto replace_all = [&s](std::string_view from, std::string_view to) {
    // The search resumes after the replacement, so decoded text is not decoded again by the same
    // pass: "&amp;amp;" gives "&amp;".
    for (std::size_t at = 0; (at = s.find(from, at)) != std::string::npos; at += to.size())
      s.replace(at, from.size(), to);
  };
  replace_all("&lt;", "<");
  replace_all("&gt;", ">");
  replace_all("&quot;", "\"");
  replace_all("&apos;", "'");
  // Has to come last: run first, it would turn "&amp;lt;" into "&lt;", which the "&lt;" pass would
  // then decode to "<".
  replace_all("&amp;", "&");
  return s;
}

}  // namespace quarn_xml
