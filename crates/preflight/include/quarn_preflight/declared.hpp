#pragma once
// What a document says about itself: the PDF/A and PDF/UA levels its XMP
// metadata claims and the output conditions its catalog names. This reads
// claims only; it checks none of them.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_preflight {

struct PdfaLevel {
  std::uint8_t part = 0;
  std::string conformance;  // upper case; empty when none is declared
  bool operator==(const PdfaLevel&) const = default;
};

struct Declared {
  std::optional<PdfaLevel> pdfa;
  std::optional<std::uint8_t> pdfua;
  // One text per output-intent dictionary, in array order; "" for an entry
  // without an output condition identifier.
  std::vector<std::string> output_intents;
  bool operator==(const Declared&) const = default;
};

// Levels claimed by an XMP packet, read as PDF/A checking reads them.
struct XmpLevels {
  std::optional<PdfaLevel> pdfa;
  std::optional<std::uint8_t> pdfua;
  bool operator==(const XmpLevels&) const = default;
};
XmpLevels xmp_levels(std::span<const std::uint8_t> xml);

// Never fails: a metadata stream or output-intent array that cannot be read
// contributes nothing.
Declared declared(const quarn_cos::document::Document& document);

}  // namespace quarn_preflight
