/*
 * Reads the print standard identification of a PDF/X document and writes it into another document.
 * PrintStandard::of gathers the output intents, version, conformance and trapping state from the
 * catalog, the Info dictionary and the XMP packet, with Info going before XMP. same_as compares
 * two such results, and carry puts one into a target: it copies the output intents, sets the Info
 * entries and stores a new XMP packet. That packet takes its title from the target's Info, so the
 * title has to be there before carry runs.
 */
#include "quarn_organize/pdfx.hpp"

#include <array>
#include <utility>

#include "quarn_organize/info.hpp"
#include "quarn_organize/organize.hpp"
#include "quarn_platform/utf8.hpp"
#include "quarn_xml/escape.hpp"
#include "trim.hpp"

namespace quarn_organize::pdfx {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// 64 shifted left by 20 is 67,108,864 bytes, or 64 MiB: the limit given when decoding profiles and
// metadata.
constexpr std::uint64_t kLimit = std::uint64_t{64} << 20;

// Copies the bytes as they are, zero bytes included, without converting any encoding.
std::string bytes_text(const quarn_cos::Buffer& data) {
  return std::string(data.begin(), data.end());
}

// An entry that is missing or of another type leaves its member at the default, so a damaged
// intent still yields a result and keeps its place in the list.
Intent intent_of(const Document& document, const Object& element) {
  Intent intent;
  auto resolved = document.resolve(element);
  const Dict* dict = resolved->dict_or_stream_dict();
  if (!dict) return intent;
  if (auto s = dict->name("S")) intent.subtype = std::string(*s);
  if (const Object* id = dict->get("OutputConditionIdentifier")) {
    auto value = document.resolve(*id);
    if (const auto* s = value->as_string()) intent.condition = s->bytes;
  }
  if (const Object* profile = dict->get("DestOutputProfile")) {
    auto value = document.resolve(*profile);
    if (const auto* stream = value->as_stream()) {
      if (auto data = stream->decoded_within(kLimit)) {
        intent.profile = bytes_text(*data);
      } else {
        // A profile that can't be decoded within the limit is represented by its stored bytes,
        // which still gives a comparison something to go by.
        intent.profile = std::string(stream->data.view());
      }
    }
  }
  return intent;
}

// Matches exactly, including case, so "true" is refused. packet writes the word without escaping
// and relies on this check having been made.
bool trapping_word(std::string_view word) {
  return word == "True" || word == "False" || word == "Unknown";
}

}  // namespace

std::string unescape(std::string_view text) {
  return quarn_xml::unescaped(text);
}

// A plain text search, not an XML reading: a packet that binds no namespace,
// or is not well formed, still gives the identification it states.
std::optional<std::string> xmp_value(std::string_view packet, std::string_view name) {
  // An empty value counts as absent, so callers never get an empty string.
  const auto decoded = [](std::string_view raw) -> std::optional<std::string> {
    std::string value = unescape(raw);
    if (value.empty()) return std::nullopt;
    return value;
  };
  // The attribute form is tried first, with either quote: pdf:Trapped='True' gives True. The first
  // opening found decides; if its closing quote is missing, the result is empty and the element
  // form is not tried.
  for (const char quote : {'"', '\''}) {
    const std::string opening = std::string(name) + '=' + quote;
    const std::size_t at = packet.find(opening);
    if (at == std::string_view::npos) continue;
    const std::size_t from = at + opening.size();
    const std::size_t to = packet.find(quote, from);
    if (to == std::string_view::npos) return std::nullopt;
    return decoded(packet.substr(from, to - from));
  }
  // The element form has to open with the bare name and no attributes, which is how packet writes
  // these values. Unlike an attribute value, its text is trimmed.
  const std::string open_tag = "<" + std::string(name) + ">";
  const std::size_t at = packet.find(open_tag);
  if (at == std::string_view::npos) return std::nullopt;
  const std::size_t from = at + open_tag.size();
  const std::size_t to = packet.find("</" + std::string(name) + ">", from);
  if (to == std::string_view::npos) return std::nullopt;
  return decoded(text::trim(packet.substr(from, to - from)));
}

PrintStandard PrintStandard::of(const Document& document) {
  PrintStandard standard;
  std::optional<Dict> catalog;
  if (auto root = document.root()) {
    auto object = document.get(*root);
    if (const Dict* dict = object ? object->dict_or_stream_dict() : nullptr) catalog = *dict;
  }

  if (const Object* stored = catalog ? catalog->get("OutputIntents") : nullptr) {
    // Kept as stored, possibly a reference, so it has meaning only together with the document it
    // came from. carry therefore asks for that document.
    standard.output_intents = *stored;
    auto intents = document.resolve(*stored);
    if (const auto* array = intents->as_array()) {
      for (const auto& element : *array) standard.intents.push_back(intent_of(document, element));
    }
  }

  std::optional<std::string> packet;
  if (const Object* metadata = catalog ? catalog->get("Metadata") : nullptr) {
    auto stream = document.resolve(*metadata);
    if (const auto* s = stream->as_stream()) {
      if (auto data = s->decoded_within(kLimit)) {
        // Invalid UTF-8 is replaced rather than refused, so a partly damaged packet can still be
        // searched.
        packet = quarn_platform::utf8::lossy(bytes_text(*data));
        // Set only once the metadata could be decoded; carry writes a packet only if this is set.
        standard.has_metadata = true;
      }
    }
  }

  if (const Object* info_entry = document.trailer.get("Info")) {
    auto info_object = document.resolve(*info_entry);
    const Dict* info_dict = info_object->dict_or_stream_dict();
    if (const Object* trapped = info_dict ? info_dict->get("Trapped") : nullptr) {
      auto value = document.resolve(*trapped);
      std::optional<std::string> word;
      // /Trapped is accepted as a name or as a string. Any other word leaves the member empty, so
      // that the packet can still supply it.
      if (auto name = value->as_name()) word = std::string(*name);
      if (const auto* s = value->as_string()) word = s->bytes;
      if (word && trapping_word(*word)) standard.trapped = std::move(word);
    }
  }
  if (!standard.trapped && packet) {
    if (auto word = xmp_value(*packet, "pdf:Trapped"); word && trapping_word(*word)) standard.trapped = word;
  }

  // A blank Info value counts as missing and falls through to the packet: "  " in Info does not
  // hide a version stated in XMP.
  const auto identification = [&](std::string_view key, std::string_view name) -> std::optional<std::string> {
    if (auto value = info(document, key)) {
      const auto trimmed = text::trim(*value);
      if (!trimmed.empty()) return std::string(trimmed);
    }
    if (packet) return xmp_value(*packet, name);
    return std::nullopt;
  };
  standard.version = identification("GTS_PDFXVersion", "pdfxid:GTS_PDFXVersion");
  standard.conformance = identification("GTS_PDFXConformance", "pdfxid:GTS_PDFXConformance");
  return standard;
}

// output_intents is left out because it may hold object numbers, which can differ between
// documents whose intents agree. has_metadata plays no part either.
bool PrintStandard::same_as(const PrintStandard& other) const {
  return intents == other.intents && version == other.version && conformance == other.conformance &&
         trapped == other.trapped;
}

// `version` is passed separately because the member is optional; carry calls this only after
// checking that it is set.
std::string packet(const Document& target, const PrintStandard& standard, std::string_view version) {
  std::string body;
  if (auto title = info(target, "Title"); title && !text::trim(*title).empty()) {
    body += "   <dc:title><rdf:Alt><rdf:li xml:lang=\"x-default\">" + esc(*title) +
            "</rdf:li></rdf:Alt></dc:title>\n";
  }
  if (standard.trapped) body += "   <pdf:Trapped>" + *standard.trapped + "</pdf:Trapped>\n";
  // Free text is escaped, since a character such as < or & would otherwise break the XML.
  body += "   <pdfxid:GTS_PDFXVersion>" + esc(version) + "</pdfxid:GTS_PDFXVersion>\n";
  if (standard.conformance) {
    body +=
        "   <pdfxid:GTS_PDFXConformance>" + esc(*standard.conformance) + "</pdfxid:GTS_PDFXConformance>\n";
  }
  // The three escaped bytes are the UTF-8 byte order mark, which tells readers the encoding of the
  // packet.
  std::string out = "<?xpacket begin=\"\xEF\xBB\xBF\" id=\"W5M0MpCehiHzreSzNTczkc9d\"?>\n";
  out += "<x:xmpmeta xmlns:x=\"adobe:ns:meta/\">\n";
  out += "<rdf:RDF xmlns:rdf=\"http://www.w3.org/1999/02/22-rdf-syntax-ns#\">\n";
  out += "<rdf:Description rdf:about=\"\"\n";
  out += "xmlns:dc=\"http://purl.org/dc/elements/1.1/\"\n";
  out += "xmlns:pdf=\"http://ns.adobe.com/pdf/1.3/\"\n";
  out += "xmlns:pdfxid=\"http://www.npes.org/pdfx/ns/id/\">\n";
  out += body + "  </rdf:Description>\n";
  out += "</rdf:RDF>\n";
  out += "</x:xmpmeta>\n";
  out += "<?xpacket end=\"w\"?>";
  return out;
}

std::expected<void, OrganizeError> carry(Document& target, const Document* source,
                                         const PrintStandard& standard, import::RefMap map) {
  const auto root = target.root();
  if (!root) return std::unexpected(OrganizeError::no_page_tree());
  const auto catalog_error = [&] { return OrganizeError::cos(quarn_cos::CosError::not_dictionary(*root)); };

  if (standard.output_intents) {
    if (!source) return std::unexpected(OrganizeError("the output intents' source document was not kept"));
    import::copy::Copier copier(*source, std::move(map));
    // References inside the stored value belong to the source, so the value is copied across by
    // the copier instead of being set as it stands.
    auto copied = copier.copy_value(target, *standard.output_intents, std::nullopt);
    if (!copied) return std::unexpected(std::move(copied.error()));
    auto catalog = target.get(*root);
    if (!catalog || !catalog->dict_or_stream_dict()) return std::unexpected(catalog_error());
    // The catalog is changed through a copy and stored back under its own reference, which keeps
    // its other entries.
    Object updated = *catalog;
    updated.dict_or_stream_dict_mut()->set("OutputIntents", std::move(*copied));
    if (auto stored = target.set_existing(root->num, root->generation, std::move(updated)); !stored) {
      return std::unexpected(OrganizeError::cos(std::move(stored.error())));
    }
  }

  // Without a version nothing identifies the standard, so conformance, trapping and metadata are
  // not written either. Output intents have already been carried by then.
  if (!standard.version) return {};
  using quarn_cos::object::PdfString;
  if (auto set = set_info_entry(target, "GTS_PDFXVersion", Object(PdfString::text(*standard.version)));
      !set) {
    return set;
  }
  if (standard.conformance) {
    auto set = set_info_entry(target, "GTS_PDFXConformance", Object(PdfString::text(*standard.conformance)));
    if (!set) return set;
  }
  // Written as a name, even if it was read from a string or from the packet.
  if (standard.trapped) {
    if (auto set = set_info_entry(target, "Trapped", Object::name(*standard.trapped)); !set) return set;
  }

  if (standard.has_metadata) {
    Dict dict;
    dict.set("Type", Object::name("Metadata"));
    dict.set("Subtype", Object::name("XML"));
    const std::string text = packet(target, standard, *standard.version);
    auto stream =
        quarn_cos::object::Stream::from_raw(std::move(dict), quarn_cos::Buffer(text.begin(), text.end()));
    const auto ref = target.add(Object(std::move(stream)));
    // The new stream takes the place of any /Metadata the target's catalog had.
    auto updated = target.update_dict(root->num, root->generation,
                                      [&](Dict& catalog) { catalog.set("Metadata", Object(ref)); });
    if (!updated) return std::unexpected(OrganizeError::cos(std::move(updated.error())));
  }
  return {};
}

}  // namespace quarn_organize::pdfx
