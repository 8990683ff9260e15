#pragma once
// XFDF: field values (and the frame for comments) as one XML document.

#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"

namespace quarn_xfdf::xfdf {

// The XFDF text of the document: `annots` first when comments are asked for,
// then the `fields` tree, then the `f` element holding `href`.
std::string export_xfdf(const quarn_cos::document::Document& document, bool include_annotations,
                        bool include_fields, std::string_view href);

namespace xfdf_fields {

// One level of the dotted field-name tree; children keep creation order.
struct Node {
  std::vector<std::pair<std::string, Node>> children;
  std::vector<std::string> values;
};

// Appends the `field` element of `name` with its values and children.
void write_node(const std::string& name, const Node& node, std::string& out);

}  // namespace xfdf_fields

}  // namespace quarn_xfdf::xfdf
