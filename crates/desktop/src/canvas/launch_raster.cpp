// The first raster of a view, worked out before its first frame.

#include "quarn_desktop/canvas/launch_raster.hpp"

#include <algorithm>

#include "quarn_desktop/canvas/area/scroll_step.hpp"
#include "quarn_desktop/canvas/cache.hpp"
#include "quarn_desktop/canvas/zoom.hpp"

namespace quarn_desktop::canvas {

namespace {
constexpr float kPointsToScreen = 4.0f / 3.0f;
// The page loop's limit when the drawing context's is not known yet: no
// smaller than any context's, so a page it lets through is one raster
// everywhere.
constexpr std::uint32_t kTextureSide = 4096;
}  // namespace

float page_render_scale(float zoom, float ppp) {
  return zoom * kPointsToScreen * ppp;
}

std::optional<quarn_render::raster::RenderRequest> first_raster(std::span<const PageInfo> pages,
                                                                const ViewDefaults& defaults, Vec2 area,
                                                                float pixels_per_point) {
  if (pages.empty()) return std::nullopt;
  // The view as the application makes it for a new tab, fitted to the area
  // as its first laid-out frame fits it, at the frame's device pixels.
  DocView view = DocView::create(DocId{}, pages, defaults);
  zoom::recompute_fit(view, area, pages);
  const float scale = page_render_scale(view.zoom, pixels_per_point);
  const std::uint64_t key = area::render_key_of(scale);
  const std::size_t page = std::min(view.current_page, pages.size() - 1);
  const auto& size = pages[page].size;
  if (key == 0 || cache::too_large(size[0], size[1], scale, kTextureSide)) return std::nullopt;
  return cache::make_request(page, key, std::nullopt, scale, false, false);
}

}  // namespace quarn_desktop::canvas
