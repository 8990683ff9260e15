#include "quarn_xfdf/xml.hpp"

#include <expat.h>

#include <fmt/format.h>

namespace quarn_xfdf::xml {

namespace {

constexpr char kSep = '\x01';

std::pair<std::string, std::string> split(const XML_Char* qualified) {
  std::string_view s(qualified);
  const auto at = s.rfind(kSep);
  if (at == std::string_view::npos) return {std::string(s), {}};
  return {std::string(s.substr(at + 1)), std::string(s.substr(0, at))};
}

struct Builder {
  XML_Parser parser = nullptr;
  std::unique_ptr<Element> root;
  std::vector<Element*> stack;
  std::size_t nodes = 0;
  std::size_t max_nodes = 0;
  std::string failure;

  bool count() {
    if (++nodes > max_nodes) {
      failure = fmt::format("the file holds more than {} XML nodes", max_nodes);
      XML_StopParser(parser, XML_FALSE);
      return false;
    }
    return true;
  }
  void add(Node node) {
    if (!stack.empty()) stack.back()->children.push_back(std::move(node));
  }
};

void on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto* b = static_cast<Builder*>(data);
  if (!b->count()) return;
  auto element = std::make_unique<Element>();
  auto [local, ns] = split(name);
  element->name = std::move(local);
  element->ns = std::move(ns);
  for (std::size_t i = 0; attrs[i] != nullptr; i += 2) {
    element->attributes.emplace_back(split(attrs[i]).first, attrs[i + 1]);
  }
  Element* raw = element.get();
  if (b->stack.empty()) {
    if (!b->root) b->root = std::move(element);
  } else {
    b->stack.back()->children.emplace_back(std::move(element));
  }
  b->stack.push_back(raw);
}

void on_end(void* data, const XML_Char*) {
  auto* b = static_cast<Builder*>(data);
  if (!b->stack.empty()) b->stack.pop_back();
}

void on_text(void* data, const XML_Char* s, int len) {
  auto* b = static_cast<Builder*>(data);
  if (b->stack.empty()) return;
  auto& children = b->stack.back()->children;
  if (!children.empty()) {
    if (auto* text = std::get_if<Text>(&children.back())) {
      text->text.append(s, static_cast<std::size_t>(len));
      return;
    }
  }
  if (!b->count()) return;
  children.emplace_back(Text{std::string(s, static_cast<std::size_t>(len))});
}

void on_comment(void* data, const XML_Char* s) {
  auto* b = static_cast<Builder*>(data);
  if (b->stack.empty() || !b->count()) return;
  b->add(Comment{s});
}

void on_pi(void* data, const XML_Char* target, const XML_Char* body) {
  auto* b = static_cast<Builder*>(data);
  if (b->stack.empty() || !b->count()) return;
  b->add(Instruction{target, body});
}

void on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  auto* b = static_cast<Builder*>(data);
  b->failure = "the file has a document type declaration, which is not accepted";
  XML_StopParser(b->parser, XML_FALSE);
}

}  // namespace

const std::string* Element::attribute(std::string_view local) const {
  for (const auto& [name, value] : attributes) {
    if (name == local) return &value;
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
  XML_Parser parser = XML_ParserCreateNS("UTF-8", kSep);
  if (parser == nullptr) return std::unexpected(std::string("the XML reader could not start"));
  builder.parser = parser;
  XML_SetUserData(parser, &builder);
  XML_SetElementHandler(parser, on_start, on_end);
  XML_SetCharacterDataHandler(parser, on_text);
  XML_SetCommentHandler(parser, on_comment);
  XML_SetProcessingInstructionHandler(parser, on_pi);
  XML_SetStartDoctypeDeclHandler(parser, on_doctype);

  std::string failure;
  // Fed in slices so that a length above INT_MAX stays correct.
  constexpr std::size_t kSlice = 1 << 24;
  std::size_t at = 0;
  bool ok = true;
  do {
    const std::size_t len = std::min(kSlice, text.size() - at);
    const bool last = at + len == text.size();
    if (XML_Parse(parser, text.data() + at, static_cast<int>(len), last ? XML_TRUE : XML_FALSE) != XML_STATUS_OK) {
      ok = false;
      break;
    }
    at += len;
  } while (at < text.size());
  if (!ok) {
    failure = builder.failure.empty()
                  ? fmt::format("{} at line {}, column {}", XML_ErrorString(XML_GetErrorCode(parser)),
                                XML_GetCurrentLineNumber(parser), XML_GetCurrentColumnNumber(parser))
                  : builder.failure;
  }
  XML_ParserFree(parser);
  if (!ok) return std::unexpected(failure);
  if (!builder.root) return std::unexpected(std::string("the file holds no XML element"));
  return std::move(builder.root);
}

}  // namespace quarn_xfdf::xml
