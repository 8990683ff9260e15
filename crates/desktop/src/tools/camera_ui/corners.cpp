// The camera tool's corners: made, found, grabbed and moved on the page as
// displayed, and handed to the engine in user space.

#include "quarn_desktop/tools/camera_ui/corners.hpp"

#include <algorithm>

namespace quarn_desktop::tools::camera_ui {

namespace xf = canvas::xform;

namespace {

float distance_sq(xf::Vec2 a, xf::Vec2 b) {
  const float dx = a.x - b.x, dy = a.y - b.y;
  return dx * dx + dy * dy;
}

}  // namespace

CornerEditor inset_corners(std::size_t page, const xf::PageInfo& info) {
  const float w = info.size[0], h = info.size[1];
  CornerEditor e;
  e.page = page;
  e.corners = {Corner{0.05f * w, 0.05f * h}, Corner{0.95f * w, 0.05f * h}, Corner{0.95f * w, 0.95f * h},
               Corner{0.05f * w, 0.95f * h}};
  return e;
}

CornerEditor from_user(std::size_t page, const xf::PageInfo& info, const quarn_geom::perspective::Quad& quad) {
  CornerEditor e;
  e.page = page;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = info.user_to_view(static_cast<float>(quad[i].x), static_cast<float>(quad[i].y));
    e.corners[i] = {std::clamp(x, 0.0f, info.size[0]), std::clamp(y, 0.0f, info.size[1])};
  }
  return e;
}

quarn_geom::perspective::Quad to_user(const CornerEditor& editor, const xf::PageInfo& info) {
  // The page record's own view-to-user map: the point as a fraction of the
  // displayed size (at least 0.001), the page rotation undone, then the
  // fraction of the page box from its left and top.
  quarn_geom::perspective::Quad quad{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto [x, y] = info.view_to_user(editor.corners[i][0], editor.corners[i][1]);
    quad[i] = {static_cast<double>(x), static_cast<double>(y)};
  }
  return quad;
}

std::array<xf::Vec2, 4> on_screen(const CornerEditor& editor, const xf::PageXform& xform) {
  std::array<xf::Vec2, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) out[i] = xform.view_to_screen({editor.corners[i][0], editor.corners[i][1]});
  return out;
}

std::optional<std::uint8_t> corner_at(const CornerEditor& editor, const xf::PageXform& xform, xf::Vec2 point) {
  const auto screen = on_screen(editor, xform);
  std::optional<std::uint8_t> best;
  float best_d = kGrabRadius * kGrabRadius;
  for (std::uint8_t i = 0; i < 4; ++i) {
    const float d = distance_sq(screen[i], point);
    if (d <= best_d && (!best || d < best_d)) {
      best = i;
      best_d = d;
    }
  }
  return best;
}

Corner corner_from_screen(const xf::PageXform& xform, xf::Vec2 point) {
  const xf::Vec2 v = xform.screen_to_view(point);
  return {std::clamp(v.x, 0.0f, xform.view_size[0]), std::clamp(v.y, 0.0f, xform.view_size[1])};
}

std::size_t first_page_corner(const std::array<xf::Vec2, 4>& quad, const xf::Rect& page) {
  const std::array<xf::Vec2, 4> corners{page.min, xf::Vec2{page.max.x, page.min.y}, page.max,
                                        xf::Vec2{page.min.x, page.max.y}};
  std::size_t best = 0;
  for (std::size_t i = 1; i < 4; ++i)
    if (distance_sq(corners[i], quad[0]) < distance_sq(corners[best], quad[0])) best = i;
  return best;
}

}  // namespace quarn_desktop::tools::camera_ui
