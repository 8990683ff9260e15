#pragma once
// Where the pages' scroll area must stand this frame: the scrollable extent,
// hand panning, the one-shot offset, zoom-anchor and page requests, the
// destination request, and the frame's render scale.

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "quarn_desktop/canvas/scroll.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas::area {

struct ContentExtent {
  float width = 0.0f;
  float height = 0.0f;
  float origin = 0.0f;  // top of the scrollable content in layout coordinates
};

// Continuous: everything scrolls. Otherwise only the rows in `row` (the
// current row's pages) are scrollable, with 28-point margins.
ContentExtent content_extent(std::span<const weft_ui::tk::Rect> rects, float content_width, bool continuous,
                             std::span<const std::size_t> row);

struct ZoomAnchorRequest {
  std::size_t page = 0;
  float fx = 0.0f, fy = 0.0f;  // inside the page, fractions of its size
  float sx = 0.0f, sy = 0.0f;  // screen point relative to the area's top-left
};

struct PageRequest {
  std::size_t page = 0;
  float fraction = 0.0f;  // 0 top, 1 bottom
};

struct TargetInputs {
  std::span<const weft_ui::tk::Rect> rects;  // layout rectangles
  ContentExtent extent;
  weft_ui::tk::Vec2 view_size;
  std::span<const std::size_t> row;  // the current row, for the alignment
  bool page_gaps = true;
  bool first_frame = false;              // the view was never laid out
  std::optional<weft_ui::tk::Vec2> pan;  // pointer movement of a hand pan
  std::optional<ZoomAnchorRequest> zoom_anchor;
  std::optional<PageRequest> scroll_to;
};

struct Targets {
  std::optional<float> x;
  std::optional<float> y;
};

// Resolves this frame's targets. Takes the offset request and resets the
// page alignment in `scroll`; the caller has already taken the zoom anchor
// and the page request out of the view.
Targets scroll_targets(ScrollState& scroll, const TargetInputs& in);

struct DestRequest {
  std::size_t page = 0;
  std::optional<float> fx, fy;
  weft_ui::tk::Vec2 offset;  // where the point lands, right of and below the area's corner
};

// A navigation destination overrides the targets of the axes it names.
void apply_destination(Targets& targets, const DestRequest& dest, std::span<const weft_ui::tk::Rect> rects,
                       const ContentExtent& extent, weft_ui::tk::Vec2 view_size);

// The render scale's 16.16 key: rounded half away from zero, negative gives
// 0, beyond the largest gives the largest.
std::uint64_t render_key_of(float scale);

// Records the frame's render scale. Answers true when it changed, the
// view's first scale included, and so restarted the settle deadline (the
// caller then asks for a repaint after 0.38 s).
bool update_render_scale(ScrollState& scroll, float scale, double now);

}  // namespace quarn_desktop::canvas::area
