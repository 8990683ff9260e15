#include "quarn_xfa/data/datasets.hpp"

namespace quarn_xfa::data::path {

std::optional<DataNode> parse_datasets(std::string_view) { return std::nullopt; }

}  // namespace quarn_xfa::data::path
