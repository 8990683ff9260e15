/*
 * Reads what a document claims about itself: its PDF/A and PDF/UA parts from the XMP packet, and
 * the identifiers of its output intents from the catalog. declared() fetches the packet through
 * metadata() and hands its bytes to xmp_levels(), which turns part identifiers into numbers with
 * part_number(). The claims aren't checked against the content, and a part that is missing or
 * malformed is left unset.
 */
#include "quarn_preflight/declared.hpp"

#include <string_view>

#include "quarn_platform/numbers.hpp"
#include "quarn_preflight/probes.hpp"
#include "quarn_preflight/xmp.hpp"

namespace quarn_preflight {
namespace {

// "+2" and "2" are a part; "2.0", "-2", "300" and "" are not.
std::optional<std::uint8_t> part_number(const std::optional<std::string>& text) {
  if (!text) return std::nullopt;
  std::string_view digits = *text;
  if (digits.starts_with('+')) digits.remove_prefix(1);
  // Only one plus sign was dropped, so "++2" still starts with one and is refused here.
  if (digits.empty() || digits.starts_with('-') || digits.starts_with('+')) return std::nullopt;
  return quarn_platform::numbers::parse_int<std::uint8_t>(digits);
}

std::string upper(std::string_view s) {
  std::string out;
  for (char c : s) out += (c >= 'a' && c <= 'z') ? static_cast<char>(c - 'a' + 'A') : c;
  return out;
}

}  // namespace

XmpLevels xmp_levels(std::span<const std::uint8_t> xml) {
  const std::string_view packet(reinterpret_cast<const char*>(xml.data()), xml.size());
  XmpLevels out;
  if (auto part = part_number(xmp::identifier(packet, xmp::kPdfaIdNs, "part"))) {
    // Upper-casing makes "b" and "B" the same claim; without a conformance the part still counts,
    // with an empty string beside it.
    out.pdfa = PdfaLevel{*part, upper(xmp::identifier(packet, xmp::kPdfaIdNs, "conformance").value_or(""))};
  }
  out.pdfua = part_number(xmp::identifier(packet, xmp::kPdfuaIdNs, "part"));
  return out;
}

Declared declared(const quarn_cos::document::Document& document) {
  Declared out;
  if (auto packet = metadata(document)) {
    auto levels = xmp_levels({reinterpret_cast<const std::uint8_t*>(packet->data()), packet->size()});
    out.pdfa = std::move(levels.pdfa);
    out.pdfua = levels.pdfua;
  }
  const Dict cat = catalog(document);
  const Object* intents = cat.get("OutputIntents");
  auto list_object = intents ? document.resolve(*intents) : nullptr;
  const auto* list = list_object ? list_object->as_array() : nullptr;
  if (!list) return out;
  for (const auto& entry : *list) {
    auto item = document.resolve(entry);
    const Dict* dict = item ? item->dict_or_stream_dict() : nullptr;
    if (!dict) continue;
    std::string id;
    if (const Object* value = dict->get("OutputConditionIdentifier")) {
      auto text = document.resolve(*value);
      if (const auto* s = text ? text->as_string() : nullptr) id = s->to_text();
    }
    // An intent whose identifier is missing or isn't a string adds an empty entry, so the list has
    // one entry per intent dictionary.
    out.output_intents.push_back(std::move(id));
  }
  return out;
}

}  // namespace quarn_preflight
