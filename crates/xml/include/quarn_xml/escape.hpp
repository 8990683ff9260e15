#pragma once
// The one way text goes into XML this system writes (XFDF, XFA data, XMP,
// rich text, reports, the office and HTML exports): markup characters as
// entities, and what an XML reader would refuse or silently change left
// out and said so.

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

// Which characters other than tab, line feed and carriage return go.
enum class Controls : std::uint8_t {
  // C0 controls, DEL, C1 controls, U+FFFE and U+FFFF are left out: none of
  // them survives a strict reader.
  Strict,
  // As Strict, but the C1 controls stay: XML 1.0 takes them, and text
  // extracted from documents carries them as characters of its own.
  KeepC1,
  // Only what XML 1.0 refuses (the C0 controls, U+FFFE, U+FFFF) is left
  // out; DEL and the C1 controls are characters a reader keeps.
  Legal,
  // Tab and what XML 1.0 refuses (the other C0 controls, U+FFFE, U+FFFF)
  // become spaces, so that a cell keeps its word breaks; DEL and C1 stay.
  Spaces,
  // Every character stays, for a writer whose rule is to replace the markup
  // characters and nothing else (an HTML page whose reader takes them).
  All,
};

// What becomes of bytes that are no UTF-8.
enum class BadBytes : std::uint8_t {
  LeftOut,
  // U+FFFD each, so that the place of the loss shows.
  Replaced,
  // As they are, with Controls::All: the text passes byte for byte.
  Kept,
};

struct Style {
  Quoting quoting = Quoting::Text;
  // "'" as "&#39;" too, for HTML whose attributes may be single-quoted.
  bool apostrophe = false;
  // A carriage return as it is, for writers whose readers keep it as a line
  // break either way (HTML, the office formats).
  bool bare_return = false;
  Controls controls = Controls::Strict;
  BadBytes bad_bytes = BadBytes::LeftOut;
};

struct Escaped {
  std::string text;
  // Something was dropped or replaced: bytes that are no UTF-8 and the
  // characters the style's `controls` refuses.
  bool left_out = false;
};

// `utf8` with "&", "<", ">" and '"' written as entities (so the result
// serves between double quotes too); "'" stays unless the style asks.
Escaped escape(std::string_view utf8, const Style& style);
inline Escaped escape(std::string_view utf8, Quoting quoting = Quoting::Text) {
  return escape(utf8, Style{.quoting = quoting});
}

// The escaped text alone, for writers with nowhere to report a drop.
inline std::string escaped(std::string_view utf8, const Style& style) {
  return escape(utf8, style).text;
}
inline std::string escaped(std::string_view utf8, Quoting quoting = Quoting::Text) {
  return escape(utf8, quoting).text;
}

// `text` with the five predefined entities decoded, in the order "&lt;",
// "&gt;", "&quot;", "&apos;", then "&amp;" (so "&amp;lt;" gives "&lt;");
// numeric references stay as they are.
std::string unescaped(std::string_view text);

}  // namespace quarn_xml
