#pragma once
// What the camera tool keeps per document view: the settings of the page
// being enhanced, the straightened page under review and the corner editor
// of the sheet being marked. The tool's bar and corner geometry live in
// tools/camera_ui.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_geom/perspective.hpp"

namespace quarn_desktop::tool_states::camera {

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

using Corner = std::array<float, 2>;

struct CornerEditor {
  std::size_t page = 0;
  std::array<Corner, 4> corners{};
  std::optional<std::uint8_t> dragging;  // the corner under the pointer's drag
  bool operator==(const CornerEditor&) const = default;
};

}  // namespace quarn_desktop::tool_states::camera
