#pragma once
// The catalog's XMP metadata stream, read for the information functions and
// the print standard.

#include <cstdint>
#include <optional>
#include <string>

#include "quarn_cos/document.hpp"

namespace quarn_organize::metadata {

struct Packet {
  quarn_cos::object::ObjRef ref;     // where the stream is stored
  quarn_cos::object::Stream stream;  // as stored
  std::string text;                  // decoded, valid UTF-8
};

inline constexpr std::uint64_t kInfoLimit = std::uint64_t{16} << 20;

// The stream /Metadata refers to (through the catalog the trailer's /Root
// refers to), decoded within `limit`; none when any of that is missing, the
// data cannot be decoded or it is not UTF-8.
std::optional<Packet> read(const quarn_cos::document::Document& document, std::uint64_t limit = kInfoLimit);

// Stores `text` as the stream's new data, unencoded, under the stream's own
// number; the dictionary keeps every entry but the filter and length ones.
void replace(quarn_cos::document::Document& document, const Packet& packet, const std::string& text);

}  // namespace quarn_organize::metadata
