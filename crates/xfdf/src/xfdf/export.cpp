/*
 * Writes a document's annotations and form fields as one XFDF text. The flat list of dotted field
 * names is first turned into a tree by build_tree, and write_node then walks that tree recursively
 * to nest the field elements. Annotations go straight to the output through xfdf_annots, ahead of
 * the fields, and the file reference closes the text.
 */
#include "quarn_xfdf/xfdf.hpp"

#include "../fields.hpp"
#include "quarn_xfdf/common.hpp"

namespace quarn_xfdf::xfdf {

namespace {

constexpr std::string_view kXfdfNs = "http://ns.adobe.com/xfdf/";
// A name splits into at most this many parts; the last keeps its periods.
constexpr std::size_t kMaxParts = 64;

// Names that share a beginning share nodes: "a.b" and "a.c" give one node a with the children b
// and c, in order of first appearance.
xfdf_fields::Node build_tree(const quarn_cos::document::Document& document) {
  xfdf_fields::Node root;
  for (auto& [name, values] : field_pairs(document)) {
    xfdf_fields::Node* node = &root;
    std::size_t start = 0;
    for (std::size_t part = 1;; ++part) {
      // At part 64 the search stops and the rest becomes one piece, which also bounds how deep
      // write_node recurses.
      std::size_t dot = part < kMaxParts ? name.find('.', start) : std::string::npos;
      const std::string piece = name.substr(start, dot == std::string::npos ? std::string::npos : dot - start);
      xfdf_fields::Node* found = nullptr;
      for (auto& [name, child] : node->children) {
        if (name == piece) {
          found = &child;
          break;
        }
      }
      if (found == nullptr) {
        node->children.push_back({piece, xfdf_fields::Node{}});
        // Taken after the insertion, so it points at the element inside the container.
        found = &node->children.back().node;
      }
      node = found;
      if (dot == std::string::npos) break;
      start = dot + 1;
    }
    // If a full name comes twice, the later values replace the earlier ones.
    node->values = std::move(values);
  }
  return root;
}

}  // namespace

namespace xfdf_fields {

// Values come before child fields, and a node without values still wraps its children.
void write_node(const std::string& name, const Node& node, std::string& out) {
  out += "<field name=\"";
  out += common::esc(name);
  out += "\">";
  for (const std::string& value : node.values) {
    out += "<value>";
    out += common::esc(value);
    out += "</value>";
  }
  for (const auto& [child_name, child] : node.children) write_node(child_name, child, out);
  out += "</field>\n";
}

}  // namespace xfdf_fields

std::string export_xfdf(const quarn_cos::document::Document& document, bool include_annotations,
                        bool include_fields, std::string_view href) {
  std::string out = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<xfdf xmlns=\"";
  out += kXfdfNs;
  out += "\" xml:space=\"preserve\">\n";
  if (include_annotations) {
    out += "<annots>\n";
    // No selection means all annotations, unlike an empty selection, which writes none. Private
    // keys stay off because this root declares no quarn prefix.
    xfdf_annots(document, out, std::nullopt, false);
    out += "</annots>\n";
  }
  if (include_fields) {
    out += "<fields>\n";
    const auto root = build_tree(document);
    for (const auto& [name, child] : root.children) xfdf_fields::write_node(name, child, out);
    out += "</fields>\n";
  }
  out += "<f href=\"";
  out += common::esc(href);
  out += "\"/>\n</xfdf>\n";
  return out;
}

}  // namespace quarn_xfdf::xfdf
