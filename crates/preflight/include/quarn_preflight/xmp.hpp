#pragma once
// The small XMP text tools PDF/A checking and conversion share: reading an
// identification property from a packet (through an XML reader when the
// packet is sane, by plain text search otherwise), reading the document
// information as text, and writing the packet a PDF/A file carries. All pure.

#include <optional>
#include <string>
#include <string_view>

#include "quarn_cos/document.hpp"
#include "quarn_preflight/level.hpp"

namespace quarn_preflight::xmp {

inline constexpr std::string_view kPdfaIdNs = "http://www.aiim.org/pdfa/ns/id/";
inline constexpr std::string_view kPdfuaIdNs = "http://www.aiim.org/pdfua/ns/id/";
inline constexpr std::size_t kPacketLimit = std::size_t{8} << 20;

// The property `local` of namespace `ns`, trimmed; none when the packet has
// none (or is over kPacketLimit).
std::optional<std::string> identifier(std::string_view packet, std::string_view ns, std::string_view local);
// The tree search alone: `read` false when the packet does not read as XML
// (or is too deep, too wide or too large to try), otherwise the first
// matching attribute or element, if any.
struct TreeAnswer {
  bool read = false;
  std::optional<std::string> value;
};
TreeAnswer parsed_identifier(std::string_view packet, std::string_view ns, std::string_view local);
// The value of a qualified key ("dc:title", "pdfaid:part") by text search:
// the attribute forms first, then an element written without attributes.
std::optional<std::string> value(std::string_view packet, std::string_view key);
// The five predefined entities replaced ("&amp;" last).
std::string unescape(std::string_view text);

// The document information entry `key` as text; none when missing, not a
// string or empty.
std::optional<std::string> info(const quarn_cos::document::Document& document, std::string_view key);
// Text for XML content or an attribute value; characters XML does not allow
// are left out.
std::string esc(std::string_view text);
// A PDF date ("D:20240131120000+05'30'") as an XMP date
// ("2024-01-31T12:00:00+05:30"); none when it has no year or a field is out
// of range.
std::optional<std::string> iso_date(std::string_view pdf_date);

// The packet conversion writes: identification for `level` and the
// document information's properties, nothing else.
std::string packet(const quarn_cos::document::Document& document, Level level);

}  // namespace quarn_preflight::xmp
