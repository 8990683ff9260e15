#pragma once
// Editing an XMP metadata packet as UTF-8 text, not as XML: elements and
// attributes are found by exact, case-sensitive search for their qualified
// names as the packet writes them (prefixes are not resolved), comments,
// CDATA sections and processing instructions are not told apart from
// markup, and same-named elements are not matched by nesting. Writing
// splices element text where the property stands (or into a new
// rdf:Description before the last </rdf:RDF>); a splice that would turn a
// well-formed packet into one XML readers refuse is not made. Positions are
// byte offsets into the packet.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_organize::xmp {

// How a property holds its value.
enum class XmpKind { Alt, Seq, Text };

struct Property {
  std::string_view name;        // qualified, as written: "dc:title"
  std::string_view namespace_;  // the schema's namespace URI
  XmpKind kind;
};

// The XMP property that mirrors an Info key, or none: Title, Author,
// Subject, Creator, Keywords and Producer have one.
std::optional<Property> property(std::string_view info_key);

// Where an element named `name` stands: from its "<" to just after its end
// tag (or its own "/>").
struct ElementSpan {
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const ElementSpan&) const = default;
};
std::optional<ElementSpan> element_span(std::string_view packet, std::string_view name);

// Where an attribute named `name` stands inside a tag: `start` is where the
// whitespace before the name begins, so cutting [start, close + 1) removes
// it whole; the value runs over [value, close).
struct AttributeSpan {
  std::size_t start = 0;
  std::size_t value = 0;
  std::size_t close = 0;
  char quote = '"';
  bool operator==(const AttributeSpan&) const = default;
};
std::optional<AttributeSpan> attribute_span(std::string_view packet, std::string_view name);

// One rdf:li of an array: its xml:lang value, if the start tag has one in
// quotes, and the raw text between its tags (not unescaped; empty for
// <rdf:li/>).
struct ListItem {
  std::optional<std::string> lang;
  std::string text;
  bool operator==(const ListItem&) const = default;
};
// The rdf:li items in `content` (the text between an array property's tags),
// in document order; an item whose end tag is missing ends the list.
std::vector<ListItem> list_items(std::string_view content);

// `raw` trimmed and unescaped, or none when it holds a "<" (nested markup).
std::optional<std::string> text_value(std::string_view raw);

// `text` with "&lt;", "&gt;", "&amp;", "&quot;", "&apos;" and numeric
// references ("&#65;", "&#x42;", "&#X43;", one leading "+" allowed) decoded;
// any other "&" (an unknown name, no ";" within 12 bytes, a number that is
// no Unicode scalar value) is copied as it stands.
std::string unescape(std::string_view text);

// The property's text, or none when absent, blank or holding markup. The
// first element named `name` is read (else its attribute): an Alt gives its
// x-default item (else its first); Seq and Text give their items' values,
// the empty ones left out, joined by "; "; without items the element's text.
std::optional<std::string> get_property(std::string_view packet, std::string_view name, XmpKind kind);

// The packet with the property set to `value` (escaped, one item for Alt and
// Seq; a Text attribute changed in place), or removed when `value` is empty;
// none when there is nothing to remove, nowhere to insert, or the packet is
// well-formed XML and the splice would leave it not so.
std::optional<std::string> set_property(std::string_view packet, std::string_view name,
                                        std::string_view namespace_, XmpKind kind, std::string_view value);

// The packet with a new rdf:Description holding `element` inserted before the
// last "</rdf:RDF>", or none when there is no such end tag.
std::optional<std::string> insert_description(std::string_view packet, std::string_view name,
                                              std::string_view namespace_, std::string_view element);

// Whether `packet` reads as well-formed XML through the shared reader: the
// check set_property keeps a readable packet readable by.
bool well_formed(std::string_view packet);

}  // namespace quarn_organize::xmp

namespace quarn_organize::pdfx {

// Text made safe for XMP element content and double-quoted attributes:
// characters XML cannot hold are dropped, & < > " become references, and a
// carriage return becomes "&#13;" so that XML readers keep it as it is.
std::string esc(std::string_view text);

}  // namespace quarn_organize::pdfx
