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

#include "quarn_geom/perspective.hpp"
#include "weft_ui/tk/ui.hpp"

namespace quarn_desktop::tools::camera_ui {

namespace tk = weft_ui::tk;

// The looks, in the numbering of the engine's camera clean-up.
inline constexpr std::uint8_t kOriginal = 0;
inline constexpr std::uint8_t kColour = 1;
inline constexpr std::uint8_t kGreyscale = 2;
inline constexpr std::uint8_t kBlackAndWhite = 3;

// The camera settings of the page being enhanced.
struct Settings {
  std::optional<std::uint8_t> look;  // none before the page has been enhanced
  std::uint8_t level = 50;           // clean-up strength, 0 to 100
  std::uint8_t applied_look = kOriginal;
  std::uint8_t applied_level = 0;
  bool operator==(const Settings&) const = default;
};

// The straightened page under review, held by its view (each view has its
// own): its page, the sheet's corners in user space as the enhancement used
// them, the settings (the applied look and level are the last that
// succeeded), the quarter turns made since (degrees, clockwise positive)
// and how many of the newest undo steps are the review's own: the
// enhancement, then one per turn.
struct Review {
  std::size_t page = 0;
  Settings settings;
  quarn_geom::perspective::Quad corners{};
  int rotation = 0;
  std::size_t edits = 1;
};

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
