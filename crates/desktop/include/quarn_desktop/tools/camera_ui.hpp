#pragma once
// The bar over a photographed page while it is shown for enhancement:
// before, start or cancel; after, the page's look, its clean-up strength,
// a quarter turn either way, the crop and organise tools, and done. The bar
// changes nothing itself: it reports one action a frame, which the canvas
// carries out.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>

#include "quarn_desktop/tool_states/camera.hpp"
#include "quarn_geom/perspective.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::camera_ui {

namespace tk = weft_ui::tk;

using tool_states::camera::kBlackAndWhite;
using tool_states::camera::kColour;
using tool_states::camera::kGreyscale;
using tool_states::camera::kOriginal;
using tool_states::camera::Review;
using tool_states::camera::Settings;

namespace action {
struct Enhance {};
struct Close {};
struct Rotate {
  bool clockwise = true;
};
struct Apply {};
struct RunCommand {
  std::string id;  // "page.crop" or "page.organize"
};
}  // namespace action
using Action = std::variant<action::Enhance, action::Close, action::Rotate, action::Apply, action::RunCommand>;

struct Inputs {
  Settings& settings;
  bool enabled = true;         // the look buttons and the start button
  bool page_selected = false;  // a page is chosen for enhancement
  std::optional<Action>& action;
};

// One row as wide as its controls, holding the bar's controls; later
// controls of the row win when several fire in one frame.
void bar(tk::Ui& ui, Inputs& inputs);

}  // namespace quarn_desktop::tools::camera_ui
