#pragma once
// The one way text goes into XML this system writes (XFDF, XFA data, XMP,
// rich text, reports): markup characters as entities, and what an XML
// reader would refuse or silently change left out and said so.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarn_xml {

enum class Quoting : std::uint8_t {
  // Element content: a carriage return as "&#13;" (a reader turns a bare one
  // into a line feed); tab and line feed as they are.
  Text,
  // An attribute value (or text that may become one): tab, line feed and
  // carriage return as "&#9;", "&#10;", "&#13;", since a reader turns the
  // bare characters into spaces.
  Attribute,
};

struct Escaped {
  std::string text;
  // Something was dropped: bytes that are no UTF-8, control characters
  // other than tab, line feed and carriage return (C0, DEL and C1), and
  // U+FFFE and U+FFFF, none of which a strict reader takes.
  bool left_out = false;
};

// `utf8` with "&", "<", ">" and '"' written as entities (so the result
// serves between double quotes too); "'" stays.
Escaped escape(std::string_view utf8, Quoting quoting = Quoting::Text);

// The escaped text alone, for writers with nowhere to report a drop.
inline std::string escaped(std::string_view utf8, Quoting quoting = Quoting::Text) {
  return escape(utf8, quoting).text;
}

}  // namespace quarn_xml
