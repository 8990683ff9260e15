/*
 * Reads the data tree out of a form's datasets packet and relates SOM paths to that tree and to
 * the template. parse_datasets finds the data element and to_node copies it into plain nodes.
 * som_to_path splits a SOM path into steps, which data_path turns into a path in the data and
 * template_field follows to a field. Both treat unnamed subforms and areas as transparent, since a
 * SOM path has no step for them here.
 */
#include "quarn_xfa/data/datasets.hpp"

#include <algorithm>

#include "quarn_xfa/nesting.hpp"
#include "quarn_platform/numbers.hpp"
#include "text.hpp"
#include "xdp_tree.hpp"

namespace quarn_xfa::data::path {
namespace {

using quarn_xfdf::xml::Element;

const Element* first_named(const Element& element, std::string_view name, std::size_t depth) {
  if (element.name == name) return &element;
  if (depth >= kMaxXmlDepth) return nullptr;
  for (const Element* c : element.elements()) {
    if (const Element* hit = first_named(*c, name, depth + 1)) return hit;
  }
  return nullptr;
}

// The text of an element's first child when that child is text.
std::string first_text(const Element& element) {
  if (element.children.empty()) return {};
  if (const auto* t = std::get_if<quarn_xfdf::xml::Text>(&element.children.front())) return t->text;
  return {};
}

// The bracketed index of a SOM piece: digits with an optional '+', every
// trailing ']' removed; anything else reads as 0, and large indices are capped.
std::uint32_t som_index(std::string_view inside) {
  while (!inside.empty() && inside.back() == ']') inside.remove_suffix(1);
  const auto n =
      quarn_platform::numbers::parse_int<std::uint32_t>(inside, quarn_platform::numbers::Plus::Allowed);
  return std::min(n.value_or(0), kMaxSomIndex);
}

const std::optional<std::string>& name_of(const model::Node& node) { return model::common_of(node).name; }

bool is_unnamed_container(const model::Node& node) {
  return !name_of(node) && (std::holds_alternative<model::Box<model::Subform>>(node) ||
                            std::holds_alternative<model::Box<model::Area>>(node));
}

const std::vector<model::Node>* children_of(const model::Node& node) {
  if (const auto* s = std::get_if<model::Box<model::Subform>>(&node)) return &(*s)->children;
  if (const auto* a = std::get_if<model::Box<model::Area>>(&node)) return &(*a)->children;
  return nullptr;
}

bool repeatable(const model::Node& node) {
  const auto* s = std::get_if<model::Box<model::Subform>>(&node);
  // A subform without a max is unlimited, and an empty optional differs from 1, so it counts as
  // repeatable.
  return s && (*s)->max != std::optional<std::uint32_t>(1);
}

}  // namespace

std::optional<DataNode> parse_datasets(std::string_view text) {
  // Measured on the raw text, so input nested too deeply is refused before a tree is built from
  // it.
  if (xml_nesting_depth(text) > kMaxXmlDepth) return std::nullopt;
  auto tree = xdp::parse(text, kMaxNodes);
  if (!tree) return std::nullopt;
  const Element* datasets = first_named(**tree, "datasets", 0);
  if (!datasets) return std::nullopt;
  const Element* data = datasets->first_child("data");
  if (!data) return std::nullopt;
  return to_node(*data, 0);
}

// Only a node left without children gets a value, joined from its text and comments in document
// order. Elements add to it only at the depth limit, where they did not become children; each then
// gives its leading text.
DataNode to_node(const Element& element, std::size_t depth) {
  DataNode node{element.name, {}, {}};
  if (depth < kMaxNodeDepth) {
    for (const Element* c : element.elements()) node.children.push_back(to_node(*c, depth + 1));
  }
  if (!node.children.empty()) return node;
  for (const auto& child : element.children) {
    if (const auto* t = std::get_if<quarn_xfdf::xml::Text>(&child)) {
      node.value += t->text;
    } else if (const auto* c = std::get_if<quarn_xfdf::xml::Comment>(&child)) {
      node.value += c->text;
    } else if (const auto* e = std::get_if<std::unique_ptr<Element>>(&child)) {
      node.value += first_text(**e);
    }
  }
  return node;
}

// "$data.form1[0].#subform[0].Name[2]" gives form1 at 0 and Name at 2: a piece that opens with "$"
// or "#" is dropped with its index, and one without a bracket gets index 0.
DataPath som_to_path(std::string_view som) {
  DataPath path;
  std::size_t start = 0;
  while (start <= som.size()) {
    std::size_t dot = som.find('.', start);
    if (dot == std::string_view::npos) dot = som.size();
    const std::string_view piece = text::trim(som.substr(start, dot - start));
    start = dot + 1;
    if (piece.empty() || piece.front() == '#' || piece.front() == '$') continue;
    const std::size_t bracket = piece.find('[');
    if (bracket == std::string_view::npos) {
      path.push_back(DataStep{std::string(piece), 0});
    } else {
      path.push_back(DataStep{std::string(piece.substr(0, bracket)), som_index(piece.substr(bracket + 1))});
    }
  }
  return path;
}

// Looks only inside unnamed containers, so the caller must try the names in the list itself first.
// A container's own names come before those nested deeper in it.
const model::Node* named(const std::vector<model::Node>& nodes, std::string_view name, std::size_t depth) {
  for (const model::Node& node : nodes) {
    if (!is_unnamed_container(node) || depth + 1 > kMaxNodeDepth) continue;
    const std::vector<model::Node>& inner = *children_of(node);
    for (const model::Node& c : inner) {
      if (name_of(c) && *name_of(c) == name) return &c;
    }
    if (const model::Node* hit = named(inner, name, depth + 1)) return hit;
  }
  return nullptr;
}

// Leaves out named areas, which get no level in the data path: with root form1 and a field Name in
// its area A, form1.A.Name becomes form1, Name. The template is searched by name alone, so the
// first node of a name decides, and indices are only copied. Once a step gives no subform or area
// to go into, the rest is copied unchanged.
DataPath data_path(const model::Template& form, std::string_view som) {
  const DataPath steps = som_to_path(som);
  DataPath out;
  const std::vector<model::Node>* list = nullptr;  // null: outside the template
  bool left = false;
  for (std::size_t i = 0; i < steps.size(); ++i) {
    const DataStep& step = steps[i];
    if (left) {
      out.push_back(step);
      continue;
    }
    // Only the first step gets here, as it sets either list or left.
    if (!list) {
      out.push_back(step);
      if (i == 0 && form.root.common.name && *form.root.common.name == step.name) {
        list = &form.root.children;
      } else {
        left = true;
      }
      continue;
    }
    const model::Node* found = nullptr;
    for (const model::Node& c : *list) {
      if (name_of(c) && *name_of(c) == step.name) {
        found = &c;
        break;
      }
    }
    if (!found) found = named(*list, step.name, 0);
    if (found && std::holds_alternative<model::Box<model::Area>>(*found)) {
      list = children_of(*found);
      continue;
    }
    out.push_back(step);
    if (found && std::holds_alternative<model::Box<model::Subform>>(*found)) {
      list = children_of(*found);
    } else {
      left = true;
    }
  }
  return out;
}

// An exact SOM index wins. Failing that, the last repeatable node of the name with a lower index
// stands in, since one template node serves many instances: a lone repeatable Row at 0 answers
// Row[3]. Unnamed containers are searched only after that, with indices taken from their own
// lists.
const model::Node* named_at(const std::vector<model::Node>& nodes, std::string_view name, std::uint32_t index,
                            std::size_t depth) {
  if (depth > kMaxNodeDepth) return nullptr;
  const model::SomIndices som = model::SomIndices::of(nodes);
  const model::Node* remembered = nullptr;
  for (std::size_t i = 0; i < nodes.size(); ++i) {
    const auto& n = name_of(nodes[i]);
    if (!n || *n != name) continue;
    const std::uint32_t at = i < som.indices.size() ? som.indices[i] : 0;
    if (at == index) return &nodes[i];
    if (at < index && repeatable(nodes[i])) remembered = &nodes[i];
  }
  if (remembered) return remembered;
  for (const model::Node& node : nodes) {
    if (!is_unnamed_container(node)) continue;
    if (const model::Node* hit = named_at(*children_of(node), name, index, depth + 1)) return hit;
  }
  return nullptr;
}

// Unlike data_path, this heeds the index of each step after the root. The result points into form
// and must not outlive it.
const model::Field* template_field(const model::Template& form, std::string_view som) {
  const DataPath steps = som_to_path(som);
  if (steps.size() < 2 || !form.root.common.name || *form.root.common.name != steps.front().name) return nullptr;
  const std::vector<model::Node>* list = &form.root.children;
  for (std::size_t i = 1; i + 1 < steps.size(); ++i) {
    const model::Node* found = named_at(*list, steps[i].name, steps[i].index, 0);
    if (!found) return nullptr;
    list = children_of(*found);
    if (!list) return nullptr;
  }
  const model::Node* last = named_at(*list, steps.back().name, steps.back().index, 0);
  if (!last) return nullptr;
  if (const auto* f = std::get_if<model::Box<model::Field>>(last)) return &**f;
  return nullptr;
}

}  // namespace quarn_xfa::data::path
