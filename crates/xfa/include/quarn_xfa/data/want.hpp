#pragma once
// One field value wanted in the data: which field (its SOM expression, for
// warnings), where its node lies, and the value.

#include <string>

#include "quarn_xfa/data/data_node.hpp"

namespace quarn_xfa::data::values {

struct Want {
  std::string key;  // the field's SOM expression
  DataPath path;
  std::string value;
  bool structure_only = false;  // the node is only made to exist
  bool operator==(const Want&) const = default;
};

}  // namespace quarn_xfa::data::values
