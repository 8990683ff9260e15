#pragma once
// An XML text read as a tree whose nodes know where they stand in the text:
// byte ranges, qualified names as written, and the namespace declarations in
// scope. The shared reader checks the text first (well-formedness, no
// document type, node limit); only then is it walked for positions, so the
// datasets can be changed by editing bytes rather than by writing a tree.

#include <cstddef>
#include <expected>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarn_xfa::data::located {

inline constexpr std::string_view kDataNs = "http://www.xfa.org/schema/xfa-data/1.0/";
inline constexpr std::string_view kXdpNs = "http://ns.adobe.com/xdp/";
inline constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
inline constexpr std::string_view kXmlnsNs = "http://www.w3.org/2000/xmlns/";

struct Attr {
  std::string local;
  std::string ns;  // empty when none
  std::string value;
  bool declaration = false;  // xmlns or xmlns:p
};

struct Node {
  enum class Kind { Element, Text, Comment, Instruction };
  Kind kind = Kind::Element;
  std::size_t start = 0;  // the node's first byte
  std::size_t end = 0;    // one past its last byte
  std::size_t parent = npos;
  // Elements:
  std::string local;
  std::string ns;
  std::vector<Attr> attributes;
  std::vector<std::pair<std::string, std::string>> declared;  // (prefix, "" for default; URI)
  std::vector<std::size_t> children;
  // Text (character references resolved, CDATA raw) and comments:
  std::string text;

  static constexpr std::size_t npos = static_cast<std::size_t>(-1);
  bool element() const { return kind == Kind::Element; }
};

struct Tree {
  std::vector<Node> nodes;  // nodes[root] is the document element
  std::size_t root = 0;

  const Node& at(std::size_t i) const { return nodes[i]; }
  // Element children of `i` in document order.
  std::vector<std::size_t> elements(std::size_t i) const;
  // The first element in document order (from `from`, itself included) with
  // this local name; `ns` given: also that namespace.
  std::size_t find(std::size_t from, std::string_view local, const std::string_view* ns = nullptr) const;
  // The namespace bindings in scope at `i`: outermost first, a prefix bound
  // again nearer in replacing the outer binding where it stood.
  std::vector<std::pair<std::string, std::string>> in_scope(std::size_t i) const;
  // The concatenated text of every text node below `i`.
  std::string deep_text(std::size_t i) const;
  // The text of `i`'s own text children.
  std::string own_text(std::size_t i) const;
};

// Element names and namespaces as a namespace-aware reader gives them; the
// reader's message when the text does not read.
std::expected<Tree, std::string> parse(std::string_view text, std::size_t max_nodes);

}  // namespace quarn_xfa::data::located
