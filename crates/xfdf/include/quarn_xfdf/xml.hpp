#pragma once
// A small XML element tree built on the shared XML reader (quarn_xml), which
// refuses document type declarations and caps depth; the node count is capped
// here, so untrusted files stay bounded.

#include <cstddef>
#include <expected>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

namespace quarn_xfdf::xml {

struct Element;

struct Text {
  std::string text;  // CDATA included
};
struct Comment {
  std::string text;
};
struct Instruction {
  std::string target;
  std::string data;
};
using Node = std::variant<std::unique_ptr<Element>, Text, Comment, Instruction>;

struct Element {
  std::string name;  // local name
  std::string ns;    // namespace URI, empty when none
  std::vector<std::pair<std::string, std::string>> attributes;  // by local name
  std::vector<std::string> attribute_ns;  // each attribute's namespace URI, empty when none
  std::vector<Node> children;

  const std::string* attribute(std::string_view local) const;
  // The first attribute of that local name in that namespace.
  const std::string* attribute_in(std::string_view ns, std::string_view local) const;
  // Child elements in document order.
  std::vector<const Element*> elements() const;
  const Element* first_child(std::string_view local) const;
  // The element's own text children, joined.
  std::string own_text() const;
};

// The root element, or the reader's message.
std::expected<std::unique_ptr<Element>, std::string> parse(std::string_view text, std::size_t max_nodes);

}  // namespace quarn_xfdf::xml
