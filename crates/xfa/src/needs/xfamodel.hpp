#pragma once
// Functions of the data tree that this library calls before they are built.

#include <optional>
#include <string_view>

#include "quarn_xfa/data/data_node.hpp"

namespace quarn_xfa::data::path {

// The tree of the `data` element of the datasets in `text`; none when the
// text holds no datasets.
std::optional<DataNode> parse_datasets(std::string_view text);

}  // namespace quarn_xfa::data::path
