#include "quarn_preflight/declared.hpp"

#include <cctype>
#include <string_view>

#include "quarn_xml/reader.hpp"

namespace quarn_preflight {
namespace {

using quarn_cos::object::Object;

// An XMP packet is a few kilobytes; anything far larger is not metadata we
// want to walk.
constexpr std::uint64_t kMetadataLimit = 16 * 1024 * 1024;
constexpr std::uint64_t kElementLimit = 200000;
constexpr std::size_t kValueLimit = 64;

constexpr std::string_view kPdfaNs = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kPdfuaNs = "http://www.aiim.org/pdfua/ns/id/";

enum class Slot { None, PdfaPart, PdfaConformance, PdfuaPart };

Slot slot_of(quarn_xml::Name name) {
  if (name.ns == kPdfaNs) {
    if (name.local == "part") return Slot::PdfaPart;
    if (name.local == "conformance") return Slot::PdfaConformance;
  } else if (name.ns == kPdfuaNs && name.local == "part") {
    return Slot::PdfuaPart;
  }
  return Slot::None;
}

std::string_view trim(std::string_view s) {
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.front()))) s.remove_prefix(1);
  while (!s.empty() && std::isspace(static_cast<unsigned char>(s.back()))) s.remove_suffix(1);
  return s;
}

std::optional<std::uint8_t> part_number(std::string_view text) {
  text = trim(text);
  if (text.empty() || text.size() > 3) return std::nullopt;
  unsigned value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    value = value * 10 + static_cast<unsigned>(c - '0');
  }
  if (value > 255) return std::nullopt;
  return static_cast<std::uint8_t>(value);
}

struct Reader : quarn_xml::Handler {
  std::optional<std::string> pdfa_part, pdfa_conformance, pdfua_part;
  Slot open = Slot::None;  // element whose text is being collected
  int open_depth = 0;
  int depth = 0;
  std::string value;  // text of the open element so far
  std::uint64_t elements = 0;

  std::optional<std::string>* target(Slot slot) {
    switch (slot) {
      case Slot::PdfaPart:
        return &pdfa_part;
      case Slot::PdfaConformance:
        return &pdfa_conformance;
      case Slot::PdfuaPart:
        return &pdfua_part;
      case Slot::None:
        break;
    }
    return nullptr;
  }

  bool start(quarn_xml::Name name, std::span<const quarn_xml::Attribute> attributes) override {
    ++depth;
    if (++elements > kElementLimit) return false;
    // Both RDF forms: the property as an attribute of its description, or as
    // an element of its own holding the value as text.
    for (const auto& a : attributes) {
      if (auto* t = target(slot_of(a.name)); t && !*t) *t = std::string(a.value.substr(0, kValueLimit));
    }
    if (open == Slot::None) {
      Slot slot = slot_of(name);
      if (auto* t = target(slot); t && !*t) {
        open = slot;
        open_depth = depth;
        value.clear();
      }
    }
    return true;
  }

  bool end(quarn_xml::Name) override {
    if (open != Slot::None && depth == open_depth) {
      if (auto* t = target(open); t && !*t) *t = value;
      open = Slot::None;
    }
    --depth;
    return true;
  }

  bool text(std::string_view s) override {
    if (open == Slot::None || depth != open_depth) return true;
    std::size_t room = kValueLimit - std::min(kValueLimit, value.size());
    value.append(s.substr(0, room));
    return true;
  }
};

}  // namespace

XmpLevels xmp_levels(std::span<const std::uint8_t> xml) {
  XmpLevels out;
  if (xml.size() > kMetadataLimit) return out;
  Reader r;
  const quarn_xml::Options options{.limits = {.max_bytes = kMetadataLimit}};
  auto read = quarn_xml::read(std::string_view(reinterpret_cast<const char*>(xml.data()), xml.size()), r, options);
  // Packets often carry padding or stray bytes after the root element; what
  // was read before such a fault still counts. A refused document (a type
  // declaration, too many or too deep elements) counts for nothing.
  const bool refused = !read && read.error().kind() != quarn_xml::XmlError::Kind::Syntax;
  if (refused) return out;
  if (r.pdfa_part) {
    if (auto part = part_number(*r.pdfa_part)) {
      PdfaLevel level{*part, {}};
      if (r.pdfa_conformance) {
        for (char c : trim(*r.pdfa_conformance))
          level.conformance += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
      }
      out.pdfa = std::move(level);
    }
  }
  if (r.pdfua_part) out.pdfua = part_number(*r.pdfua_part);
  return out;
}

Declared declared(const quarn_cos::document::Document& document) {
  Declared out;
  auto root = document.root();
  if (!root) return out;
  auto catalog_object = document.get(*root);
  const auto* catalog = catalog_object ? catalog_object->dict_or_stream_dict() : nullptr;
  if (!catalog) return out;

  if (const Object* metadata = catalog->get("Metadata")) {
    auto resolved = document.resolve(*metadata);
    if (const auto* stream = resolved ? resolved->as_stream() : nullptr) {
      if (auto data = stream->decoded_within(kMetadataLimit)) {
        auto levels = xmp_levels(*data);
        out.pdfa = std::move(levels.pdfa);
        out.pdfua = levels.pdfua;
      }
    }
  }

  if (const Object* intents = catalog->get("OutputIntents")) {
    auto resolved = document.resolve(*intents);
    if (const auto* list = resolved ? resolved->as_array() : nullptr) {
      for (const auto& entry : *list) {
        auto item = document.resolve(entry);
        const auto* dict = item ? item->as_dict() : nullptr;
        if (!dict) continue;
        std::string id;
        if (const Object* value = dict->get("OutputConditionIdentifier")) {
          auto text = document.resolve(*value);
          if (const auto* s = text ? text->as_string() : nullptr) id = s->to_text();
        }
        out.output_intents.push_back(std::move(id));
      }
    }
  }
  return out;
}

}  // namespace quarn_preflight
