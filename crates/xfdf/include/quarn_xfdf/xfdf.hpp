#pragma once
// XFDF: field values (and the frame for comments) as one XML document.

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_xfdf::xfdf {

// The XFDF text of the document: `annots` first when comments are asked for,
// then the `fields` tree, then the `f` element holding `href`.
std::string export_xfdf(const quarn_cos::document::Document& document, bool include_annotations,
                        bool include_fields, std::string_view href);

// (page index, annotation index): 0-based, counting every /Annots element.
using Selection = std::set<std::pair<std::size_t, std::size_t>>;

// Appends one XFDF element per supported annotation (all, or the selected
// ones), in page order and /Annots order. With `private_keys`, entries whose
// keys begin with "TQ" travel in a `quarn:keys` attribute; the caller then
// declares the `quarn` prefix.
void xfdf_annots(const quarn_cos::document::Document& document, std::string& out,
                 const std::optional<Selection>& selection, bool private_keys);

// Whether a value may travel as text: no reference or stream, and arrays and
// dictionaries nested at most four deep.
bool portable(const quarn_cos::object::Object& value, std::size_t depth);

// The points of a "x,y;x,y" list; pieces that are not exactly two numbers
// are dropped.
std::vector<std::pair<double, double>> pairs(std::string_view text);

namespace xfdf_fields {

// One level of the dotted field-name tree; children keep creation order.
// A child is a plain aggregate rather than std::pair, whose constructors ask
// about Node while Node is still being defined.
struct Child;
struct Node {
  std::vector<Child> children;
  std::vector<std::string> values;
};
struct Child {
  std::string name;
  Node node;
};

// Appends the `field` element of `name` with its values and children.
void write_node(const std::string& name, const Node& node, std::string& out);

}  // namespace xfdf_fields

}  // namespace quarn_xfdf::xfdf
