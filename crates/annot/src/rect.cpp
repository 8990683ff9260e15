// Annotation rectangles and bounds.

#include "quarn_annot/rect.hpp"

#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_annot/appearance.hpp"

namespace quarn_annot::create {

namespace {

using quarn_geom::Point;
using quarn_geom::Rect;
using types::LineEnding;
using types::Shape;
using types::Stroke;

// Far beyond any page; keeps later arithmetic and written numbers sane.
constexpr double kLimit = 10'000'000;

// The base test behind the overloads below. It refuses NaN, infinities and magnitudes of the limit
// or more.
bool usable(double v) {
  return std::isfinite(v) && std::fabs(v) < kLimit;
}
bool usable(const Point& p) {
  return usable(p.x) && usable(p.y);
}
bool usable(const Rect& r) {
  return usable(r.x0) && usable(r.y0) && usable(r.x1) && usable(r.y1);
}
// An empty list passes, so callers that need points must check the count themselves.
bool usable(const std::vector<Point>& points) {
  return std::all_of(points.begin(), points.end(), [](const Point& p) { return usable(p); });
}

// Returns the unexpected wrapper so that it fits whichever expected type the caller has. The
// reason completes the message: "caret" becomes "invalid caret".
std::unexpected<AnnotError> invalid(std::string_view reason) {
  return std::unexpected(AnnotError::invalid("invalid " + std::string(reason)));
}

// fmin and fmax take the other value when one is NaN.
Rect normalised(const Rect& r) {
  return {std::fmin(r.x0, r.x1), std::fmin(r.y0, r.y1), std::fmax(r.x0, r.x1), std::fmax(r.y0, r.y1)};
}

// The first point makes a box of zero size at that point, so the origin is not drawn in by
// accident.
void extend(std::optional<Rect>& box, double x, double y) {
  if (!box) {
    box = Rect{x, y, x, y};
    return;
  }
  box->x0 = std::fmin(box->x0, x);
  box->y0 = std::fmin(box->y0, y);
  box->x1 = std::fmax(box->x1, x);
  box->y1 = std::fmax(box->y1, y);
}

// Gives nullopt only for an empty list; callers may dereference the result once they know there is
// a point.
std::optional<Rect> point_box(const std::vector<Point>& points) {
  std::optional<Rect> box;
  for (const auto& p : points) extend(box, p.x, p.y);
  return box;
}

// Moves each side out by the amount, so width and height grow by twice that.
Rect widened(const Rect& r, double by) {
  return {r.x0 - by, r.y0 - by, r.x1 + by, r.y1 + by};
}

// Extra margin for line endings such as arrowheads. One ending is enough to claim it for the whole
// box: a width of 2 gives 12, and no endings give 0.
double ending_room(double v, std::initializer_list<LineEnding> endings) {
  bool any = std::any_of(endings.begin(), endings.end(), [](LineEnding e) { return e != LineEnding::None; });
  return any ? 3 * v + 6 : 0;
}

// A rectangle at least 1 × 1, or the reason.
std::expected<Rect, AnnotError> sized(const Rect& rect, std::string_view reason) {
  // Has to come before normalised, whose fmin and fmax would hide a NaN behind the other corner's
  // value.
  if (!usable(rect)) return invalid(reason);
  Rect r = normalised(rect);
  if (r.x1 - r.x0 < 1 || r.y1 - r.y0 < 1) return invalid(reason);
  return r;
}

// The point is the top left corner of a 20 by 20 box: (100, 700) gives 100, 680, 120, 700.
std::expected<Rect, AnnotError> icon_at(const Point& at) {
  if (!usable(at)) return invalid("position");
  return Rect{at.x, at.y - 20, at.x + 20, at.y};
}

std::expected<Rect, AnnotError> quads_box(const std::vector<types::Quad>& quads) {
  constexpr std::string_view reason = "text area (no quadrilaterals)";
  if (quads.empty()) return invalid(reason);
  std::optional<Rect> box;
  for (const auto& q : quads) {
    if (!std::all_of(q.begin(), q.end(), [](double v) { return usable(v); })) return invalid(reason);
    for (std::size_t i = 0; i < 8; i += 2) extend(box, q[i], q[i + 1]);
  }
  // Set by now, since there is at least one quad and each adds four points.
  return *box;
}

std::expected<Rect, AnnotError> drawing(const std::vector<Stroke>& strokes, double h) {
  constexpr std::string_view reason = "drawing (no points)";
  for (const auto& s : strokes) {
    if (!usable(s)) return invalid(reason);
  }
  // Missing when there are no strokes or all of them are empty; both pass the check above.
  auto box = ink_bounds(strokes);
  if (!box) return invalid(reason);
  // Half the line width lies outside the path, plus 1 to spare: a width of 4 gives a margin of 3.
  return widened(*box, h + 1);
}

// Joins the text box, which needs sides of at least 1, with the widened line from knee to tip.
// Only the line gets the margin: a width of 2 gives 1 + 6 + 6 + 1 = 14 around it, while the text
// box keeps its own edges.
std::expected<Rect, AnnotError> callout(const Shape::Callout& c, double v, double h) {
  constexpr std::string_view reason = "callout";
  if (!usable(std::vector<Point>{c.corner_a, c.corner_b, c.knee, c.tip})) return invalid(reason);
  Rect box = normalised({c.corner_a.x, c.corner_a.y, c.corner_b.x, c.corner_b.y});
  if (box.x1 - box.x0 < 1 || box.y1 - box.y0 < 1) return invalid(reason);
  // The line's ends carry the ending and half the line width beyond them.
  Rect line = widened(*point_box({c.knee, c.tip}), h + 3 * v + 6 + 1);
  return Rect{std::fmin(box.x0, line.x0), std::fmin(box.y0, line.y0), std::fmax(box.x1, line.x1),
              std::fmax(box.y1, line.y1)};
}

}  // namespace

// Picks the rule for the shape held in the variant and returns the annotation's rectangle, or the
// reason it is refused. Coordinates are checked before any arithmetic on them, and the margins
// keep strokes, endings and clouds inside the result.
std::expected<Rect, AnnotError> rect_for(const Shape& shape, double width) {
  // A negative or NaN width counts as 0, because the comparison is false for both.
  const double v = width > 0 ? width : 0;
  const double h = v / 2;
  return std::visit(
      [&](const auto& s) -> std::expected<Rect, AnnotError> {
        using S = std::decay_t<decltype(s)>;
        if constexpr (std::is_same_v<S, Shape::Note> || std::is_same_v<S, Shape::FileAttachment>) {
          return icon_at(s.at);
        } else if constexpr (std::is_same_v<S, Shape::Markup>) {
          return quads_box(s.quads);
        } else if constexpr (std::is_same_v<S, Shape::Redact>) {
          // The outline is stroked 1 wide on the edges of the marked area;
          // the rectangle takes in its outer half, which the appearance's
          // box would otherwise cut away, with as much again for renderers
          // that clip to whole pixels. The area itself stays in the quads.
          auto box = quads_box(s.quads);
          if (!box) return box;
          return widened(*box, 1);
        } else if constexpr (std::is_same_v<S, Shape::Picture>) {
          if (!usable(s.rect)) return invalid("rectangle (empty)");
          Rect r = normalised(s.rect);
          // A picture needs only some area, not the 1 by 1 that sized asks for, so 0.5 by 0.5 is
          // accepted here.
          if (!(r.x0 < r.x1 && r.y0 < r.y1)) return invalid("rectangle (empty)");
          return r;
        } else if constexpr (std::is_same_v<S, Shape::Caret>) {
          return sized(s.rect, "caret");
        } else if constexpr (std::is_same_v<S, Shape::Line>) {
          // Measures the length, not the sides, so a level or upright line is fine, and a step of
          // 0.8 by 0.8 passes with about 1.13.
          if (!usable(s.from) || !usable(s.to) || std::hypot(s.to.x - s.from.x, s.to.y - s.from.y) < 1) {
            return invalid("line (too short)");
          }
          // With a width of 2 the margin is 2 without endings and 14 with one. A plain line from
          // (0, 0) to (100, 0) gives -2, -2, 102, 2.
          return widened(*point_box({s.from, s.to}), h + ending_room(v, {s.start, s.end}) + 1);
        } else if constexpr (std::is_same_v<S, Shape::FreehandHighlight> ||
                             std::is_same_v<S, Shape::Pencil> || std::is_same_v<S, Shape::InkSignature>) {
          return drawing(s.strokes, h);
        } else if constexpr (std::is_same_v<S, Shape::Polygon>) {
          constexpr std::string_view reason = "polygon (it needs three points)";
          if (s.points.size() < 3 || !usable(s.points)) return invalid(reason);
          Rect box = *point_box(s.points);
          // Both sides must reach 1, which refuses points lying along one level or upright line.
          if (box.x1 - box.x0 < 1 || box.y1 - box.y0 < 1) return invalid(reason);
          // Room for the bulges of a cloudy border: a width of 2 gives 9 * 1.5 = 13.5, and with
          // the ordinary margin 15.5 in all.
          double cloud = s.cloud ? (1.5 * v + 6) * 1.5 : 0;
          return widened(box, h + 1 + cloud);
        } else if constexpr (std::is_same_v<S, Shape::PolyLine>) {
          constexpr std::string_view reason = "connected lines (they need two points)";
          if (s.points.size() < 2 || !usable(s.points)) return invalid(reason);
          Rect box = *point_box(s.points);
          // Only the longer side must reach 1, unlike for a polygon, because an open path may be
          // quite flat.
          if (std::max(box.x1 - box.x0, box.y1 - box.y0) < 1) return invalid(reason);
          return widened(box, h + 1 + ending_room(v, {s.start, s.end}));
        } else if constexpr (std::is_same_v<S, Shape::Callout>) {
          return callout(s, v, h);
        } else {
          // Square, Circle, FillMark, Stamp, TypedSignature, TextBox and
          // Typewriter: the rectangle as given, without margin.
          return sized(s.rect, "rectangle (too small)");
        }
      },
      shape.value);
}

// Bounds of the smoothed strokes as drawn, without line width. The box may be larger than the one
// from bounds, which looks at the given points alone. No points at all gives nullopt.
std::optional<Rect> ink_bounds(const std::vector<Stroke>& strokes) {
  std::optional<Rect> box;
  for (const auto& stroke : strokes) {
    for (const auto& p : stroke) extend(box, p.x, p.y);
  }
  // A cubic segment lies inside the hull of its end and control points, so
  // taking in the control points holds the whole drawn curve.
  for (const auto& stroke : strokes) {
    // One or two points bring no control points into the box; the first loop has already covered
    // them.
    if (stroke.size() <= 2) continue;
    std::vector<appearance::Point> points;
    points.reserve(stroke.size());
    for (const auto& p : stroke) points.push_back({p.x, p.y});
    for (const auto& segment : appearance::smooth_segments(points)) {
      extend(box, segment.c1.x, segment.c1.y);
      extend(box, segment.c2.x, segment.c2.y);
    }
  }
  return box;
}

// The plain extent of the given points, with no curve, margin or range check; nullopt when no
// stroke has a point.
std::optional<Rect> bounds(const std::vector<Stroke>& strokes) {
  std::optional<Rect> box;
  for (const auto& stroke : strokes) {
    for (const auto& p : stroke) extend(box, p.x, p.y);
  }
  return box;
}

}  // namespace quarn_annot::create
