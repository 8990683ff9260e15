#pragma once
// The page as agents see it: rotated by the page's rotation, measured in
// points from its top-left corner, y down. What an agent asks for in that
// view is carried to the page's own (user) space here.
#include <array>
#include <expected>
#include <string>

#include "quarn_render/inspect/model.hpp"

namespace quarn_automation::dispatch {

// The user-space matrix [a, b, c, d, e, f] that moves things the way `view`
// moves them on the displayed page. The message says why there is none; the
// caller reports it as an argument error.
std::expected<std::array<double, 6>, std::string> view_transform_to_user(
    const quarn_render::inspect::model::PageInfo& page, const std::array<double, 6>& view);

// A user-space point in view coordinates, each rounded to two decimals
// (halves away from zero), as the tools report points.
std::array<double, 2> view_point(const quarn_render::inspect::model::PageInfo& page, double x, double y);

}  // namespace quarn_automation::dispatch
