#pragma once
// The raster a newly opened document's first frame asks for, worked out
// before that frame from the page area the previous run measured, so that
// the render pool can start on it while the window and its chrome are still
// being made. Asked with exactly the request the page loop makes later, the
// pool keeps the work in progress when the view's own queue arrives.

#include <functional>
#include <optional>
#include <span>

#include "quarn_desktop/canvas/doc_view.hpp"
#include "quarn_render/raster.hpp"

namespace quarn_desktop::canvas {

// The render scale of a frame of the page area: device pixels per point of
// the page at `zoom`, with `ppp` device pixels per screen point.
float page_render_scale(float zoom, float ppp);

// What a view made with `defaults` asks first in a page area of `area`
// screen points drawn at `pixels_per_point` device pixels per point: the
// whole raster of its current page (the first) at the view's fit. None when that page would not be drawn as one raster (too
// large for a texture) or the document has no pages.
std::optional<quarn_render::raster::RenderRequest> first_raster(std::span<const PageInfo> pages,
                                                                const ViewDefaults& defaults, Vec2 area,
                                                                float pixels_per_point = 1.0f);

}  // namespace quarn_desktop::canvas
