#pragma once
// The datasets packet read as a data tree. Binding data to a template is not
// part of this build: until it is, every form reads as carrying no data,
// which only the XFA runner (that runs no script yet) would look at.

#include <optional>
#include <string_view>

#include "quarn_xfa/data/data_node.hpp"

namespace quarn_xfa::data::path {

// The tree of the `data` element of the datasets in `text`; none when the
// text holds no datasets.
std::optional<DataNode> parse_datasets(std::string_view text);

}  // namespace quarn_xfa::data::path
