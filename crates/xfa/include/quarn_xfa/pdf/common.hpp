#pragma once
// What every writer of a laid-out form shares: numbers and colours in
// content streams, box outlines with rounded or inverted corners, the
// standard-14 font dictionaries and their resource names, appearance-state
// names, JPEG header facts, JavaScript actions, empty form XObjects, the host
// test of web addresses, and taking usage rights out of a catalog.

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"

namespace quarn_xfa::pdf {

namespace common {

// x, y from the page's top-left corner, y growing downwards; points.
struct Rect {
  double x = 0, y = 0, width = 0, height = 0;
};

using Rgb = std::array<double, 3>;

struct JpegInfo {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::uint8_t components = 0;
  bool adobe = false;  // an Adobe APP14 segment came before the frame header
  friend bool operator==(const JpegInfo&, const JpegInfo&) = default;
};

// Corners in the order top-left, top-right, bottom-right, bottom-left.
struct Corners {
  std::array<double, 4> radii{};
  std::array<bool, 4> inverted{};
};

std::string n(double value);
std::string rgb(const Rgb& colour);
// The outline as path operators, ready for a painting operator; the only
// writer here that turns layout y into PDF y (page height − y). An open top
// or bottom leaves that edge out for a box that continues across pages.
std::string outline(const Rect& rect, const Corners& corners, bool open_top, bool open_bottom,
                    double page_height);
quarn_cos::object::Object standard_font(std::string_view base_font);
// (resource name, base font) of the twelve text faces, Helvetica first.
const std::vector<std::pair<std::string, std::string>>& all_faces();
// The appearance-state name of a check box's or radio button's on value.
std::string state_name(std::string_view on_value);
std::optional<JpegInfo> jpeg_info(std::span<const std::uint8_t> bytes);
quarn_cos::object::Object js_action(std::string_view script);
// 32 bytes as 64 lower-case hexadecimal digits.
std::string hex32(const std::array<std::uint8_t, 32>& bytes);
quarn_cos::object::ObjRef empty_form(quarn_cos::document::Document& document, double width, double height);

}  // namespace common

// Whether the part of a web address after "//" names a host.
bool has_host(std::string_view rest);
// Whether a link target may become a link: a web (http, https) address
// naming a host or an email (mailto) address, at most 2048 characters,
// without control characters. Trimmed first.
bool usable_link(std::string_view target);
// The note for a link target that stays plain text.
inline constexpr std::string_view kLinkNote =
    "a link in the form's text was left as plain text: QUARN makes links only of web (http, https) and email "
    "(mailto) addresses";

namespace strip {

// Takes "UR3" and "UR" out of the catalog copy's permissions; whether it
// removed anything. The caller writes the catalog back.
bool drop_usage_rights(quarn_cos::document::Document& document, quarn_cos::object::Dict& catalog);

}  // namespace strip

}  // namespace quarn_xfa::pdf
