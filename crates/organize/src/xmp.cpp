#include "quarn_organize/xmp.hpp"

#include <array>
#include <utility>
#include <vector>

#include "quarn_platform/utf8.hpp"
#include "quarn_xml/reader.hpp"
#include "quarn_xml/escape.hpp"
#include "trim.hpp"

namespace quarn_organize::xmp {

namespace {

constexpr std::string_view kRdf = "http://www.w3.org/1999/02/22-rdf-syntax-ns#";
constexpr std::string_view kXmlNs = "http://www.w3.org/XML/1998/namespace";
constexpr std::string_view kDc = "http://purl.org/dc/elements/1.1/";
constexpr std::string_view kXmpBasic = "http://ns.adobe.com/xap/1.0/";
constexpr std::string_view kPdf = "http://ns.adobe.com/pdf/1.3/";

// The namespaces XMP gives the prefixes this library names properties by.
constexpr std::array<std::pair<std::string_view, std::string_view>, 7> kPrefixes{{
    {"dc", kDc},
    {"xmp", kXmpBasic},
    {"pdf", kPdf},
    {"pdfaid", "http://www.aiim.org/pdfa/ns/id/"},
    {"pdfxid", "http://www.npes.org/pdfx/ns/id/"},
    {"rdf", kRdf},
    {"x", "adobe:ns:meta/"},
}};

// XML whitespace: what may separate a tag's name from its attributes.
bool is_xml_space(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Reads one property: the first element or attribute with the name, in
// document order. Stops the reader once it has what it needs.
class PropertyReader : public quarn_xml::Handler {
 public:
  PropertyReader(std::string_view ns, std::string_view local, XmpKind kind)
      : ns_(ns), local_(local), kind_(kind) {}

  bool start(quarn_xml::Name name, std::span<const quarn_xml::Attribute> attributes) override {
    ++depth_;
    if (property_depth_ == 0) {
      if (matches(name)) {
        property_depth_ = depth_;
        return true;
      }
      for (const auto& attribute : attributes) {
        if (!matches(attribute.name)) continue;
        finish(std::string(attribute.value));
        return false;
      }
      return true;
    }
    if (item_depth_ == 0 && name.ns == kRdf && name.local == "li") {
      item_depth_ = depth_;
      Item item;
      for (const auto& attribute : attributes) {
        if (attribute.name.ns == kXmlNs && attribute.name.local == "lang")
          item.lang = std::string(attribute.value);
      }
      items_.push_back(std::move(item));
    } else if (item_depth_ != 0) {
      items_.back().markup = true;
    } else if (!(depth_ == property_depth_ + 1 && name.ns == kRdf &&
                 (name.local == "Alt" || name.local == "Seq" || name.local == "Bag"))) {
      markup_ = true;
    }
    return true;
  }

  bool end(quarn_xml::Name) override {
    if (item_depth_ == depth_) item_depth_ = 0;
    if (property_depth_ != 0 && property_depth_ == depth_) {
      finish_element();
      return false;
    }
    --depth_;
    return true;
  }

  bool text(std::string_view text) override {
    if (item_depth_ != 0) {
      if (depth_ == item_depth_) items_.back().text += text;
    } else if (property_depth_ != 0 && depth_ == property_depth_) {
      text_ += text;
    }
    return true;
  }

  bool found() const { return found_; }
  const std::optional<std::string>& result() const { return result_; }

 private:
  struct Item {
    std::optional<std::string> lang;
    std::string text;
    bool markup = false;
  };

  bool matches(quarn_xml::Name name) const { return name.ns == ns_ && name.local == local_; }

  void finish(std::string value) {
    found_ = true;
    const auto trimmed = text::trim(value);
    if (!trimmed.empty()) result_ = std::string(trimmed);
  }

  void finish_element() {
    found_ = true;
    if (items_.empty()) {
      if (!markup_) finish(std::move(text_));
      return;
    }
    if (kind_ == XmpKind::Alt) {
      const Item* chosen = &items_.front();
      for (const auto& item : items_) {
        if (item.lang == "x-default") {
          chosen = &item;
          break;
        }
      }
      if (!chosen->markup) finish(chosen->text);
      return;
    }
    std::string joined;
    for (const auto& item : items_) {
      if (item.markup) continue;
      const auto trimmed = text::trim(item.text);
      if (trimmed.empty()) continue;
      if (!joined.empty()) joined += "; ";
      joined += trimmed;
    }
    finish(std::move(joined));
  }

  std::string_view ns_;
  std::string_view local_;
  XmpKind kind_;
  std::size_t depth_ = 0;
  std::size_t property_depth_ = 0;  // 0: not inside the property
  std::size_t item_depth_ = 0;      // 0: not inside an rdf:li
  std::vector<Item> items_;
  std::string text_;
  bool markup_ = false;
  bool found_ = false;
  std::optional<std::string> result_;
};

class Accept : public quarn_xml::Handler {
 public:
  bool start(quarn_xml::Name, std::span<const quarn_xml::Attribute>) override { return true; }
};

quarn_xml::Options xml_options() {
  quarn_xml::Options options;
  options.encoding = quarn_xml::Encoding::Utf8;
  return options;
}

std::string element_text(std::string_view name, XmpKind kind, std::string_view value) {
  const std::string escaped = pdfx::esc(value);
  std::string out = "<" + std::string(name) + ">";
  switch (kind) {
    case XmpKind::Alt:
      out += "<rdf:Alt><rdf:li xml:lang=\"x-default\">" + escaped + "</rdf:li></rdf:Alt>";
      break;
    case XmpKind::Seq:
      out += "<rdf:Seq><rdf:li>" + escaped + "</rdf:li></rdf:Seq>";
      break;
    case XmpKind::Text:
      out += escaped;
      break;
  }
  return out + "</" + std::string(name) + ">";
}

void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (auto at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::optional<Property> property(std::string_view info_key) {
  if (info_key == "Title") return Property{"dc:title", kDc, XmpKind::Alt};
  if (info_key == "Author") return Property{"dc:creator", kDc, XmpKind::Seq};
  if (info_key == "Subject") return Property{"dc:description", kDc, XmpKind::Alt};
  if (info_key == "Creator") return Property{"xmp:CreatorTool", kXmpBasic, XmpKind::Text};
  if (info_key == "Keywords") return Property{"pdf:Keywords", kPdf, XmpKind::Text};
  if (info_key == "Producer") return Property{"pdf:Producer", kPdf, XmpKind::Text};
  return std::nullopt;
}

std::optional<ElementSpan> element_span(std::string_view packet, std::string_view name) {
  const std::string open = "<" + std::string(name);
  for (auto at = packet.find(open); at != std::string_view::npos; at = packet.find(open, at + open.size())) {
    const std::size_t after = at + open.size();
    if (after >= packet.size()) return std::nullopt;
    const char next = packet[after];
    if (!is_xml_space(next) && next != '/' && next != '>') continue;
    const auto gt = packet.find('>', after);
    if (gt == std::string_view::npos) return std::nullopt;
    if (packet[gt - 1] == '/') return ElementSpan{at, gt + 1};
    const std::string close = "</" + std::string(name) + ">";
    const auto end = packet.find(close, gt);
    if (end == std::string_view::npos) return std::nullopt;
    return ElementSpan{at, end + close.size()};
  }
  return std::nullopt;
}

std::optional<AttributeSpan> attribute_span(std::string_view packet, std::string_view name) {
  if (name.empty()) return std::nullopt;
  for (auto at = packet.find(name); at != std::string_view::npos; at = packet.find(name, at + name.size())) {
    const auto lt = packet.rfind('<', at);
    if (lt == std::string_view::npos || packet.find('>', lt) < at) continue;
    if (at == 0 || !is_xml_space(packet[at - 1])) continue;
    std::size_t pos = at + name.size();
    while (pos < packet.size() && is_xml_space(packet[pos])) ++pos;
    if (pos >= packet.size() || packet[pos] != '=') continue;
    ++pos;
    while (pos < packet.size() && is_xml_space(packet[pos])) ++pos;
    if (pos >= packet.size() || (packet[pos] != '"' && packet[pos] != '\'')) continue;
    const char quote = packet[pos];
    const auto close = packet.find(quote, pos + 1);
    if (close == std::string_view::npos) return std::nullopt;
    std::size_t start = at;
    while (start > 0 && is_xml_space(packet[start - 1])) --start;
    return AttributeSpan{start, pos + 1, close, quote};
  }
  return std::nullopt;
}

std::optional<std::string> get_property(std::string_view packet, std::string_view name, XmpKind kind) {
  const auto colon = name.find(':');
  if (colon == std::string_view::npos) return std::nullopt;
  const auto prefix = name.substr(0, colon);
  std::string_view ns;
  for (const auto& [p, uri] : kPrefixes) {
    if (p == prefix) ns = uri;
  }
  if (ns.empty()) return std::nullopt;
  PropertyReader reader(ns, name.substr(colon + 1), kind);
  // A packet that is not well-formed before the property is not read: the
  // reader's error and "no value" mean the same to callers here.
  (void)quarn_xml::read(packet, reader, xml_options());
  if (!reader.found()) return std::nullopt;
  return reader.result();
}

bool well_formed(std::string_view packet) {
  Accept accept;
  return quarn_xml::read(packet, accept, xml_options()).has_value();
}

std::optional<std::string> insert_description(std::string_view packet, std::string_view name,
                                              std::string_view namespace_, std::string_view element) {
  const auto prefix = name.substr(0, name.find(':'));
  const auto end = packet.rfind("</rdf:RDF>");
  if (end == std::string_view::npos) return std::nullopt;
  std::string about;
  if (auto span = attribute_span(packet, "rdf:about")) {
    about = std::string(packet.substr(span->value, span->close - span->value));
    replace_all(about, "\"", "&quot;");
  }
  std::string out(packet.substr(0, end));
  out += "<rdf:Description rdf:about=\"" + about + "\" xmlns:" + std::string(prefix) + "=\"" +
         std::string(namespace_) + "\">" + std::string(element) + "</rdf:Description>\n";
  out += packet.substr(end);
  return out;
}

std::optional<std::string> set_property(std::string_view packet, std::string_view name,
                                        std::string_view namespace_, XmpKind kind, std::string_view value) {
  const std::string element = value.empty() ? std::string() : element_text(name, kind, value);
  std::optional<std::string> out;
  if (auto span = element_span(packet, name)) {
    out = std::string(packet.substr(0, span->start)) + element + std::string(packet.substr(span->end));
  } else if (auto attr = attribute_span(packet, name)) {
    if (!value.empty() && kind == XmpKind::Text) {
      std::string escaped = pdfx::esc(value);
      if (attr->quote == '\'') replace_all(escaped, "'", "&apos;");
      out = std::string(packet.substr(0, attr->value)) + escaped + std::string(packet.substr(attr->close));
    } else {
      std::string cut =
          std::string(packet.substr(0, attr->start)) + std::string(packet.substr(attr->close + 1));
      out = value.empty() ? std::optional<std::string>(std::move(cut))
                          : insert_description(cut, name, namespace_, element);
    }
  } else if (!value.empty()) {
    out = insert_description(packet, name, namespace_, element);
  }
  // Text search cannot tell a property from its name in a comment or CDATA;
  // a splice that leaves the packet unreadable is not written.
  if (out && !well_formed(*out)) return std::nullopt;
  return out;
}

}  // namespace quarn_organize::xmp

namespace quarn_organize::pdfx {

std::string esc(std::string_view text) { return quarn_xml::escaped(text); }

}  // namespace quarn_organize::pdfx
