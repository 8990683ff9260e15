#pragma once
// The page without a dragged added item, and the item alone, shown while the
// Content tool moves it. The tool is not part of this build; nothing
// prepares a move yet.

#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_desktop/canvas/background_renders.hpp"

namespace quarn_desktop::tools::content_ui {

struct MoveTarget {
  std::uint64_t generation = 0;
  std::size_t page = 0;
  std::size_t unit = 0;
  bool operator==(const MoveTarget&) const = default;
};

struct MoveBackground {
  bool prepared = false;
  std::optional<MoveTarget> target;
  canvas::background::PreviewRender background{"added-content-move-background"};
  canvas::background::PreviewRender item{"added-content-move-item"};
  bool shown = false;
};

}  // namespace quarn_desktop::tools::content_ui
