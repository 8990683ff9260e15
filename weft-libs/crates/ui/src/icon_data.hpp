#pragma once
// The SVG texts compiled into the program, in the icon table's order.

#include <string_view>
#include <vector>

namespace weft_ui::icons {

struct EmbeddedIcon {
  std::string_view name;
  std::string_view svg;
};

const std::vector<EmbeddedIcon>& embedded_icons();

}  // namespace weft_ui::icons
