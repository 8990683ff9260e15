#include "quarn_preflight/declared.hpp"

#include <expat.h>

#include <cctype>
#include <string_view>

namespace quarn_preflight {
namespace {

using quarn_cos::object::Object;

// An XMP packet is a few kilobytes; anything far larger is not metadata we
// want to walk.
constexpr std::uint64_t kMetadataLimit = 16 * 1024 * 1024;
constexpr std::uint64_t kElementLimit = 200000;
constexpr std::size_t kValueLimit = 64;
constexpr char kSep = '\x1f';

constexpr std::string_view kPdfaNs = "http://www.aiim.org/pdfa/ns/id/";
constexpr std::string_view kPdfuaNs = "http://www.aiim.org/pdfua/ns/id/";

enum class Slot { None, PdfaPart, PdfaConformance, PdfuaPart };

Slot slot_of(std::string_view expanded) {
  auto at = expanded.find(kSep);
  if (at == std::string_view::npos) return Slot::None;
  auto ns = expanded.substr(0, at);
  auto local = expanded.substr(at + 1);
  if (ns == kPdfaNs) {
    if (local == "part") return Slot::PdfaPart;
    if (local == "conformance") return Slot::PdfaConformance;
  } else if (ns == kPdfuaNs && local == "part") {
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

struct Reader {
  XML_Parser parser = nullptr;
  std::optional<std::string> pdfa_part, pdfa_conformance, pdfua_part;
  Slot open = Slot::None;  // element whose text is being collected
  int open_depth = 0;
  int depth = 0;
  std::string text;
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

  void stop() { XML_StopParser(parser, XML_FALSE); }
};

void XMLCALL on_start(void* data, const XML_Char* name, const XML_Char** attrs) {
  auto& r = *static_cast<Reader*>(data);
  ++r.depth;
  if (++r.elements > kElementLimit) return r.stop();
  // Both RDF forms: the property as an attribute of its description, or as
  // an element of its own holding the value as text.
  for (const XML_Char** a = attrs; a && *a; a += 2) {
    if (auto* t = r.target(slot_of(a[0])); t && !*t) *t = std::string(a[1]).substr(0, kValueLimit);
  }
  if (r.open == Slot::None) {
    Slot slot = slot_of(name);
    if (auto* t = r.target(slot); t && !*t) {
      r.open = slot;
      r.open_depth = r.depth;
      r.text.clear();
    }
  }
}

void XMLCALL on_end(void* data, const XML_Char*) {
  auto& r = *static_cast<Reader*>(data);
  if (r.open != Slot::None && r.depth == r.open_depth) {
    if (auto* t = r.target(r.open); t && !*t) *t = r.text;
    r.open = Slot::None;
  }
  --r.depth;
}

void XMLCALL on_text(void* data, const XML_Char* s, int len) {
  auto& r = *static_cast<Reader*>(data);
  if (r.open == Slot::None || r.depth != r.open_depth) return;
  std::size_t room = kValueLimit - std::min(kValueLimit, r.text.size());
  r.text.append(s, std::min(room, static_cast<std::size_t>(len)));
}

// Document type declarations bring entity expansion; XMP never needs them.
void XMLCALL on_doctype(void* data, const XML_Char*, const XML_Char*, const XML_Char*, int) {
  static_cast<Reader*>(data)->stop();
}

void XMLCALL on_entity(void* data, const XML_Char*, int, const XML_Char*, int, const XML_Char*, const XML_Char*,
                       const XML_Char*, const XML_Char*) {
  static_cast<Reader*>(data)->stop();
}

}  // namespace

XmpLevels xmp_levels(std::span<const std::uint8_t> xml) {
  XmpLevels out;
  if (xml.size() > kMetadataLimit) return out;
  Reader r;
  r.parser = XML_ParserCreateNS(nullptr, kSep);
  if (!r.parser) return out;
  XML_SetUserData(r.parser, &r);
  XML_SetElementHandler(r.parser, on_start, on_end);
  XML_SetCharacterDataHandler(r.parser, on_text);
  XML_SetStartDoctypeDeclHandler(r.parser, on_doctype);
  XML_SetEntityDeclHandler(r.parser, on_entity);
  auto status = XML_Parse(r.parser, reinterpret_cast<const char*>(xml.data()), static_cast<int>(xml.size()), XML_TRUE);
  bool refused = status == XML_STATUS_SUSPENDED || XML_GetErrorCode(r.parser) == XML_ERROR_ABORTED;
  XML_ParserFree(r.parser);
  // Packets often carry padding or stray bytes after the root element; what
  // was read before such a fault still counts. A refused document counts for
  // nothing.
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
