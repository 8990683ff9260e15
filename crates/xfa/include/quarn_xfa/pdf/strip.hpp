#pragma once
// Turning an XFA form into a plain interactive form: the XFA packets, the
// entries that asked viewers to render them, this program's layout record,
// script overrides and private field keys, and the usage rights go; the pages
// and fields already in the document stay as the static form. What that loses
// is counted so the user can be told.

#include <cstdint>
#include <expected>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/error.hpp"
#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/xfa.hpp"

namespace quarn_xfa::pdf::strip {

struct Stripped {
  // Values of the form's data that no field showed; none when the template
  // could not be read, 0 when there is no readable data.
  std::optional<std::uint64_t> unbound;
  std::vector<std::string> packets;  // names of the packets removed, in order
  std::vector<std::string> kept;     // the earlier layout's warnings
  std::uint64_t buttons = 0;         // fields that ran XFA click scripts
  std::uint64_t images = 0;          // XFA image fields
  std::uint64_t keys_removed = 0;    // private keys taken off field dictionaries
  bool usage_rights_removed = false;

  // One line per loss, for the user.
  std::vector<std::string> notes() const;

  bool operator==(const Stripped&) const = default;
};

// Bounds of the conversion: packet bytes decoded, wrapper depth and nodes,
// packet names taken, field objects visited, data depth walked.
inline constexpr std::uint64_t kMaxPacketBytes = 67'108'864;
inline constexpr std::size_t kMaxWrapperDepth = 1024;
inline constexpr std::size_t kMaxWrapperNodes = 1'000'000;
inline constexpr std::size_t kMaxPacketNames = 32;
inline constexpr std::size_t kMaxStrippedFields = 1'000'000;
inline constexpr std::size_t kMaxDataDepth = 64;

// A document without XFA is left as it is (and gives an empty result). The
// document is marked for a full rewrite, so the packets leave the saved file
// entirely. A field that can't be stored back ends the conversion with the
// object layer's error; what was stored before stays, so callers work on a
// copy.
std::expected<Stripped, quarn_cos::CosError> strip(quarn_cos::document::Document& document);

namespace unbound_data {

struct PathLess {
  bool operator()(const data::DataPath& a, const data::DataPath& b) const;
};
using Bound = std::set<data::DataPath, PathLess>;

// Counts the leaves below `node` holding non-blank text whose path no field
// is bound to; `path` is the node's own path and comes back unchanged.
void walk(const data::DataNode& node, data::DataPath& path, const Bound& bound, std::uint64_t& counter,
          std::size_t depth);

}  // namespace unbound_data

}  // namespace quarn_xfa::pdf::strip
