#pragma once
// Editing an XMP metadata packet as text. Reading goes through the shared XML
// reader, so comments, CDATA and namespace prefixes are understood; writing
// splices element text into the packet where the property stands (or before
// the last </rdf:RDF>), and an edit whose result would not be well-formed
// XML is refused, leaving the caller's packet as it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>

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

// The property's text, trimmed, or none when absent, blank, holding markup,
// or when the packet is not well-formed XML up to the property. An Alt gives
// its x-default item (else its first); Seq and Text give their non-empty
// items joined by "; ". `name` is matched on its namespace: the prefixes
// dc, xmp, pdf, pdfaid, pdfxid, rdf and x stand for the namespaces XMP gives
// them, whatever prefix the packet itself uses.
std::optional<std::string> get_property(std::string_view packet, std::string_view name, XmpKind kind);

// The packet with the property set to `value` (escaped, one item for Alt and
// Seq), or removed when `value` is empty; none when there is nothing to
// remove, nowhere to insert, or the result would not be well-formed XML.
std::optional<std::string> set_property(std::string_view packet, std::string_view name,
                                        std::string_view namespace_, XmpKind kind, std::string_view value);

// The packet with a new rdf:Description holding `element` inserted before the
// last "</rdf:RDF>", or none when there is no such end tag.
std::optional<std::string> insert_description(std::string_view packet, std::string_view name,
                                              std::string_view namespace_, std::string_view element);

// Whether `packet` reads as well-formed XML through the shared reader.
bool well_formed(std::string_view packet);

}  // namespace quarn_organize::xmp

namespace quarn_organize::pdfx {

// Text made safe for XMP element content and double-quoted attributes:
// characters XML cannot hold are dropped, & < > " become references.
std::string esc(std::string_view text);

}  // namespace quarn_organize::pdfx
