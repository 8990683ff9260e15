#pragma once
// The datasets packet read as a data tree, and the rules that turn a field's
// SOM expression into the data path it is bound to. Binding is by name only:
// named subforms and the field add a level each, unnamed subforms and areas
// add none.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

#include "quarn_xfa/data/data_node.hpp"
#include "quarn_xfa/model.hpp"
#include "quarn_xfdf/xml.hpp"

namespace quarn_xfa::data::path {

// Deepest XML nesting a datasets text may have.
inline constexpr std::size_t kMaxXmlDepth = 1024;
// XML nodes the reader builds at most.
inline constexpr std::size_t kMaxNodes = 1'000'000;
// Data nodes deeper than this are folded into their parent's text.
inline constexpr std::size_t kMaxNodeDepth = 64;
// SOM indices are capped here.
inline constexpr std::uint32_t kMaxSomIndex = 100000;

// The tree of the first `data` element inside the first `datasets` element
// of `text` (any namespace); none when the text is too deep, is not XML, has
// a document type declaration, or holds no such pair.
std::optional<DataNode> parse_datasets(std::string_view text);

// `element` as a data node; `depth` is 0 for the data element.
DataNode to_node(const quarn_xfdf::xml::Element& element, std::size_t depth);

// The steps of a SOM expression, leaving out unnamed pieces ("#subform[0]")
// and shortcuts ("$record"), without consulting a template.
DataPath som_to_path(std::string_view som);

// The data path the field or subform named by `som` is bound to.
DataPath data_path(const model::Template& form, std::string_view som);

// The template field `som` names, or none.
const model::Field* template_field(const model::Template& form, std::string_view som);

// The node named `name` with SOM index `index` in `nodes`, looking through
// unnamed containers; a repeatable subform given fewer times stands for its
// later instances.
const model::Node* named_at(const std::vector<model::Node>& nodes, std::string_view name, std::uint32_t index,
                            std::size_t depth);

// The first node named `name` inside the unnamed subforms and areas of
// `nodes`, depth first.
const model::Node* named(const std::vector<model::Node>& nodes, std::string_view name, std::size_t depth);

}  // namespace quarn_xfa::data::path
