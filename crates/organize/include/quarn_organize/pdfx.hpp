#pragma once
// The print-production identity of a document (its output intents, PDF/X
// version and conformance, trapping state), read from one document, compared
// between documents and carried into another.

#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_organize/error.hpp"
#include "quarn_organize/import_copy.hpp"
#include "quarn_organize/xmp.hpp"

namespace quarn_organize::pdfx {

// One element of /OutputIntents, as bytes; a missing or wrongly typed item
// is empty.
struct Intent {
  std::string subtype;    // /S
  std::string condition;  // /OutputConditionIdentifier, raw
  std::string profile;    // /DestOutputProfile, decoded (stored bytes when that fails)
  bool operator==(const Intent&) const = default;
};

struct PrintStandard {
  std::vector<Intent> intents;
  std::optional<std::string> version;                       // GTS_PDFXVersion, trimmed
  std::optional<std::string> conformance;                   // GTS_PDFXConformance, trimmed
  std::optional<quarn_cos::object::Object> output_intents;  // as stored, for copying
  std::optional<std::string> trapped;                       // "True", "False" or "Unknown"
  bool has_metadata = false;

  // Never fails: what cannot be read is absent.
  static PrintStandard of(const quarn_cos::document::Document& document);
  // Same intents (byte for byte), version, conformance and trapping.
  bool same_as(const PrintStandard& other) const;
};

// Writes `standard` into `target`: the output intents copied from `source`
// (reusing the objects `map` says were copied already), then, when a version
// is known, the Info identification and, if the source had one, a new XMP
// packet.
std::expected<void, OrganizeError> carry(quarn_cos::document::Document& target,
                                         const quarn_cos::document::Document* source,
                                         const PrintStandard& standard, import::RefMap map);

// The XMP packet carry() writes.
std::string packet(const quarn_cos::document::Document& target, const PrintStandard& standard,
                   std::string_view version);

// The value of the qualified `name` ("pdfxid:GTS_PDFXVersion") found by text
// search: the attribute form with double quotes, else with apostrophes, else
// the element form (trimmed); decoded with unescape(). None when absent,
// unclosed or empty; an attribute found ends the search either way.
std::optional<std::string> xmp_value(std::string_view packet, std::string_view name);

// `text` with the five predefined XML entities decoded; numeric references
// stay as they are.
std::string unescape(std::string_view text);

}  // namespace quarn_organize::pdfx
