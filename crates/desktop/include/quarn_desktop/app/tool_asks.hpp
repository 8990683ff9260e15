#pragma once
// What widgets ask of the tools while they draw (the mode bar, the Tools
// pane, the organise panel), carried out by the application once the frame
// has drawn.

#include <string>
#include <variant>

#include "quarn_desktop/state/tools.hpp"

namespace quarn_desktop::app {

namespace tool_ask {
struct Open {  // the group in the Tools panel
  std::string group;
};
struct Pin {  // onto the home screen, or off it when it is pinned
  std::string group;
};
struct Mode {
  state::Mode mode;
};
struct ExpandAll {};
}  // namespace tool_ask
using ToolAsk = std::variant<tool_ask::Open, tool_ask::Pin, tool_ask::Mode, tool_ask::ExpandAll>;

}  // namespace quarn_desktop::app
