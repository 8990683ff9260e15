#pragma once
// What every tool that places, moves or reports something on a page reads
// the same way: displayed coordinates (points on the page as shown, after
// rotation and crop box, origin top-left, y down) turned into user space and
// back, colour arguments, and required fixed-count number arrays. Pure
// functions: nothing here touches a document.
#include <array>
#include <expected>
#include <optional>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_automation/error.hpp"
#include "quarn_automation/json.hpp"
#include "quarn_render/inspect/model.hpp"

namespace quarn_automation::readers {

using PageView = quarn_render::inspect::model::PageInfo;
// Red, green and blue from 0 to 1.
using Colour = std::array<double, 3>;

// The user-space point of a displayed point. The page view computes in
// single precision; so does this.
std::pair<double, double> to_user(const PageView& page, double x, double y);
// Where a comment icon whose top-left corner is at the displayed point goes
// in user space: the same point as to_user.
std::pair<double, double> icon_anchor(const PageView& page, double x, double y);
// A displayed rectangle (opposite corners in any order) as a normalised
// user rectangle [left, bottom, right, top], not rounded.
std::array<double, 4> rect_to_user(const PageView& page, const std::array<double, 4>& rect);
// A user rectangle as a normalised displayed rectangle rounded to hundredths.
std::array<float, 4> rect_to_view(const PageView& page, const std::array<float, 4>& rect);

// "#RRGGBB" (any number of leading "#", either letter case) or a colour
// name in any letter case.
std::expected<Colour, error::ToolError> parse_color(std::string_view text);
// An optional colour argument: nothing when absent or null, a colour for a
// string that parses, else the refusal.
std::expected<std::optional<Colour>, error::ToolError> color(const json::Args& args, std::string_view key);
// Exactly `count` finite numbers under `key`; when the key is absent the
// refusal is "{what} needs `{key}`", with the caller's phrase for what it
// makes ("a rectangle").
std::expected<std::vector<double>, error::ToolError> need(const json::Args& args, std::string_view key,
                                                          std::size_t count, std::string_view what);

}  // namespace quarn_automation::readers
