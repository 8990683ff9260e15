/*
 * Reads XML into a flat table of nodes that remember their byte range in the source, so that
 * callers can edit the text in place. Parsing takes two passes: the shared reader judges the text
 * and counts its nodes, then a simple scanner walks the accepted text and records offsets, names
 * and namespaces. Nodes refer to each other, and to their attributes and declarations, by index.
 * Names and values are views, either into the source or into strings the tree stores, so the
 * source must outlive the tree. The queries follow these links or rely on document order.
 */
#include "quarn_xfa/data/located.hpp"

#include <fmt/format.h>

#include <charconv>
#include <limits>

#include "quarn_platform/utf8.hpp"
#include "quarn_xml/reader.hpp"

namespace quarn_xfa::data::located {
namespace {

bool space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Character and entity references resolved; line ends made line feeds;
// in attribute values white space characters become spaces, as a reader does.
std::string unescape(std::string_view raw, bool attribute) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
    // A carriage return and the line feed after it are one line end: both bytes are consumed and
    // one character comes out.
    if (c == '\r') {
      if (i + 1 < raw.size() && raw[i + 1] == '\n') ++i;
      out += attribute ? ' ' : '\n';
      continue;
    }
    if (attribute && (c == '\n' || c == '\t')) {
      out += ' ';
      continue;
    }
    if (c != '&') {
      out += c;
      continue;
    }
    const std::size_t semi = raw.find(';', i);
    // An ampersand with no semicolon anywhere after it is kept as plain text.
    if (semi == std::string_view::npos) {
      out += c;
      continue;
    }
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "lt")
      out += '<';
    else if (ref == "gt")
      out += '>';
    else if (ref == "amp")
      out += '&';
    else if (ref == "apos")
      out += '\'';
    else if (ref == "quot")
      out += '"';
    else if (!ref.empty() && ref[0] == '#') {
      // For `&#x41;` the digits are 41 in base 16, so an A is appended; `&#65;` is read in base 10
      // and gives the same. The character goes straight to the output, so a line feed written as
      // `&#10;` survives even in an attribute value.
      const bool hex = ref.size() > 1 && ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      quarn_platform::utf8::append(out, static_cast<char32_t>(cp));
    } else {
      // Other named references are copied as written, with ampersand and semicolon.
      out += raw.substr(i, semi - i + 1);
    }
    i = semi;
  }
  return out;
}

// Lets the shared reader judge the text without building anything: nodes
// are counted as the data tree would count them, a run of text once.
struct Checker : quarn_xml::Handler {
  std::size_t nodes = 0;
  std::size_t elements = 0;
  std::size_t max_nodes = 0;
  // Set while the latest event was text, so a run that arrives in several calls adds one node.
  // Tags, comments and instructions end the run.
  bool in_text = false;
  std::string failure;

  // Exactly max_nodes nodes pass. The next one records the message and returns false, which stops
  // the reader.
  bool count() {
    if (++nodes > max_nodes) {
      failure = fmt::format("the file holds more than {} XML nodes", max_nodes);
      return false;
    }
    return true;
  }
  bool start(quarn_xml::Name, std::span<const quarn_xml::Attribute>) override {
    in_text = false;
    ++elements;
    return count();
  }
  bool end(quarn_xml::Name) override {
    in_text = false;
    return true;
  }
  bool text(std::string_view) override {
    if (in_text) return true;
    in_text = true;
    return count();
  }
  bool comment(std::string_view) override {
    in_text = false;
    return count();
  }
  bool instruction(std::string_view, std::string_view) override {
    in_text = false;
    return count();
  }
};

// Walks a text the reader has accepted, so its markup is known to be sound.
struct Scanner {
  std::string_view text;
  Tree tree;
  struct Open {
    std::uint32_t index;
    std::uint32_t last = Node::kNone;  // its last child so far
  };
  // Elements whose end tag has not been met, outermost first; the last one is the parent of
  // whatever is added next.
  std::vector<Open> open;
  bool rooted = false;
  std::size_t pos = 0;

  // The decoded form of `raw`: a view of the source when nothing changes.
  std::string_view decoded(std::string_view raw, bool attribute) {
    if (raw.find_first_of(attribute ? std::string_view("&\r\n\t") : std::string_view("&\r")) ==
        std::string_view::npos) {
      return raw;
    }
    // The view points into the stored string, so strings in storage must keep their addresses
    // while others are added and when the tree is moved out.
    return tree.storage.emplace_back(unescape(raw, attribute));
  }

  // Links are indices because the vector may move its nodes as it grows. The parent or the
  // previous sibling is pointed at `index` before the push, which holds because push_back puts the
  // node exactly there. Remembering the last child spares a walk along the siblings.
  std::uint32_t add(Node node) {
    const auto index = static_cast<std::uint32_t>(tree.nodes.size());
    if (!open.empty()) {
      Open& parent = open.back();
      node.parent = parent.index;
      if (parent.last == Node::kNone)
        tree.nodes[parent.index].first = index;
      else
        tree.nodes[parent.last].next = index;
      parent.last = index;
    }
    tree.nodes.push_back(node);
    return index;
  }

  // Searches from the inside out: first the declarations from own_begin on, which belong to the
  // tag being read and are not on the stack yet, then those of the open elements, innermost first.
  // An empty prefix finds the default namespace; an undeclared one gives an empty view.
  std::string_view resolve(std::uint32_t own_begin, std::string_view prefix) {
    if (prefix == "xml") return kXmlNs;
    const auto& table = tree.declaration_table;
    for (std::size_t k = own_begin; k < table.size(); ++k) {
      if (table[k].prefix == prefix) return table[k].uri;
    }
    for (auto it = open.rbegin(); it != open.rend(); ++it) {
      const Node& n = tree.nodes[it->index];
      for (std::uint32_t k = n.decl_begin; k < n.decl_end; ++k) {
        if (table[k].prefix == prefix) return table[k].uri;
      }
    }
    return {};
  }

  void start_tag(std::size_t at) {
    const std::size_t i = at + 1;
    // A closing bracket inside a quoted value does not end the tag, so the loop tracks which quote
    // character is open.
    char quote = 0;
    std::size_t close = i;
    for (; close < text.size(); ++close) {
      const char c = text[close];
      if (quote) {
        if (c == quote) quote = 0;
      } else if (c == '"' || c == '\'') {
        quote = c;
      } else if (c == '>') {
        break;
      }
    }
    const bool empty = close > at && text[close - 1] == '/';
    std::size_t n = i;
    while (n < close && !space(text[n]) && text[n] != '/' && text[n] != '>') ++n;
    const std::string_view qname = text.substr(i, n - i);
    Node node;
    node.start = at;
    // For now the end lies just past the start tag; run() moves it past the end tag once that is
    // met.
    node.end = close + 1;
    // An element's declarations and attributes lie side by side in the shared tables, since
    // nothing else is appended while its tag is read. A begin and an end index are therefore
    // enough to find them.
    node.decl_begin = static_cast<std::uint32_t>(tree.declaration_table.size());
    node.attr_begin = static_cast<std::uint32_t>(tree.attribute_table.size());
    std::size_t p = n;
    while (p < close) {
      while (p < close && (space(text[p]) || text[p] == '/')) ++p;
      if (p >= close) break;
      std::size_t eq = p;
      while (eq < close && text[eq] != '=' && !space(text[eq])) ++eq;
      const std::string_view name = text.substr(p, eq - p);
      while (eq < close && text[eq] != '=') ++eq;
      std::size_t q = eq + 1;
      while (q < close && space(text[q])) ++q;
      if (q >= close) break;
      const char mark = text[q];
      const std::size_t vend = text.find(mark, q + 1);
      if (vend == std::string_view::npos || vend > close) break;
      const std::string_view value = decoded(text.substr(q + 1, vend - q - 1), true);
      Attr attr{name, {}, value, false};
      if (name == "xmlns" || name.starts_with("xmlns:")) {
        // A declaration stays among the attributes, marked as such, and also feeds the table that
        // resolve() searches. `xmlns:p` is stored there under the prefix p, plain `xmlns` under
        // the empty prefix.
        attr.declaration = true;
        attr.local = name == "xmlns" ? name : name.substr(6);
        attr.ns = kXmlnsNs;
        tree.declaration_table.push_back({name == "xmlns" ? std::string_view() : name.substr(6), value});
      }
      tree.attribute_table.push_back(attr);
      p = vend + 1;
    }
    node.decl_end = static_cast<std::uint32_t>(tree.declaration_table.size());
    node.attr_end = static_cast<std::uint32_t>(tree.attribute_table.size());
    const std::size_t colon = qname.find(':');
    node.local = colon == std::string_view::npos ? qname : qname.substr(colon + 1);
    // Prefixes are resolved after the whole tag has been read, because a declaration may stand
    // after the name or attribute that uses it. An element without a prefix takes the default
    // namespace.
    node.ns = resolve(node.decl_begin,
                      colon == std::string_view::npos ? std::string_view() : qname.substr(0, colon));
    for (std::uint32_t k = node.attr_begin; k < node.attr_end; ++k) {
      Attr& attr = tree.attribute_table[k];
      if (attr.declaration) continue;
      const std::size_t c = attr.local.find(':');
      // The default namespace does not apply to attributes, so one without a prefix keeps an empty
      // namespace.
      if (c == std::string_view::npos) continue;
      attr.ns = resolve(node.decl_begin, attr.local.substr(0, c));
      attr.local = attr.local.substr(c + 1);
    }
    const std::uint32_t index = add(node);
    if (!rooted) {
      tree.root = index;
      rooted = true;
    }
    // Pushed after add(), which would otherwise make the element its own parent.
    if (!empty) open.push_back({index});
    pos = close + 1;
  }

  void leaf(Node::Kind kind, std::size_t start, std::size_t end, std::string_view content) {
    // Text, comments and instructions outside the root have no parent and are left out of the
    // tree.
    if (open.empty()) return;
    Node node;
    node.kind = kind;
    node.start = start;
    node.end = end;
    node.text = content;
    add(node);
  }

  void run() {
    while (pos < text.size()) {
      if (text[pos] != '<') {
        std::size_t next = text.find('<', pos);
        if (next == std::string_view::npos) next = text.size();
        if (!open.empty()) leaf(Node::Kind::Text, pos, next, decoded(text.substr(pos, next - pos), false));
        pos = next;
        continue;
      }
      const std::string_view rest = text.substr(pos);
      const auto until = [&](std::string_view close) {
        const std::size_t e = text.find(close, pos);
        return e == std::string_view::npos ? text.size() : e + close.size();
      };
      // Comments and CDATA sections also begin with the two characters of the general declaration
      // case further down, so they must be tested before it.
      if (rest.starts_with("<!--")) {
        const std::size_t e = until("-->");
        // Four opening and three closing characters come off: a comment of 9 bytes has 2 bytes of
        // content.
        leaf(Node::Kind::Comment, pos, e, text.substr(pos + 4, e - pos - 7));
        pos = e;
      } else if (rest.starts_with("<![CDATA[")) {
        // Nine opening and three closing characters come off, so a section of 13 bytes holds 1.
        // References inside are not resolved.
        const std::size_t e = until("]]>");
        // Raw, but with line ends made line feeds as everywhere else.
        std::string_view raw = text.substr(pos + 9, e - pos - 12);
        if (raw.find('\r') != std::string_view::npos) {
          std::string lines;
          for (std::size_t k = 0; k < raw.size(); ++k) {
            if (raw[k] == '\r') {
              if (k + 1 < raw.size() && raw[k + 1] == '\n') ++k;
              lines += '\n';
            } else {
              lines += raw[k];
            }
          }
          raw = tree.storage.emplace_back(std::move(lines));
        }
        leaf(Node::Kind::Text, pos, e, raw);
        pos = e;
      } else if (rest.starts_with("<?")) {
        const std::size_t e = until("?>");
        leaf(Node::Kind::Instruction, pos, e, {});
        pos = e;
      } else if (rest.starts_with("<!")) {
        pos = until(">");
      } else if (rest.starts_with("</")) {
        const std::size_t e = until(">");
        // The name in the end tag is not compared: the reader has already matched the pairs, so
        // the innermost open element is the one that closes.
        if (!open.empty()) {
          tree.nodes[open.back().index].end = e;
          open.pop_back();
        }
        pos = e;
      } else {
        start_tag(pos);
      }
    }
  }
};

}  // namespace

std::vector<std::size_t> Tree::children(std::size_t i) const {
  std::vector<std::size_t> out;
  for (std::uint32_t c = nodes[i].first; c != Node::kNone; c = nodes[c].next) out.push_back(c);
  return out;
}

std::vector<std::size_t> Tree::elements(std::size_t i) const {
  std::vector<std::size_t> out;
  for (std::uint32_t c = nodes[i].first; c != Node::kNone; c = nodes[c].next) {
    if (nodes[c].element()) out.push_back(c);
  }
  return out;
}

std::span<const Attr> Tree::attributes(std::size_t i) const {
  return std::span<const Attr>(attribute_table)
      .subspan(nodes[i].attr_begin, nodes[i].attr_end - nodes[i].attr_begin);
}

std::span<const Declaration> Tree::declared(std::size_t i) const {
  return std::span<const Declaration>(declaration_table)
      .subspan(nodes[i].decl_begin, nodes[i].decl_end - nodes[i].decl_begin);
}

// The search includes `from` itself and returns the first match in document order. A null `ns`
// accepts an element of any namespace.
std::size_t Tree::find(std::size_t from, std::string_view local, const std::string_view* ns) const {
  // Nodes are stored in document order, and a subtree's nodes follow its root.
  for (std::size_t i = from; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (i != from && n.start >= nodes[from].end) break;  // past the subtree of `from`
    if (n.element() && n.local == local && (!ns || n.ns == *ns)) return i;
  }
  return Node::npos;
}

// Collects the ancestors, then replays their declarations from the outermost down, so that an
// inner one overwrites an outer one. With p bound to urn:a outside and to urn:b inside, the result
// holds the single pair p and urn:b. The default namespace appears under an empty prefix.
std::vector<std::pair<std::string, std::string>> Tree::in_scope(std::size_t i) const {
  std::vector<std::size_t> chain;
  for (std::size_t p = i; p != Node::kNone; p = nodes[p].parent) chain.push_back(p);
  std::vector<std::pair<std::string, std::string>> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const Declaration& d : declared(*it)) {
      bool replaced = false;
      for (auto& [p, u] : out) {
        if (p == d.prefix) {
          u = std::string(d.uri);
          replaced = true;
        }
      }
      if (!replaced) out.emplace_back(std::string(d.prefix), std::string(d.uri));
    }
  }
  return out;
}

// Joins text in document order, going down into child elements and passing over comments and
// instructions. The recursion is bounded by the depth limit that check() gives the reader.
std::string Tree::deep_text(std::size_t i) const {
  std::string out;
  for (std::uint32_t c = nodes[i].first; c != Node::kNone; c = nodes[c].next) {
    if (nodes[c].kind == Node::Kind::Text)
      out += nodes[c].text;
    else if (nodes[c].element())
      out += deep_text(c);
  }
  return out;
}

std::string Tree::own_text(std::size_t i) const {
  std::string out;
  for (std::uint32_t c = nodes[i].first; c != Node::kNone; c = nodes[c].next) {
    if (nodes[c].kind == Node::Kind::Text) out += nodes[c].text;
  }
  return out;
}

namespace {
struct Counts {
  std::size_t nodes = 0;
  std::size_t elements = 0;
};

std::expected<Counts, std::string> check(std::string_view text, std::size_t max_nodes) {
  Checker checker;
  checker.max_nodes = max_nodes;
  // The reader's byte limit is lifted, which leaves the node count and the depth of 1024 as the
  // bounds set here.
  const quarn_xml::Options options{
      .limits = {.max_bytes = std::numeric_limits<std::size_t>::max(), .max_depth = 1024},
      .encoding = quarn_xml::Encoding::Utf8};
  if (auto read = quarn_xml::read(text, checker, options); !read) {
    // If the checker stopped the reader, its own message tells why; other errors carry the
    // reader's message.
    if (read.error().kind() == quarn_xml::XmlError::Kind::Stopped && !checker.failure.empty()) {
      return std::unexpected(checker.failure);
    }
    return std::unexpected(read.error().message());
  }
  return Counts{checker.nodes, checker.elements};
}
}  // namespace

std::expected<void, std::string> well_formed(std::string_view text, std::size_t max_nodes) {
  auto checked = check(text, max_nodes);
  if (!checked) return std::unexpected(checked.error());
  return {};
}

// The returned tree holds views into `text`, so the caller must keep that buffer alive and
// unchanged for as long as the tree is used.
std::expected<Tree, std::string> parse(std::string_view text, std::size_t max_nodes) {
  auto checked = check(text, max_nodes);
  if (!checked) return std::unexpected(checked.error());
  Scanner scanner{text, {}, {}, false, 0};
  // Text runs between elements the reader counts once; the walk may see a
  // few more (around comments), so a little headroom avoids regrowth.
  scanner.tree.nodes.reserve(checked->nodes + checked->nodes / 8 + 16);
  scanner.run();
  std::size_t elements = 0;
  for (const Node& n : scanner.tree.nodes) elements += n.element() ? 1 : 0;
  // The walk must see the elements the reader saw; a text it misreads is refused.
  if (!scanner.rooted || elements != checked->elements || !scanner.open.empty()) {
    return std::unexpected(std::string("the XML elements could not be located"));
  }
  return std::move(scanner.tree);
}

// Gives the offset of the closing bracket itself, not the one after it, and skips brackets inside
// quoted values. Callers add one to reach the content.
std::optional<std::size_t> start_tag_end(std::string_view text, const Node& element) {
  char quote = 0;
  for (std::size_t i = element.start; i < element.end && i < text.size(); ++i) {
    const char c = text[i];
    if (quote) {
      if (c == quote) quote = 0;
    } else if (c == '"' || c == '\'') {
      quote = c;
    } else if (c == '>') {
      return i;
    }
  }
  return std::nullopt;
}

}  // namespace quarn_xfa::data::located
