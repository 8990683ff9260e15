#include "quarn_xfa/data/located.hpp"

#include <charconv>

#include <fmt/format.h>

#include <limits>

#include "quarn_platform/utf8.hpp"
#include "quarn_xml/reader.hpp"

namespace quarn_xfa::data::located {
namespace {

bool space(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// Character and entity references resolved; line ends made line feeds;
// in attribute values white space characters become spaces, as a reader does.
std::string unescape(std::string_view raw, bool attribute) {
  std::string out;
  out.reserve(raw.size());
  for (std::size_t i = 0; i < raw.size(); ++i) {
    const char c = raw[i];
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
    if (semi == std::string_view::npos) {
      out += c;
      continue;
    }
    const std::string_view ref = raw.substr(i + 1, semi - i - 1);
    if (ref == "lt") out += '<';
    else if (ref == "gt") out += '>';
    else if (ref == "amp") out += '&';
    else if (ref == "apos") out += '\'';
    else if (ref == "quot") out += '"';
    else if (!ref.empty() && ref[0] == '#') {
      const bool hex = ref.size() > 1 && ref[1] == 'x';
      const std::string_view digits = ref.substr(hex ? 2 : 1);
      std::uint32_t cp = 0;
      std::from_chars(digits.data(), digits.data() + digits.size(), cp, hex ? 16 : 10);
      quarn_platform::utf8::append(out, static_cast<char32_t>(cp));
    } else {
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
  bool in_text = false;
  std::string failure;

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
  std::vector<std::size_t> open;
  bool rooted = false;

  std::size_t add(Node node) {
    node.parent = open.empty() ? Node::npos : open.back();
    tree.nodes.push_back(std::move(node));
    const std::size_t index = tree.nodes.size() - 1;
    if (!open.empty()) tree.nodes[open.back()].children.push_back(index);
    return index;
  }

  std::string_view resolve(const std::vector<std::size_t>& chain, const Node& self, std::string_view prefix) {
    if (prefix == "xml") return kXmlNs;
    for (const auto& [p, uri] : self.declared) {
      if (p == prefix) return uri;
    }
    for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
      for (const auto& [p, uri] : tree.nodes[*it].declared) {
        if (p == prefix) return uri;
      }
    }
    return {};
  }

  void start_tag(std::size_t at) {
    std::size_t i = at + 1;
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
    node.end = close + 1;
    std::vector<std::pair<std::string, std::string>> raw_attrs;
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
      std::string value = unescape(text.substr(q + 1, vend - q - 1), true);
      if (name == "xmlns") node.declared.emplace_back("", value);
      else if (name.starts_with("xmlns:")) node.declared.emplace_back(std::string(name.substr(6)), value);
      raw_attrs.emplace_back(std::string(name), std::move(value));
      p = vend + 1;
    }
    const std::size_t colon = qname.find(':');
    node.local = std::string(colon == std::string_view::npos ? qname : qname.substr(colon + 1));
    node.ns = std::string(resolve(open, node, colon == std::string_view::npos ? "" : qname.substr(0, colon)));
    for (auto& [name, value] : raw_attrs) {
      Attr a;
      const std::size_t c = name.find(':');
      if (name == "xmlns" || name.starts_with("xmlns:")) {
        a.declaration = true;
        a.local = c == std::string::npos ? name : name.substr(c + 1);
        a.ns = std::string(kXmlnsNs);
      } else if (c == std::string::npos) {
        a.local = name;
      } else {
        a.local = name.substr(c + 1);
        a.ns = std::string(resolve(open, node, std::string_view(name).substr(0, c)));
      }
      a.value = std::move(value);
      node.attributes.push_back(std::move(a));
    }
    const std::size_t index = add(std::move(node));
    if (!rooted) {
      tree.root = index;
      rooted = true;
    }
    if (!empty) open.push_back(index);
    pos = close + 1;
  }

  std::size_t pos = 0;

  void run() {
    while (pos < text.size()) {
      if (text[pos] != '<') {
        std::size_t next = text.find('<', pos);
        if (next == std::string_view::npos) next = text.size();
        if (!open.empty()) {
          Node t;
          t.kind = Node::Kind::Text;
          t.start = pos;
          t.end = next;
          t.text = unescape(text.substr(pos, next - pos), false);
          add(std::move(t));
        }
        pos = next;
        continue;
      }
      const std::string_view rest = text.substr(pos);
      const auto until = [&](std::string_view close) {
        const std::size_t e = text.find(close, pos);
        return e == std::string_view::npos ? text.size() : e + close.size();
      };
      if (rest.starts_with("<!--")) {
        const std::size_t e = until("-->");
        if (!open.empty()) {
          Node c;
          c.kind = Node::Kind::Comment;
          c.start = pos;
          c.end = e;
          c.text = std::string(text.substr(pos + 4, e - pos - 7));
          add(std::move(c));
        }
        pos = e;
      } else if (rest.starts_with("<![CDATA[")) {
        const std::size_t e = until("]]>");
        Node t;
        t.kind = Node::Kind::Text;
        t.start = pos;
        t.end = e;
        t.text = std::string(text.substr(pos + 9, e - pos - 12));
        if (!open.empty()) add(std::move(t));
        pos = e;
      } else if (rest.starts_with("<?")) {
        const std::size_t e = until("?>");
        if (!open.empty()) {
          Node t;
          t.kind = Node::Kind::Instruction;
          t.start = pos;
          t.end = e;
          add(std::move(t));
        }
        pos = e;
      } else if (rest.starts_with("<!")) {
        pos = until(">");
      } else if (rest.starts_with("</")) {
        const std::size_t e = until(">");
        if (!open.empty()) {
          tree.nodes[open.back()].end = e;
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

std::vector<std::size_t> Tree::elements(std::size_t i) const {
  std::vector<std::size_t> out;
  for (std::size_t c : nodes[i].children) {
    if (nodes[c].element()) out.push_back(c);
  }
  return out;
}

std::size_t Tree::find(std::size_t from, std::string_view local, const std::string_view* ns) const {
  // Nodes are stored in document order, and a subtree's nodes follow its root.
  for (std::size_t i = from; i < nodes.size(); ++i) {
    const Node& n = nodes[i];
    if (i != from && n.start >= nodes[from].end) break;  // past the subtree of `from`
    if (n.element() && n.local == local && (!ns || n.ns == *ns)) return i;
  }
  return Node::npos;
}

std::vector<std::pair<std::string, std::string>> Tree::in_scope(std::size_t i) const {
  std::vector<std::size_t> chain;
  for (std::size_t p = i; p != Node::npos; p = nodes[p].parent) chain.push_back(p);
  std::vector<std::pair<std::string, std::string>> out;
  for (auto it = chain.rbegin(); it != chain.rend(); ++it) {
    for (const auto& [prefix, uri] : nodes[*it].declared) {
      bool replaced = false;
      for (auto& [p, u] : out) {
        if (p == prefix) {
          u = uri;
          replaced = true;
        }
      }
      if (!replaced) out.emplace_back(prefix, uri);
    }
  }
  return out;
}

std::string Tree::deep_text(std::size_t i) const {
  std::string out;
  for (std::size_t c : nodes[i].children) {
    if (nodes[c].kind == Node::Kind::Text) out += nodes[c].text;
    else if (nodes[c].element()) out += deep_text(c);
  }
  return out;
}

std::string Tree::own_text(std::size_t i) const {
  std::string out;
  for (std::size_t c : nodes[i].children) {
    if (nodes[c].kind == Node::Kind::Text) out += nodes[c].text;
  }
  return out;
}

std::expected<Tree, std::string> parse(std::string_view text, std::size_t max_nodes) {
  Checker checker;
  checker.max_nodes = max_nodes;
  const quarn_xml::Options options{
      .limits = {.max_bytes = std::numeric_limits<std::size_t>::max(), .max_depth = 1024},
      .encoding = quarn_xml::Encoding::Utf8};
  if (auto read = quarn_xml::read(text, checker, options); !read) {
    if (read.error().kind() == quarn_xml::XmlError::Kind::Stopped && !checker.failure.empty()) {
      return std::unexpected(checker.failure);
    }
    return std::unexpected(read.error().message());
  }
  Scanner scanner{text, {}, {}, false};
  scanner.run();
  std::size_t elements = 0;
  for (const Node& n : scanner.tree.nodes) elements += n.element() ? 1 : 0;
  // The walk must see the elements the reader saw; a text it misreads is refused.
  if (!scanner.rooted || elements != checker.elements || !scanner.open.empty()) {
    return std::unexpected(std::string("the XML elements could not be located"));
  }
  return std::move(scanner.tree);
}

}  // namespace quarn_xfa::data::located
