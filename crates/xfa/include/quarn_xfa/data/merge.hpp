#pragma once
// Changes to a datasets packet (or a whole XDP) made as edits of its text:
// the text is parsed only to find nodes and their byte ranges, and
// everything outside the edited ranges stays byte for byte as it was.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/data/import_node.hpp"
#include "quarn_xfa/data/located.hpp"
#include "quarn_xfa/data/want.hpp"

namespace quarn_xfa::data {

namespace change {
struct Values {
  std::vector<values::Want> wants;
  bool operator==(const Values&) const = default;
};
struct Remove {
  DataPath path;  // never empty
  bool operator==(const Remove&) const = default;
};
// Replaces the whole content of the data element.
struct Import {
  std::vector<import::ImportNode> nodes;
  bool operator==(const Import&) const = default;
};
// The node at `path` becomes an element holding `base64` with a contentType.
struct Image {
  DataPath path;
  std::string content_type;
  std::string base64;
  bool operator==(const Image&) const = default;
};
}  // namespace change

using DatasetsChange = std::variant<change::Values, change::Remove, change::Import, change::Image>;

}  // namespace quarn_xfa::data

namespace quarn_xfa::data::merge {

inline constexpr std::size_t kMaxStoredBytes = 50'331'648;

struct Edit {
  std::string text;
  std::size_t start = 0;
  std::size_t end = 0;
  bool operator==(const Edit&) const = default;
};

// Each batch in order on the text the previous one left; none when no batch
// changed it. A batch that fails adds its warning and changes nothing.
std::optional<std::string> merge_all(std::string_view text, bool whole_xdp,
                                     const std::vector<DatasetsChange>& batches,
                                     std::vector<std::string>& warnings);
std::optional<std::string> merge(std::string_view text, bool whole_xdp, const DatasetsChange& batch,
                                 std::vector<std::string>& warnings);
// Whether the text may be stored: small enough and still XML.
bool readable(std::string_view text, bool whole_xdp, std::vector<std::string>& warnings);

// `markup` put at the end of the content of `element`.
std::optional<Edit> append_edit(std::string_view text, const located::Node& element, std::string_view markup);
// The element's tag name as its start tag writes it.
std::optional<std::string> qname(std::string_view text, const located::Node& element);
// The prefix of the first in-scope declaration of the XFA data namespace.
std::optional<std::string> xfa_prefix(const located::Tree& tree, std::size_t element);

// The wrapper that declares xfa and xdp for a packet taken out of its XDP.
std::string wrap_start();
inline constexpr std::string_view kWrapEnd = "</quarn-wrap>";

}  // namespace quarn_xfa::data::merge
