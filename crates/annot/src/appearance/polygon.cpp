// Polygon, polyline and cloud appearances.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_annot::appearance {

using modify::n;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// Shorter edges get no bumps, as dividing by their length gives no reliable direction. This also
// covers the closing edge when the last vertex repeats the first.
constexpr double kShortestEdge = 0.000001;
constexpr double kMaxBumpsPerEdge = 10000;
// Bumps are never shorter than the perimeter over this, so that a huge
// polygon still has a bounded number of them.
constexpr double kPerimeterBumps = 40000;

// The cloud intensity of /BE /I; 1 when it is not a number.
double intensity(const Dict& annotation) {
  const Object* be = annotation.get("BE");
  const Dict* effect = be ? be->dict_or_stream_dict() : nullptr;
  const Object* i = effect ? effect->get("I") : nullptr;
  auto v = i ? i->as_f64() : std::nullopt;
  // NaN is caught here because clamp() would pass it through; an infinite value simply ends up at
  // 0.5 or 2.
  if (!v || std::isnan(*v)) return 1;
  return std::clamp(*v, 0.5, 2.0);
}

// The two ending names of a polyline's /LE, none when malformed.
std::optional<std::array<std::string, 2>> endings(const Object& le) {
  const auto* arr = le.as_array();
  if (!arr || arr->size() != 2) return std::nullopt;
  std::array<std::string, 2> out;
  for (std::size_t i = 0; i < 2; ++i) {
    auto name = (*arr)[i].as_name();
    if (!name || !quarn_platform::utf8::valid(*name) || !types::parse_line_ending(*name)) return std::nullopt;
    out[i] = std::string(*name);
  }
  return out;
}

}  // namespace

bool draw_polygon(const AppearanceContext& context, AppearanceDrawing& drawing) {
  const Dict& d = *context.dict;
  auto v = nums(d, "Vertices");
  // At least two points must exist, which is what makes points[1] and points[size - 2] below valid
  // for the endings.
  if (!v || v->size() < 4 || v->size() % 2 != 0) return false;
  if (!std::all_of(v->begin(), v->end(), [](double x) { return std::isfinite(x); })) return false;
  std::vector<Point> points;
  for (std::size_t i = 0; i < v->size(); i += 2) points.push_back({(*v)[i], (*v)[i + 1]});

  bool polygon = context.subtype == "Polygon";
  auto ic = color(d, "IC");
  const Rgb* interior = std::get_if<Rgb>(&ic);
  std::optional<std::array<std::string, 2>> ends;
  if (!polygon) {
    if (const Object* le = d.get("LE")) {
      ends = endings(*le);
      // An absent /LE means no endings, but a malformed one, or one without a stroke colour,
      // rejects the polyline before anything is written.
      if (!ends || !context.colour) return false;
    }
  }

  std::string& out = drawing.content;
  // A polyline is never filled; its interior colour serves only the endings.
  bool filled = polygon && interior;
  if (filled) out += rg(*interior);
  if (context.colour) out += rg_stroke(*context.colour) + n(context.border_width) + " w 1 J 1 j\n" + dash(d);

  if (polygon && context.cloudy) {
    // A border width of 2 at intensity 1 gives 9, half the bump length that cloud_path() aims for.
    out += cloud_path(points, (std::max(context.border_width, 0.0) * 1.5 + 6) * intensity(d));
  } else {
    for (std::size_t i = 0; i < points.size(); ++i)
      out += n(points[i].x) + " " + n(points[i].y) + (i ? " l\n" : " m\n");
    if (polygon) out += "h\n";
  }

  bool stroked = context.colour && context.border_width > 0;
  if (filled) {
    out += stroked ? "B\n" : "f\n";
  } else {
    // The "n" ends the path without painting, so the operators that follow do not land inside an
    // open path.
    out += stroked ? "S\n" : "n\n";
  }

  if (ends) {
    // Solid dashes and the fill colour are set only after the path is painted, since PDF allows no
    // such operators while a path is being built.
    out += "[] 0 d\n";
    out += rg(interior ? *interior : *context.colour);
    const double w = context.border_width;
    if (!line_end(out, (*ends)[0], points[0], points[1], w)) return false;
    if (!line_end(out, (*ends)[1], points.back(), points[points.size() - 2], w)) return false;
  }
  return true;
}

// Returns a closed path without a painting operator, which the caller has to add.
std::string cloud_path(const std::vector<Point>& points, double arc) {
  if (points.empty()) return {};
  const std::size_t count = points.size();
  auto next = [&](std::size_t i) { return points[(i + 1) % count]; };

  double area = 0;
  double perimeter = 0;
  for (std::size_t i = 0; i < count; ++i) {
    Point a = points[i];
    Point b = next(i);
    // Sums to twice the signed area. Only its sign is used, to tell the direction of the outline
    // and keep the bumps outside.
    area += a.x * b.y - a.y * b.x;
    perimeter += std::hypot(b.x - a.x, b.y - a.y);
  }
  // Bumps bulge to the right of each edge for an anticlockwise outline.
  const double side = area >= 0 ? 1 : -1;
  const double bump = 2 * std::max(arc, perimeter / kPerimeterBumps);

  std::string out = n(points[0].x) + " " + n(points[0].y) + " m\n";
  for (std::size_t i = 0; i < count; ++i) {
    Point a = points[i];
    Point b = next(i);
    double length = std::hypot(b.x - a.x, b.y - a.y);
    if (!(length >= kShortestEdge)) continue;
    Point u{(b.x - a.x) / length, (b.y - a.y) / length};
    // A whole number of bumps has to fit the edge: length 100 with bump 18 gives 6 bumps of about
    // 16.67.
    double k = std::round(length / bump);
    // Written as a negation so that NaN also becomes 1; the conversion to int below needs a finite
    // value.
    if (!(k >= 1)) k = 1;
    k = std::min(k, kMaxBumpsPerEdge);
    const double step = length / k;
    // Controls set off by 4/3 of the radius make a cubic close to a half circle. A step of 18
    // gives c 12, and the curve peaks at three quarters of that, 9, which is half the step.
    const double c = step * 4 / 3 * 0.5;
    const Point bulge{c * side * u.y, -c * side * u.x};
    const int bumps = static_cast<int>(k);
    for (int j = 0; j < bumps; ++j) {
      // Each point is computed from the edge start rather than from the previous bump, so rounding
      // errors do not add up.
      Point s{a.x + j * step * u.x, a.y + j * step * u.y};
      Point t{a.x + (j + 1) * step * u.x, a.y + (j + 1) * step * u.y};
      out += n(s.x + bulge.x) + " " + n(s.y + bulge.y) + " " + n(t.x + bulge.x) + " " + n(t.y + bulge.y) +
             " " + n(t.x) + " " + n(t.y) + " c\n";
    }
  }
  return out + "h\n";
}

}  // namespace quarn_annot::appearance
