// The appearance properties every container carries, and the property
// elements (border, edge, corner, fill, colour, font, paragraph, margin).
// No reader fails or warns: a malformed attribute counts as absent.

#include <cmath>

#include "quarn_xfa/parse.hpp"
#include "reading.hpp"
#include "text.hpp"

namespace quarn_xfa::parse {

using detail::attr;
using detail::presence_of;

namespace {

// Absent and unreadable attributes both come back as none, so the caller decides what that means:
// 0 for a margin inset, the model's default for an edge's thickness.
std::optional<double> measure_attr(const Element& element, std::string_view name) {
  if (auto value = attr(element, name)) return measure(*value);
  return std::nullopt;
}

// Gives a span from 1 to 64: absent, unreadable or zero values count as 1, and "200" comes out as
// 64.
std::uint32_t col_span(std::optional<std::string_view> value) {
  if (!value) return 1;
  const auto n = text::read_unsigned(text::trim(*value));
  if (!n || *n == 0) return 1;
  // The cap is applied in 64 bits before the narrowing; 4294967297 would otherwise wrap round to
  // 1.
  return static_cast<std::uint32_t>(std::min<std::uint64_t>(*n, 64));
}

// Reduces an angle in degrees to 0 to 3 quarter turns. "-90deg" loses its suffix, becomes 270 and
// gives 3; "450" leaves 90 and gives 1; "45" is no whole quarter and gives 0, as absent or
// unreadable input does.
std::uint8_t quarter_turns(std::optional<std::string_view> value) {
  if (!value) return 0;
  std::string_view t = text::trim(*value);
  if (t.ends_with("deg")) {
    t.remove_suffix(3);
    t = text::trim(t);
  }
  const auto angle = text::read_float(t);
  if (!angle || !std::isfinite(*angle)) return 0;
  double reduced = std::fmod(*angle, 360.0);
  // fmod keeps the sign of the angle, so a negative remainder is moved up by a full turn.
  if (reduced < 0) reduced += 360.0;
  const double quarters = reduced / 90.0;
  if (quarters != std::trunc(quarters)) return 0;
  // The quotient can still be 4 here: adding 360 to a tiny negative remainder rounds to exactly
  // 360, and % 4 turns that into no rotation.
  return static_cast<std::uint8_t>(static_cast<unsigned>(std::clamp(quarters, 0.0, 255.0)) % 4);
}

}  // namespace

// Missing child elements reach the property parsers as null. A missing border then stays none,
// while margin, font and para become default objects.
model::Common parse_common(const Element& e) {
  model::Common c;
  c.x = measure_attr(e, "x");
  c.y = measure_attr(e, "y");
  c.w = measure_attr(e, "w");
  c.h = measure_attr(e, "h");
  c.min_w = measure_attr(e, "minW");
  c.max_w = measure_attr(e, "maxW");
  c.min_h = measure_attr(e, "minH");
  c.max_h = measure_attr(e, "maxH");
  // An empty name counts as no name, but an empty id is kept as an empty string.
  if (auto name = attr(e, "name"); name && !name->empty()) c.name = std::string(*name);
  if (auto id = attr(e, "id")) c.id = std::string(*id);
  c.margin = parse_margin(child(e, "margin"));
  c.border = parse_border(child(e, "border"));
  c.font = parse_font(child(e, "font"));
  c.para = parse_para(child(e, "para"));
  c.col_span = col_span(attr(e, "colSpan"));
  c.anchor = model::Anchor::parse(attr(e, "anchorType"));
  c.presence = presence_of(attr(e, "presence"));
  c.rotate = quarter_turns(attr(e, "rotate"));
  return c;
}

// The four values are matched by position, so their order must follow that of model::Margin. A
// missing inset becomes 0 without affecting the other sides.
model::Margin parse_margin(const Element* e) {
  if (!e) return {};
  return {measure_attr(*e, "topInset").value_or(0), measure_attr(*e, "rightInset").value_or(0),
          measure_attr(*e, "bottomInset").value_or(0), measure_attr(*e, "leftInset").value_or(0)};
}

model::Edge parse_edge(const Element& e) {
  model::Edge edge;
  edge.presence = presence_of(attr(e, "presence"));
  // A negative thickness becomes 0; without a readable one the default of model::Edge stays.
  if (auto thickness = measure_attr(e, "thickness")) edge.thickness = std::max(*thickness, 0.0);
  edge.color = parse_color(child(e, "color")).value_or(model::Color{});
  const auto stroke = attr(e, "stroke").value_or("");
  // Several stroke names share one model value; a name matched by no branch keeps the default
  // stroke.
  if (stroke == "dashed" || stroke == "dashDot" || stroke == "dashDotDot") edge.stroke = model::Stroke::Dashed;
  else if (stroke == "dotted") edge.stroke = model::Stroke::Dotted;
  else if (stroke == "raised" || stroke == "lowered" || stroke == "etched" || stroke == "embossed")
    edge.stroke = model::Stroke::Relief;
  return edge;
}

// Reads at most four corners in document order. Two corners A and B give A, B, B, B, unlike edges,
// where two give A, B, A, B. With no corner element the array keeps its default corners.
std::array<model::Corner, 4> parse_corners(const Element& border) {
  std::vector<model::Corner> read;
  for (const Element* e : children(border, "corner")) {
    if (read.size() == 4) break;
    model::Corner corner;
    corner.presence = presence_of(attr(*e, "presence"));
    if (auto radius = measure_attr(*e, "radius"); radius && std::isfinite(*radius)) corner.radius = std::max(*radius, 0.0);
    corner.inverted = attr(*e, "inverted") == std::optional<std::string_view>("1");
    read.push_back(corner);
  }
  std::array<model::Corner, 4> out{};
  // Missing positions repeat the last corner read.
  for (std::size_t i = 0; i < 4 && !read.empty(); ++i) out[i] = read[std::min(i, read.size() - 1)];
  return out;
}

// None means there is no border element. An element without edge children still gives a border,
// with the default edges of model::Border.
std::optional<model::Border> parse_border(const Element* e) {
  if (!e) return std::nullopt;
  model::Border border;
  std::vector<model::Edge> edges;
  for (const Element* edge : children(*e, "edge")) edges.push_back(parse_edge(*edge));
  // Sides top, right, bottom, left, by the usual shorthand: one for all,
  // two as vertical and horizontal pairs, three with the right one shared.
  static constexpr std::size_t kSides[5][4] = {{0, 0, 0, 0}, {0, 0, 0, 0}, {0, 1, 0, 1}, {0, 1, 2, 1}, {0, 1, 2, 3}};
  if (!edges.empty()) {
    // The row is chosen by the number of edges, with more than four treated as four. Row 0 just
    // makes the count usable as an index, since an empty list never gets here.
    const auto& pick = kSides[std::min<std::size_t>(edges.size(), 4)];
    for (std::size_t i = 0; i < 4; ++i) border.edges[i] = edges[pick[i]];
  }
  border.presence = presence_of(attr(*e, "presence"));
  border.corners = parse_corners(*e);
  border.fill = parse_fill(child(*e, "fill"));
  return border;
}

// None means no fill: the element is missing or its presence takes it out of view. A fill that is
// shown but has no usable colour is white, so callers can tell the two cases apart.
std::optional<model::Color> parse_fill(const Element* e) {
  if (!e) return std::nullopt;
  if (auto presence = attr(*e, "presence")) {
    const auto t = text::trim(*presence);
    if (t == "hidden" || t == "inactive" || t == "invisible") return std::nullopt;
  }
  return parse_color(child(*e, "color")).value_or(model::Color{1, 1, 1});
}

std::optional<model::Color> parse_color(const Element* e) {
  if (!e) return std::nullopt;
  if (auto value = attr(*e, "value")) return model::Color::parse(*value);
  return std::nullopt;
}

model::Font parse_font(const Element* e) {
  model::Font font;
  if (!e) return font;
  if (auto typeface = attr(*e, "typeface")) {
    if (auto t = text::trim(*typeface); !t.empty()) font.typeface = std::string(t);
  }
  // A zero or negative size is ignored, which leaves the default of model::Font.
  if (auto size = measure_attr(*e, "size"); size && *size > 0) font.size = size;
  if (auto weight = attr(*e, "weight")) font.bold = *weight == "bold";
  if (auto posture = attr(*e, "posture")) font.italic = *posture == "italic";
  // Any value other than "0" turns underlining on, so "2" does too.
  if (auto underline = attr(*e, "underline")) font.underline = *underline != "0";
  // Reading the colour directly keeps an unusable one as none; going through parse_fill would turn
  // it into white.
  if (const Element* fill = child(*e, "fill")) font.color = parse_color(child(*fill, "color"));
  if (auto s = attr(*e, "fontHorizontalScale")) font.horizontal_scale = scale(*s);
  return font;
}

model::Para parse_para(const Element* e) {
  model::Para para;
  if (!e) return para;
  para.h_align = model::HAlign::parse(attr(*e, "hAlign"));
  if (auto v = attr(*e, "vAlign")) {
    const auto t = text::trim(*v);
    if (t == "top") para.v_align = model::VAlign::Top;
    else if (t == "middle") para.v_align = model::VAlign::Middle;
    else if (t == "bottom") para.v_align = model::VAlign::Bottom;
  }
  // A line height must be positive to count. The measures below are stored as read, so a
  // textIndent of "-18pt" stays -18.
  if (auto h = measure_attr(*e, "lineHeight"); h && *h > 0) para.line_height = h;
  para.margin_left = measure_attr(*e, "marginLeft");
  para.margin_right = measure_attr(*e, "marginRight");
  para.space_above = measure_attr(*e, "spaceAbove");
  para.space_below = measure_attr(*e, "spaceBelow");
  para.text_indent = measure_attr(*e, "textIndent");
  return para;
}

}  // namespace quarn_xfa::parse
