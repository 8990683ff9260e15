#pragma once
// The page without a dragged added item, and the item alone, shown while the
// content tool moves it and until the page has been drawn again after the
// move.

#include <array>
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
  // The item's rectangle on its page when the previews were made (page
  // points: left, bottom, right, top), and, once the drag was let go, where
  // it was placed; the previews then stay until the page shows the move.
  std::optional<std::array<double, 4>> item_rect;
  std::optional<std::array<double, 4>> placed;
  // Whether the drag that placed it kept the item's proportions (Shift):
  // only then does the let-go item show at the placed size; otherwise it
  // keeps its own size at the placed position until the page shows it.
  bool scaling = false;
  bool shown = false;
  bool active = false;
  bool waiting = false;  // for a fresh rendering of `page`
  std::size_t page = 0;

  // A fresh rendering of `received` arrived: the background it waited for
  // is dropped whole. The owner frees the textures it handed out.
  void page_received(std::size_t received);
};

}  // namespace quarn_desktop::tools::content_ui
