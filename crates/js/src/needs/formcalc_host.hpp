#pragma once
// Stand-in for the XFA script host until it is merged: only the members the
// FormCalc evaluator reads. Replace this include with quarn_js/xfa/host.hpp
// (and quarn_js/xfa/model.hpp for `clip`) when the host lands.

#include <cstddef>
#include <string>
#include <string_view>
#include <vector>

namespace quarn_js::xfa::host {

// One record of the host's flattened node array.
struct HNode {
  std::string name;
  std::string value;     // the node's value text
  bool numeric = false;  // the value is a number (numeric fields)
  bool removed = false;  // an instance removed during the run
};

struct XHost {
  std::vector<HNode> nodes;  // index 0 is the synthetic root
  std::size_t current = 0;   // the node whose event runs
};

}  // namespace quarn_js::xfa::host

namespace quarn_js::xfa::model {

// A text a script hands over, cut to 4096 characters followed by "…".
std::string clip(std::string_view text);

}  // namespace quarn_js::xfa::model
