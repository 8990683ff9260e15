#pragma once
// The corner editor of the camera tool: the four corners of the sheet on a
// photographed page, placed and dragged by hand before the page is
// straightened. Corners are points of the page as displayed (after its own
// rotation), measured from its top-left corner, y down: the page's view
// space, so the view's extra turn is the transform's business.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "quarn_desktop/canvas/xform.hpp"
#include "quarn_desktop/tool_states/camera.hpp"
#include "quarn_geom/perspective.hpp"

namespace quarn_desktop::tools::camera_ui {

using tool_states::camera::Corner;
using tool_states::camera::CornerEditor;

// A corner within this many screen points of the pointer can be grabbed.
inline constexpr float kGrabRadius = 12.0f;

// The corners set in by a twentieth of the page on each side: top-left,
// top-right, bottom-right, bottom-left.
CornerEditor inset_corners(std::size_t page, const canvas::xform::PageInfo& info);

// The sheet's corners as found on the page (user space), in the editor's
// points.
CornerEditor from_user(std::size_t page, const canvas::xform::PageInfo& info, const quarn_geom::perspective::Quad& quad);

// The editor's corners in user space of its page, for the engine.
quarn_geom::perspective::Quad to_user(const CornerEditor& editor, const canvas::xform::PageInfo& info);

// The corners on the screen.
std::array<canvas::xform::Vec2, 4> on_screen(const CornerEditor& editor, const canvas::xform::PageXform& xf);

// The corner nearest to `point` among those at most kGrabRadius away (the
// lower number on a tie); none when every corner is farther.
std::optional<std::uint8_t> corner_at(const CornerEditor& editor, const canvas::xform::PageXform& xf,
                                      canvas::xform::Vec2 point);

// A screen point as a corner, kept on the page.
Corner corner_from_screen(const canvas::xform::PageXform& xf, canvas::xform::Vec2 point);

// Which of the page rectangle's corners (top-left, top-right, bottom-right,
// bottom-left) goes with the first screen corner: the nearest, the earlier
// one on a tie. The others follow it round in that order.
std::size_t first_page_corner(const std::array<canvas::xform::Vec2, 4>& quad, const canvas::xform::Rect& page);

}  // namespace quarn_desktop::tools::camera_ui
