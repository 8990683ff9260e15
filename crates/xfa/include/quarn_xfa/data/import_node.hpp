#pragma once
// One element of an imported data file as a plain record, and its XML as it
// goes into the datasets packet: names made valid, texts escaped, foreign
// namespaces declared on the element that uses them.

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>
#include <vector>

namespace quarn_xfa::data::import {

struct ImportNode {
  std::string name;  // local name
  // (local name, namespace URI, value) in document order, declarations left out.
  std::vector<std::tuple<std::string, std::optional<std::string>, std::string>> attributes;
  std::string text;  // text and comment children joined
  std::vector<ImportNode> children;
  std::optional<std::string> ns;
  bool operator==(const ImportNode&) const = default;
};

// Deeper nodes are not written.
inline constexpr std::size_t kMaxSerializeDepth = 64;
// Attributes written per element; later ones are dropped.
inline constexpr std::size_t kMaxAttributes = 256;

// The nodes in `nodes`, descendants included.
std::size_t count(const std::vector<ImportNode>& nodes);

// Appends `node`'s XML, naming the XFA data namespace with `xfa_prefix`.
void serialize_node(const ImportNode& node, std::string_view xfa_prefix, std::string& out, std::size_t depth);

}  // namespace quarn_xfa::data::import
