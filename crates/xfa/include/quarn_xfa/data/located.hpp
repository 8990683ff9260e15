#pragma once
// An XML text read as a tree whose nodes know where they stand in the text:
// byte ranges, qualified names as written, and the namespace declarations in
// scope. The shared reader checks the text first (well-formedness, no
// document type, node limit); only then is it walked for positions, so the
// datasets can be changed by editing bytes rather than by writing a tree.

#include <cstddef>
#include <cstdint>
#include <deque>
#include <expected>
#include <span>
#include <optional>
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
  std::string_view local;
  std::string_view ns;  // empty when none
  std::string_view value;
  bool declaration = false;  // xmlns or xmlns:p
};

struct Declaration {
  std::string_view prefix;  // empty for the default namespace
  std::string_view uri;
};

// Small and flat, since a large packet has a node for every element and
// every run of text: children are chained, attributes and declarations
// live in the tree's tables.
struct Node {
  enum class Kind : std::uint8_t { Element, Text, Comment, Instruction };
  static constexpr std::uint32_t kNone = static_cast<std::uint32_t>(-1);
  static constexpr std::size_t npos = static_cast<std::size_t>(-1);

  Kind kind = Kind::Element;
  std::uint32_t parent = kNone;
  std::uint32_t first = kNone;  // first child
  std::uint32_t next = kNone;   // next sibling
  std::uint32_t attr_begin = 0, attr_end = 0;
  std::uint32_t decl_begin = 0, decl_end = 0;
  std::size_t start = 0;   // the node's first byte
  std::size_t end = 0;     // one past its last byte
  std::string_view local;  // elements
  std::string_view ns;     // elements: the namespace URI, empty when none
  std::string_view text;   // text (references resolved, CDATA raw) and comments

  bool element() const { return kind == Kind::Element; }
};

// Views into the parsed text and into the tree's own storage: a tree lives
// no longer than the text it was parsed from, and is moved, never copied.
struct Tree {
  std::vector<Node> nodes;  // in document order; nodes[root] is the document element
  std::size_t root = 0;
  std::vector<Attr> attribute_table;
  std::vector<Declaration> declaration_table;
  std::deque<std::string> storage;  // decoded texts and values that differ from the source

  Tree() = default;
  Tree(Tree&&) = default;
  Tree& operator=(Tree&&) = default;
  Tree(const Tree&) = delete;
  Tree& operator=(const Tree&) = delete;

  const Node& at(std::size_t i) const { return nodes[i]; }
  // Children of `i` in document order: all of them, or only elements.
  std::vector<std::size_t> children(std::size_t i) const;
  std::vector<std::size_t> elements(std::size_t i) const;
  std::span<const Attr> attributes(std::size_t i) const;
  std::span<const Declaration> declared(std::size_t i) const;
  // The first element in document order (from `from`, itself included,
  // within its subtree) with this local name; `ns` given: also that namespace.
  std::size_t find(std::size_t from, std::string_view local, const std::string_view* ns = nullptr) const;
  // The namespace bindings in scope at `i`: outermost first, a prefix bound
  // again nearer in replacing the outer binding where it stood.
  std::vector<std::pair<std::string, std::string>> in_scope(std::size_t i) const;
  // The concatenated text of every text node below `i`.
  std::string deep_text(std::size_t i) const;
  // The text of `i`'s own text children.
  std::string own_text(std::size_t i) const;
};

// Whether the shared reader accepts the text within the node limit; its
// message when not. Builds nothing.
std::expected<void, std::string> well_formed(std::string_view text, std::size_t max_nodes);

// The end of an element's start tag in `text`: its '>' outside quoted
// attribute values; none when the tag is cut short.
std::optional<std::size_t> start_tag_end(std::string_view text, const Node& element);

// Element names and namespaces as a namespace-aware reader gives them; the
// reader's message when the text does not read.
std::expected<Tree, std::string> parse(std::string_view text, std::size_t max_nodes);

}  // namespace quarn_xfa::data::located
