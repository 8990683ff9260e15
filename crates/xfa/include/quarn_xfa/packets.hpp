#pragma once
// The XFA packets a form keeps under its interactive-form dictionary, found
// and decoded into text under a size bound, and the codec that puts a changed
// packet back in the encoding it came in.

#include <cstdint>
#include <expected>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_xfa/error.hpp"

namespace quarn_xfa::packets {

// Bound on each packet's decoded bytes and on all packets together.
inline constexpr std::uint64_t kPacketLimit = 67'108'864;

// A document's XFA: the XDP text the template parser reads (empty when it
// holds no "<template"), and the two flags that decide whether it is dynamic.
struct Packets {
  std::string text;
  bool needs_rendering = false;  // NeedsRendering: the catalog's first, else the form's
  bool has_fields = false;       // a non-empty Fields array
  bool operator==(const Packets&) const = default;
};

// The encoding a packet's bytes came in.
struct PacketEncoding {
  enum class Kind : std::uint8_t { Utf8, Utf16Le, Utf16Be };
  Kind kind = Kind::Utf8;
  bool bom = false;  // a byte-order mark came first and goes back in front
  bool operator==(const PacketEncoding&) const = default;
};

struct Decoded {
  std::string text;  // UTF-8
  PacketEncoding encoding;
  bool operator==(const Decoded&) const = default;
};

// None when the document has no XFA; a failing packet filter or packets past
// 64 MB together are errors. Never changes the document.
std::expected<std::optional<Packets>, XfaError> read_packets(const quarn_cos::document::Document& document);

// Strict: the encoding announced by the first bytes; none when the bytes are
// not valid in it (odd UTF-16 length, an unpaired surrogate, bad UTF-8).
std::optional<Decoded> decode(std::span<const std::uint8_t> bytes);
// The text's bytes in `encoding`, mark first when it has one; undoes decode.
std::vector<std::uint8_t> encode(std::string_view text, PacketEncoding encoding);
// Lenient: always text; what does not decode becomes U+FFFD.
std::string to_text(std::span<const std::uint8_t> bytes);

}  // namespace quarn_xfa::packets
