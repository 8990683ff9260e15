// Borders as page items, and the simpler border a widget annotation carries.
#include <algorithm>
#include <cmath>

#include "quarn_xfa/layout/layouter.hpp"

namespace quarn_xfa::layout {

namespace {

constexpr items::Rgb kReliefGrey{0.55, 0.55, 0.55};

bool visible(model::Presence p) { return p == model::Presence::Visible; }

// A thickness of zero, below zero or not a number fails the last test, so such an edge counts as
// absent.
bool drawn(const model::Border& border, const model::Edge& edge) {
  return visible(border.presence) && visible(edge.presence) && edge.thickness > 0;
}

items::Rgb rgb(const model::Color& c) { return {c.r, c.g, c.b}; }

items::Rgb edge_colour(const model::Edge& edge) {
  return edge.stroke == model::Stroke::Relief ? kReliefGrey : rgb(edge.color);
}

bool dashed(model::Stroke stroke) { return stroke == model::Stroke::Dashed || stroke == model::Stroke::Dotted; }

}  // namespace

// Draws the border as one outline, or as a fill with up to four lines. The outline can have round
// corners but has one stroke for all sides, so edges that differ are drawn as straight lines with
// square corners.
std::expected<void, XfaError> Layouter::draw_border(const model::Border& border, const model::Rect& box) {
  // A radius may be at most half the shorter side, or two corners would overlap. A box of 100 by
  // 20 gives 10, so a radius of 15 becomes 10. If the height is not a number, the width alone
  // decides.
  const double limit = std::max(std::isnan(box.h) ? box.w : std::min(box.w, box.h), 0.0) / 2;
  std::array<double, 4> radii{};
  bool rounded = false;
  for (std::size_t i = 0; i < 4; ++i) {
    const model::Corner& corner = border.corners[i];
    if (visible(border.presence) && visible(corner.presence) && std::isfinite(corner.radius))
      radii[i] = std::min(std::max(corner.radius, 0.0), limit);
    rounded = rounded || radii[i] > 0;
  }
  bool any_edge = false, all_edges = true;
  for (const model::Edge& edge : border.edges) {
    any_edge = any_edge || drawn(border, edge);
    all_edges = all_edges && drawn(border, edge);
  }
  const auto& e = border.edges;
  const bool alike = std::all_of(e.begin(), e.end(), [&](const model::Edge& edge) { return edge == e[0]; });
  const bool have_fill = visible(border.presence) && border.fill.has_value();

  // Either no edge is drawn, or all four are drawn and equal, so that e[0] can speak for them.
  if (rounded && (!any_edge || (all_edges && alike))) {
    auto outline = std::make_unique<items::Outline>();
    outline->has_fill = have_fill;
    if (have_fill) outline->fill = rgb(*border.fill);
    outline->stroke_width = std::clamp(e[0].thickness, 0.1, 20.0);
    outline->stroke = edge_colour(e[0]);
    outline->stroke_style = !any_edge ? 2 : dashed(e[0].stroke) ? 1 : 0;
    outline->x = box.x;
    outline->y = box.y;
    outline->width = box.w;
    outline->height = box.h;
    outline->radii = radii;
    for (std::size_t i = 0; i < 4; ++i) outline->inverted[i] = border.corners[i].inverted;
    return push({std::move(outline)});
  }

  if (have_fill)
    if (auto pushed = push({items::Fill{box.x, box.y, box.w, box.h, rgb(*border.fill)}}); !pushed) return pushed;
  for (std::size_t i = 0; i < 4; ++i) {
    const model::Edge& edge = e[i];
    if (!drawn(border, edge)) continue;
    // The lines are moved inwards by half their thickness to stay inside the box. With box.y 10
    // and thickness 2, the top line runs at 11 and covers 10 to 12.
    const double t = std::clamp(edge.thickness, 0.1, 20.0), half = t / 2;
    items::Line line{0, 0, 0, 0, t, edge_colour(edge), dashed(edge.stroke)};
    switch (i) {
      case 0: line.x1 = box.x, line.y1 = box.y + half, line.x2 = box.x + box.w, line.y2 = box.y + half; break;
      case 1: line.x1 = box.x + box.w - half, line.y1 = box.y, line.x2 = box.x + box.w - half, line.y2 = box.y + box.h; break;
      case 2: line.x1 = box.x, line.y1 = box.y + box.h - half, line.x2 = box.x + box.w, line.y2 = box.y + box.h - half; break;
      default: line.x1 = box.x + half, line.y1 = box.y, line.x2 = box.x + half, line.y2 = box.y + box.h; break;
    }
    if (auto pushed = push({line}); !pushed) return pushed;
  }
  return {};
}

}  // namespace quarn_xfa::layout

namespace quarn_xfa::layout::field {

// Reduces four edges to one style, width and colour. Style is 1 when the top, right or left edge
// is drawn, 2 when the bottom edge is the sole one, and 0 when there is none.
WidgetBorder widget_border(const std::optional<model::Border>& border, bool default_box) {
  if (!border) {
    if (default_box) return {items::Rgb{0, 0, 0}, items::Rgb{1, 1, 1}, 0.5, 1};
    return {};
  }
  std::array<bool, 4> d{};
  for (std::size_t i = 0; i < 4; ++i) d[i] = drawn(*border, border->edges[i]);
  WidgetBorder out;
  if (d[0] || d[1])
    out.style = 1;
  else if (d[3])
    out.style = 1;
  else if (d[2])
    out.style = 2;
  else
    out.style = 0;
  double width = 0.5;
  items::Rgb colour{0, 0, 0};
  // The first drawn edge, in the order top, right, bottom, left, sets width and colour for the
  // whole widget.
  for (std::size_t i = 0; i < 4; ++i) {
    if (!d[i]) continue;
    width = border->edges[i].thickness;
    colour = rgb(border->edges[i].color);
    break;
  }
  out.width = std::clamp(width, 0.1, 12.0);
  if (out.style != 0) out.color = colour;
  if (visible(border->presence) && border->fill) out.background = rgb(*border->fill);
  return out;
}

}  // namespace quarn_xfa::layout::field
