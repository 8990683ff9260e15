/*
 * Turns the events of the shared XML reader into an owned element tree and offers lookups on it.
 * `parse` runs the reader with a `Builder`, whose stack of open elements decides where each new
 * node is attached. A handler that returns false stops the read, which is how the node limit takes
 * effect. The lookups return pointers into the tree, valid only while the tree lives and is not
 * altered.
 */
#include "quarn_xfdf/xml.hpp"

#include <fmt/format.h>

#include <limits>

#include "quarn_xfdf/common.hpp"
#include "quarn_xml/reader.hpp"

namespace quarn_xfdf::xml {

namespace {

// Builds the tree from the reader's events. Nodes are counted here, as the
// tree has them: a run of text split across events is one node.
struct Builder : quarn_xml::Handler {
  std::unique_ptr<Element> root;
  // The open elements, innermost last. The pointers do not own; each element sits on the heap
  // behind a unique_ptr, so it stays put when its parent's `children` vector grows.
  std::vector<Element*> stack;
  std::size_t nodes = 0;
  std::size_t max_nodes = 0;
  // Set only when the node limit is hit; `parse` uses it to recognise that stop.
  std::string failure;

  // Call before adding a node. With a limit of 3 the third node passes and the fourth fails.
  bool count() {
    if (++nodes > max_nodes) {
      failure = fmt::format("the file holds more than {} XML nodes", max_nodes);
      return false;
    }
    return true;
  }
  void add(Node node) {
    if (!stack.empty()) stack.back()->children.push_back(std::move(node));
  }

  bool start(quarn_xml::Name name, std::span<const quarn_xml::Attribute> attributes) override {
    if (!count()) return false;
    auto element = std::make_unique<Element>();
    element->name = std::string(name.local);
    element->ns = std::string(name.ns);
    for (const auto& a : attributes) {
      element->attributes.emplace_back(std::string(a.name.local), std::string(a.value));
      element->attribute_ns.emplace_back(a.name.ns);
    }
    // Taken before the move below, which leaves `element` empty.
    Element* raw = element.get();
    if (stack.empty()) {
      if (!root) root = std::move(element);
    } else {
      stack.back()->children.emplace_back(std::move(element));
    }
    stack.push_back(raw);
    return true;
  }
  bool end(quarn_xml::Name) override {
    if (!stack.empty()) stack.pop_back();
    return true;
  }
  bool text(std::string_view s) override {
    if (stack.empty()) return true;
    auto& children = stack.back()->children;
    if (!children.empty()) {
      // Text that follows text directly is joined to it and costs no node. A comment in between
      // separates the runs: "ab<!--x-->cd" makes three nodes.
      if (auto* text = std::get_if<Text>(&children.back())) {
        text->text.append(s);
        return true;
      }
    }
    if (!count()) return false;
    children.emplace_back(Text{std::string(s)});
    return true;
  }
  bool comment(std::string_view s) override {
    // Comments outside the root element are dropped and not counted; the same holds for text and
    // instructions.
    if (stack.empty()) return true;
    if (!count()) return false;
    add(Comment{std::string(s)});
    return true;
  }
  bool instruction(std::string_view target, std::string_view data) override {
    if (stack.empty()) return true;
    if (!count()) return false;
    add(Instruction{std::string(target), std::string(data)});
    return true;
  }
};

}  // namespace

// The first match by local name, whatever its namespace; use `attribute_in` where two prefixes may
// share a name.
const std::string* Element::attribute(std::string_view local) const {
  for (const auto& [name, value] : attributes) {
    if (name == local) return &value;
  }
  return nullptr;
}

const std::string* Element::attribute_in(std::string_view ns, std::string_view local) const {
  for (std::size_t i = 0; i < attributes.size(); ++i) {
    // The two vectors run in parallel by index; an attribute with no namespace entry never
    // matches.
    if (attributes[i].first == local && i < attribute_ns.size() && attribute_ns[i] == ns) return &attributes[i].second;
  }
  return nullptr;
}

std::vector<const Element*> Element::elements() const {
  std::vector<const Element*> out;
  for (const Node& node : children) {
    if (const auto* e = std::get_if<std::unique_ptr<Element>>(&node)) out.push_back(e->get());
  }
  return out;
}

const Element* Element::first_child(std::string_view local) const {
  for (const Node& node : children) {
    if (const auto* e = std::get_if<std::unique_ptr<Element>>(&node)) {
      if ((*e)->name == local) return e->get();
    }
  }
  return nullptr;
}

// Does not descend: <value>a<b>c</b>d</value> gives "ad".
std::string Element::own_text() const {
  std::string out;
  for (const Node& node : children) {
    if (const auto* t = std::get_if<Text>(&node)) out += t->text;
  }
  return out;
}

std::expected<std::unique_ptr<Element>, std::string> parse(std::string_view text, std::size_t max_nodes) {
  Builder builder;
  builder.max_nodes = max_nodes;
  // The form-data readers decode their input to UTF-8 first, so a declared
  // encoding no longer describes the text. Depth is checked before reading
  // (common::check_form_xml_depth); the size is the caller's file limit.
  const quarn_xml::Options options{
      .limits = {.max_bytes = std::numeric_limits<std::size_t>::max(), .max_depth = common::kMaxXmlDepth},
      .encoding = quarn_xml::Encoding::Utf8};
  if (auto read = quarn_xml::read(text, builder, options); !read) {
    // The reader reports only that it was stopped, so the builder's message, which names the
    // limit, is returned instead.
    if (read.error().kind() == quarn_xml::XmlError::Kind::Stopped && !builder.failure.empty()) {
      return std::unexpected(builder.failure);
    }
    return std::unexpected(read.error().message());
  }
  if (!builder.root) return std::unexpected(std::string("the file holds no XML element"));
  return std::move(builder.root);
}

}  // namespace quarn_xfdf::xml
