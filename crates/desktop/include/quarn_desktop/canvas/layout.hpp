#pragma once
// Where every page sits in the scrollable content of the page area at the
// current zoom: one rectangle per page in content coordinates (origin at the
// content's top-left), and the content width. Recomputed every frame.

#include <cstddef>
#include <cstdint>
#include <span>
#include <vector>

#include "quarn_render/inspect/model.hpp"
#include "weft_ui/tk/geom.hpp"

namespace quarn_desktop::canvas::layout {

inline constexpr float kPointsToScreen = 4.0f / 3.0f;
inline constexpr float kTopMargin = 28.0f;
inline constexpr float kSideMargin = 70.0f;
inline constexpr float kGap = 14.0f;

struct LayoutParams {
  float zoom = 1.0f;
  bool two_up = false;
  bool continuous = true;
  bool page_gaps = true;
  bool cover = false;
  std::uint16_t rotation = 0;  // view rotation, clockwise quarter turns
  std::size_t current_page = 0;
  float left_room = 0;  // the left margin's growth beyond kSideMargin
};

struct Layout {
  std::vector<weft_ui::tk::Rect> rects;  // one per page, in page order
  float content_width = 0.0f;
};

// `area_width` is the width of the page area in screen points (not a number:
// the content is as wide as the widest row needs); `pixels_per_point` snaps
// touching pages to whole device pixels.
Layout layout_pages(std::span<const quarn_render::inspect::model::PageInfo> pages, const LayoutParams& params,
                    float area_width, float pixels_per_point);

// The pages of the row that holds the current page: one page, or two in a
// two-up layout.
std::vector<std::size_t> shown_row(bool two_up, bool cover, std::size_t current_page, std::size_t page_count);

}  // namespace quarn_desktop::canvas::layout
