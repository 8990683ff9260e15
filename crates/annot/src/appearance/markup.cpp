// Text markup, ink, box, caret and redaction appearances.

#include <algorithm>
#include <cmath>
#include <string>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_annot::appearance {

using modify::n;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// Points 1 and 3 share one side edge, 2 and 4 the other. Moving the same fraction up from 3 to 1
// and from 4 to 2 therefore gives a line that follows the slant of the quad.
struct Quad {
  Point p1, p2, p3, p4;  // 1 and 2 along the top edge, 3 and 4 along the bottom
};

// /QuadPoints in groups of eight; none when absent, empty or ragged.
std::optional<std::vector<Quad>> quads(const Dict& annotation) {
  auto v = nums(annotation, "QuadPoints");
  // One incomplete group rejects the whole array, so no quad is drawn from shifted numbers.
  if (!v || v->empty() || v->size() % 8 != 0) return std::nullopt;
  std::vector<Quad> out;
  for (std::size_t i = 0; i < v->size(); i += 8) {
    const double* q = v->data() + i;
    out.push_back({{q[0], q[1]}, {q[2], q[3]}, {q[4], q[5]}, {q[6], q[7]}});
  }
  return out;
}

std::string pt(Point p) {
  return n(p.x) + " " + n(p.y);
}

// The outline through points 1, 2, 4, 3 (around the quad, not across it).
std::string outline(const Quad& q) {
  return pt(q.p1) + " m " + pt(q.p2) + " l " + pt(q.p4) + " l " + pt(q.p3) + " l h ";
}

Point lerp(Point a, Point b, double t) {
  return {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y)};
}

// Draws a zigzag along the bottom edge from point 3 to point 4. For h 12 and length 100 the
// amplitude is 0.75, since 0.72 is below the minimum, and the period is 3. That gives 34 steps
// with peaks 1.5 above the edge and a stroke of 0.6.
void squiggle(const Quad& q, double h, const Rgb& colour, std::string& out) {
  const double amplitude = std::max(0.06 * h, 0.75);
  const double period = std::max(0.25 * h, 1.5);
  const double length = std::hypot(q.p4.x - q.p3.x, q.p4.y - q.p3.y);
  double steps = std::ceil(length / period);
  // A non-finite length must not become an unbounded or undefined count.
  std::size_t count = std::isfinite(steps) ? static_cast<std::size_t>(std::clamp(steps, 1.0, 10000.0)) : 1;
  Point up{0, 1};
  // The unit vector along the side edge makes the peaks follow a rotated quad. A quad without
  // height keeps the plain upward direction and avoids a division by zero.
  if (h > 0) up = {(q.p1.x - q.p3.x) / h, (q.p1.y - q.p3.y) / h};
  out += rg_stroke(colour) + n(std::clamp(0.05 * h, 0.5, 2.0)) + " w 1 j\n";
  // Runs through count itself, so the last point lands exactly on point 4's end of the edge. Even
  // points are raised and odd ones lie on the edge.
  for (std::size_t i = 0; i <= count; ++i) {
    Point base = lerp(q.p3, q.p4, static_cast<double>(i) / static_cast<double>(count));
    double offset = i % 2 == 0 ? 2 * amplitude : 0;
    out += pt({base.x + offset * up.x, base.y + offset * up.y}) + (i == 0 ? " m\n" : " l\n");
  }
  out += "S\n";
}

}  // namespace

bool draw_markup(const AppearanceContext& context, AppearanceDrawing& drawing) {
  auto qs = quads(*context.dict);
  // Both checks come before any output, so a false return leaves the drawing unchanged.
  if (!qs || !context.colour) return false;
  const Rgb& colour = *context.colour;
  std::string& out = drawing.content;
  for (const Quad& q : *qs) {
    const double h = std::hypot(q.p1.x - q.p3.x, q.p1.y - q.p3.y);
    if (context.subtype == "Highlight") {
      out += rg(colour) + outline(q) + "f\n";
    } else if (context.subtype == "Underline" || context.subtype == "StrikeOut") {
      // The fraction of the height above the bottom edge: for h 10 the underline runs 0.8 up and
      // the strike-out 4.2 up, both with a stroke of 0.7.
      const double f = context.subtype == "Underline" ? 0.08 : 0.42;
      out += rg_stroke(colour) + n(std::clamp(0.07 * h, 0.5, 3.0)) + " w\n" + pt(lerp(q.p3, q.p1, f)) +
             " m " + pt(lerp(q.p4, q.p2, f)) + " l S\n";
    } else {
      // Any subtype not named above ends up here.
      squiggle(q, h, colour, out);
    }
  }
  return true;
}

bool draw_ink(const AppearanceContext& context, AppearanceDrawing& drawing) {
  const Object* list = context.dict->get("InkList");
  const auto* strokes = list ? list->as_array() : nullptr;
  if (!context.colour || !strokes) return false;
  // Every stroke is read before anything is written, so a malformed one
  // leaves the drawing as it was.
  std::vector<std::vector<Point>> paths;
  for (const Object& stroke : *strokes) {
    const auto* numbers = stroke.as_array();
    if (!numbers) return false;
    std::vector<Point> path;
    for (std::size_t i = 0; i < numbers->size(); ++i) {
      auto k = (*numbers)[i].kind();
      // The second loop dereferences as_f64() without a test and relies on this check having
      // passed for the whole stroke.
      if (k != Object::Kind::Integer && k != Object::Kind::Real) return false;
    }
    // An odd number at the end has no partner and is ignored.
    for (std::size_t i = 0; i + 1 < numbers->size(); i += 2) {
      path.push_back({*(*numbers)[i].as_f64(), *(*numbers)[i + 1].as_f64()});
    }
    paths.push_back(std::move(path));
  }
  std::string& out = drawing.content;
  out += rg_stroke(*context.colour) + n(context.border_width) + " w 1 J 1 j\n" + dash(*context.dict);
  for (const auto& path : paths) {
    if (path.empty()) continue;
    out += pt(path[0]) + " m\n";
    if (path.size() == 1) {
      // A zero-length segment would leave no mark; a tiny one shows the cap.
      out += pt({path[0].x + 0.01, path[0].y}) + " l\n";
    } else if (path.size() == 2) {
      out += pt(path[1]) + " l\n";
    } else {
      // Three or more points are joined by curves; with two, a straight line is enough.
      for (const Segment& s : smooth_segments(path)) {
        out += pt(s.c1) + " " + pt(s.c2) + " " + pt(s.end) + " c\n";
      }
    }
    out += "S\n";
  }
  return true;
}

// Turns a polyline into cubic curves that pass through each point, with the tangent at a point
// taken from its two neighbours. For (0, 0), (6, 6), (12, 0) the first segment has the controls
// (1, 1) and (4, 6) and ends at (6, 6).
std::vector<Segment> smooth_segments(const std::vector<Point>& points) {
  std::vector<Segment> out;
  if (points.size() < 2) return out;
  const std::size_t last = points.size() - 1;
  for (std::size_t i = 0; i < last; ++i) {
    // At either end the missing neighbour is replaced by the end point itself, which keeps the
    // indexes in range.
    const Point a = points[i == 0 ? 0 : i - 1];
    const Point b = points[i];
    const Point c = points[i + 1];
    const Point d = points[std::min(i + 2, last)];
    out.push_back(
        {{b.x + (c.x - a.x) / 6, b.y + (c.y - a.y) / 6}, {c.x - (d.x - b.x) / 6, c.y - (d.y - b.y) / 6}, c});
  }
  return out;
}

void draw_box(const AppearanceContext& context, AppearanceDrawing& drawing) {
  std::string& out = drawing.content;
  const auto fill_reading = color(*context.dict, "IC");
  const Rgb* fill = std::get_if<Rgb>(&fill_reading);
  if (fill) out += rg(*fill);
  // With neither fill nor stroke colour there is nothing to paint, so no path is begun.
  if (!fill && !context.colour) return;
  // Half the border width is taken off each side so that the outer edge of the stroke meets the
  // rectangle. A rectangle 0 0 100 50 with width 4 gives a box at 2 2, sized 96 by 46. A fill
  // without a stroke is inset as well.
  const double half = context.border_width / 2;
  const double x0 = context.rect[0] + half, y0 = context.rect[1] + half;
  const double x1 = context.rect[2] - half, y1 = context.rect[3] - half;
  if (context.colour) {
    out += rg_stroke(*context.colour) + n(context.border_width) + " w\n" + dash(*context.dict);
  }
  if (context.subtype == "Circle") {
    out += symbols::ellipse(x0, y0, x1, y1);
  } else {
    out += n(x0) + " " + n(y0) + " " + n(x1 - x0) + " " + n(y1 - y0) + " re\n";
  }
  if (!context.colour) {
    out += "f\n";
  } else if (context.border_width > 0) {
    // Stroking needs a positive width, because PDF draws width 0 as the thinnest possible line and
    // not as none. The last branch therefore only fills, or ends the path with "n".
    out += fill ? "B\n" : "S\n";
  } else {
    out += fill ? "f\n" : "n\n";
  }
}

void draw_caret(const AppearanceContext& context, AppearanceDrawing& drawing) {
  const Rgb colour = context.colour.value_or(Rgb{0, 0.47, 0.84});
  const auto& r = context.rect;
  double x0 = r[0], y0 = r[1], x1 = r[2], y1 = r[3];
  if (auto rd = nums(*context.dict, "RD"); rd && rd->size() == 4) {
    const auto& d = *rd;
    bool usable = std::all_of(d.begin(), d.end(), [](double v) { return std::isfinite(v) && v >= 0; });
    // /RD is left, top, right, bottom.
    if (usable && r[2] - d[2] - (r[0] + d[0]) > 0 && r[3] - d[1] - (r[1] + d[3]) > 0) {
      // The inset rectangle is used only if all four differences are finite, not negative and
      // leave a positive size; otherwise the caret fills the whole rectangle.
      x0 = r[0] + d[0];
      x1 = r[2] - d[2];
      y0 = r[1] + d[3];
      y1 = r[3] - d[1];
    }
  }
  const double h = y1 - y0;
  std::string sign;
  if (context.dict->name("Sy") == std::optional<std::string_view>("P")) {
    double size = 0.6 * h;
    const double need = quarn_fonts::helvetica_width("\u00B6", size) + 0.1 * size;
    double room = r[2] - x1;
    if (room < need) {
      // The caret gives up at most half its width to the sign, and the sign shrinks if that is
      // still too little. With need 12, room 0 and a caret 20 wide, the caret loses 10 and the
      // sign is scaled by 10/12.
      const double move = std::min(need - room, (x1 - x0) / 2);
      x1 -= move;
      room += move;
      if (room < need) size *= room / need;
    }
    if (std::isnormal(size) && size > 0) {
      // The string holds the single WinAnsi byte for the paragraph sign, while the width above was
      // measured from its UTF-8 form.
      sign = "BT /Helv " + n(size) + " Tf " + n(x1 + 0.1 * size) + " " + n(y0 + 0.18 * size) +
             " Td (\xB6) Tj ET\n";
    }
  }
  // Taken after the sign has claimed its room, since x1 may have moved.
  const double w = x1 - x0, m = (x0 + x1) / 2;
  // Two curves rise from the bottom corners and meet at the top centre; closing the path adds the
  // flat base.
  drawing.content += rg(colour) + pt({x0, y0}) + " m " + pt({m - 0.1 * w, y0 + 0.2 * h}) + " " +
                     pt({m, y1 - 0.25 * h}) + " " + pt({m, y1}) + " c " + pt({m, y1 - 0.25 * h}) + " " +
                     pt({m + 0.1 * w, y0 + 0.2 * h}) + " " + pt({x1, y0}) + " c h f\n";
  if (!sign.empty()) {
    drawing.text += sign;
    Dict fonts;
    fonts.set("Helv", helvetica_resource());
    drawing.resources.set("Font", Object(std::move(fonts)));
  }
}

// Only outlines each quad, at a fixed width of 1 whatever the border width is, and falls back to
// red when no colour is set.
bool draw_redaction(const AppearanceContext& context, AppearanceDrawing& drawing) {
  auto qs = quads(*context.dict);
  if (!qs) return false;
  drawing.content += rg_stroke(context.colour.value_or(Rgb{0.89, 0.13, 0.13})) + "1 w\n";
  for (const Quad& q : *qs) drawing.content += outline(q) + "S\n";
  return true;
}

}  // namespace quarn_annot::appearance
