/*
 * Stroke helpers that add outlines to an ImGui draw list on behalf of a painter. Each one first
 * refuses strokes and geometry that would show nothing or are not finite, then either draws
 * through a short-lived Drawing or hands the shape to another helper or to the painter. Drawing
 * pushes the painter's clip on construction and pops it on destruction, so its scope must cover
 * the draw call.
 */
#include "weft_ui/tk/shapes.hpp"

#include <imgui.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "weft_ui/tk/context.hpp"

namespace weft_ui::tk::shapes {

namespace {

ImVec2 iv(Vec2 v) { return ImVec2(v.x, v.y); }

// The painter's clip, faded colour and draw list, for one shape.
struct Drawing {
  ImDrawList* list;
  std::uint32_t colour;
  Drawing(const Painter& p, Color32 c) : list(p.ctx().draw_list(p.layer())) {
    const float f = std::clamp(p.opacity(), 0.0f, 1.0f);
    colour = (f >= 1.0f ? c : c.scaled(f)).to_imgui();
    // The bounds turn an unbounded clip into finite numbers. The final false makes this clip
    // replace the one on the list's stack instead of being cut by it.
    const Rect clip = p.clip_rect().intersect(Rect::from_min_max({-1e6f, -1e6f}, {1e6f, 1e6f}));
    list->PushClipRect(iv(clip.min), iv(clip.max), false);
  }
  ~Drawing() { list->PopClipRect(); }
};

bool drawn(Stroke s) { return s.width > 0.0f && s.color.a != 0 && std::isfinite(s.width); }

}  // namespace

void circle_stroke(const Painter& painter, Vec2 center, float radius, Stroke stroke) {
  // Negated comparison, so a NaN radius is refused as well as zero and negative ones.
  if (!drawn(stroke) || !(radius > 0.0f) || !center.is_finite()) return;
  Drawing d(painter, stroke.color);
  d.list->AddCircle(iv(center), radius, d.colour, 32, stroke.width);
}

void ellipse_stroke(const Painter& painter, Vec2 center, Vec2 radii, Stroke stroke) {
  if (!drawn(stroke) || !(radii.x > 0.0f) || !(radii.y > 0.0f) || !center.is_finite() || !radii.is_finite())
    return;
  // Enough segments that the outline stays smooth at any size on screen.
  const int n = std::clamp(static_cast<int>(std::max(radii.x, radii.y) / 2.0f), 24, 256);
  // One segment for every two units of the larger radius: radii 200 and 50 give n = 100, while
  // radius 20 gives 10, raised to 24.
  std::vector<Vec2> pts;
  pts.reserve(static_cast<std::size_t>(n));
  for (int i = 0; i < n; ++i) {
    const float a = 6.2831853f * static_cast<float>(i) / static_cast<float>(n);
    pts.push_back({center.x + radii.x * std::cos(a), center.y + radii.y * std::sin(a)});
  }
  polyline(painter, pts, true, stroke);
}

void rect_stroke_inside(const Painter& painter, Rect r, float rounding, Stroke stroke) {
  if (!drawn(stroke) || !r.is_finite()) return;
  // The two edges would meet or overlap here, so the whole rectangle is filled with the stroke's
  // colour instead.
  if (r.width() <= stroke.width || r.height() <= stroke.width) return painter.rect_filled(r, rounding, stroke.color);
  const float half = stroke.width / 2.0f;
  // A stroke is centred on its path, so moving the path in by half the width puts the outer edge
  // on r. Width 2 and rounding 5 shrink r by 1 and leave a path rounding of 4.
  painter.rect_stroke(r.shrink(half), std::max(rounding - half, 0.0f), stroke);
}

void polyline(const Painter& painter, std::span<const Vec2> points, bool closed, Stroke stroke) {
  if (!drawn(stroke) || points.size() < 2) return;
  std::vector<ImVec2> pts;
  pts.reserve(points.size());
  // Points that are not finite are dropped and their neighbours joined directly, which is why the
  // count is tested again below.
  for (Vec2 p : points)
    if (p.is_finite()) pts.push_back(iv(p));
  if (pts.size() < 2) return;
  Drawing d(painter, stroke.color);
  d.list->AddPolyline(pts.data(), static_cast<int>(pts.size()), d.colour, closed ? ImDrawFlags_Closed : ImDrawFlags_None,
                      stroke.width);
}

}  // namespace weft_ui::tk::shapes
