/*
 * Turns the numbers behind comment boxes and handles into rectangles, points and yes/no answers,
 * holding no state between calls. The text-box functions measure wrapped text, then map a box that
 * is upright on screen into user space, where y grows upwards and the page may be turned. Another
 * function goes from a screen drag to page sizes and back to a screen corner. The rest decide
 * which records can be resized or reshaped, move a single vertex, and match a pointer to the
 * handle it grabs.
 */
#include "quarn_desktop/tools/comments/geometry.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_annot/appearance.hpp"
#include "quarn_fonts/win_ansi.hpp"

namespace quarn_desktop::tools::comments::geometry {

// Point `a` is the box's top-left corner as seen on screen, so the result extends right and down
// from it on screen, whatever the rotation.
quarn_geom::Rect sized_text_box_rect(quarn_geom::Point a, std::string_view text, double f, int rotation,
                                     double min_width) {
  // Measured as the appearance will draw the text: letters outside WinAnsi
  // are drawn in the built-in face, wider than the "?" Helvetica would give
  // them, so a box sized in Helvetica would wrap and cut them off.
  const quarn_annot::appearance::TextMeasure measure(text);
  double widest = 0;
  // `<=` gives empty text, or the empty line after a final newline, its own pass; the loop ends
  // because `start` then becomes size + 1.
  for (std::size_t start = 0; start <= text.size();) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    widest = std::max(widest, measure.width(text.substr(start, end - start), f));
    start = end + 1;
  }
  const double needed = widest + 4 + 4;
  // The cap wins over both `min_width` and the text, so longer lines wrap instead of widening the
  // box.
  const double w = std::min(std::max(std::min(min_width, kTextBoxMaxWidth), needed), kTextBoxMaxWidth);
  // Wrapping takes off 4 where `needed` added 8, so below the cap the widest line has 4 units to
  // spare and doesn't break through rounding.
  const std::size_t lines = std::max<std::size_t>(1, measure.wrap(text, f, w - 4).size());
  const double h = f * static_cast<double>(lines) * 1.2 + 4 + 2;
  // Screen right and screen down, as user-space directions.
  double rx = 1, ry = 0, dx = 0, dy = -1;
  // C++ `%` keeps the sign, so the second step turns -90 into 270. Angles that aren't quarter
  // turns count as upright.
  switch (((rotation % 360) + 360) % 360) {
    case 90: rx = 0, ry = 1, dx = 1, dy = 0; break;
    case 180: rx = -1, ry = 0, dx = 0, dy = 1; break;
    case 270: rx = 0, ry = -1, dx = -1, dy = 0; break;
    default: break;
  }
  // The four corners in user space. At 90 degrees with a = (100, 200), w = 50 and h = 20, they
  // span x 100 to 120 and y 200 to 250.
  const double xs[] = {a.x, a.x + rx * w, a.x + dx * h, a.x + rx * w + dx * h};
  const double ys[] = {a.y, a.y + ry * w, a.y + dy * h, a.y + ry * w + dy * h};
  const quarn_geom::Rect box{*std::min_element(xs, xs + 4), *std::min_element(ys, ys + 4),
                             *std::max_element(xs, xs + 4), *std::max_element(ys, ys + 4)};
  if (!(std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1)))
    return {a.x, a.y - h, a.x + w, a.y};
  return box;
}

}  // namespace quarn_desktop::tools::comments::geometry

namespace quarn_desktop::tools::comments::geometry {

// Keeps the drawn width and only ever grows the height. The work is done in view space, where down
// is +y, and converted back at the end.
quarn_geom::Rect drawn_text_box_rect(const quarn_render::inspect::model::PageInfo& page, quarn_geom::Point a,
                                     double w, double h, std::string_view text, double f, double b) {
  const double pad = (std::max(b, 0.0) + 2) * 2;
  const std::size_t lines = std::max<std::size_t>(1, quarn_fonts::wrap(text, f, std::max(w - pad, 1.0)).size());
  // With b = 1, f = 10 and three lines, pad is 6 and this gives 6 + 36 + 2 = 44.
  const double needed = pad + f * static_cast<double>(lines) * 1.2 + 2;
  const auto [ax, ay] = page.user_to_view(static_cast<float>(a.x), static_cast<float>(a.y));
  double top = ay;
  // Text needing more than the page's height leaves the drawn height as it was.
  if (h < needed && needed <= page.size[1]) {
    h = needed;
    // Raised where needed so the box ends on the page, never above its top.
    if (top + h > page.size[1]) top = std::max(0.0, page.size[1] - h);
  }
  const auto r = page.view_rect_to_user(ax, static_cast<float>(top), static_cast<float>(ax + w),
                                        static_cast<float>(top + h));
  // A turned page can swap which corner comes out smaller, so the corners are put in order again.
  quarn_geom::Rect box{std::min(r[0], r[2]), std::min(r[1], r[3]), std::max(r[0], r[2]), std::max(r[1], r[3])};
  if (!(std::isfinite(box.x0) && std::isfinite(box.y0) && std::isfinite(box.x1) && std::isfinite(box.y1)))
    return {a.x, a.y - h, a.x + w, a.y};
  return box;
}

// Returns the corner with the smallest page x and y, as a screen position, plus the size in page
// units. On an unturned page that is the drag's bottom-left corner on screen.
ScreenBox drawn_box(weft_ui::tk::Rect screen, double w_, double h_, int rotation, weft_ui::tk::Vec2 start,
                    weft_ui::tk::Vec2 end) {
  const float x0 = screen.min.x, y1 = screen.max.y;
  const float sw = std::max(screen.width(), 0.001f), sh = std::max(screen.height(), 0.001f);
  const float W = static_cast<float>(w_), H = static_cast<float>(h_);
  // Expects a rotation already brought into 0 to 359; -90 or 450 would be handled as upright.
  const int r = rotation == 90 || rotation == 180 || rotation == 270 ? rotation : 0;
  auto to_page = [&](weft_ui::tk::Vec2 s) -> std::pair<float, float> {
    // Fractions of the page on screen, `u` from the left and `v` from the bottom, to match page y
    // growing upwards.
    const float u = (s.x - x0) / sw, v = (y1 - s.y) / sh;
    switch (r) {
      case 90: return {(1 - v) * W, u * H};
      case 180: return {(1 - u) * W, (1 - v) * H};
      case 270: return {v * W, (1 - u) * H};
      default: return {u * W, v * H};
    }
  };
  const auto [px1, py1] = to_page(start);
  const auto [px2, py2] = to_page(end);
  // A minimum that lets a number win over a value that is not one.
  auto least = [](float p, float q) { return std::isnan(p) ? q : std::isnan(q) ? p : std::min(p, q); };
  const float a = least(px1, px2) / std::max(W, 0.001f), b = least(py1, py2) / std::max(H, 0.001f);
  float cx = x0 + sw * a, cy = y1 - sh * b;
  // Each case inverts the same case in `to_page`, so the two switches must change together. At 90,
  // x = (1 - v) * W and y = u * H, hence u = b and v = 1 - a.
  switch (r) {
    case 90: cx = x0 + sw * b, cy = y1 - sh * (1 - a); break;
    case 180: cx = x0 + sw * (1 - a), cy = y1 - sh * (1 - b); break;
    case 270: cx = x0 + sw * (1 - b), cy = y1 - sh * a; break;
    default: break;
  }
  return {{cx, cy}, std::fabs(px1 - px2), std::fabs(py1 - py2)};
}

}  // namespace quarn_desktop::tools::comments::geometry

namespace quarn_desktop::tools::comments::geometry {

namespace tk = weft_ui::tk;

bool resizable(const quarn_render::inspect::model::Annotation& record) {
  const std::string_view s = record.subtype;
  // A record with no intent compares unequal, so plain text boxes stay resizable.
  if (s == "FreeText") return record.intent != std::optional<std::string>("FreeTextCallout");
  return s == "Ink" || s == "Stamp" || s == "Square" || s == "Circle";
}

bool keeps_aspect(const quarn_render::inspect::model::Annotation& record) {
  return record.subtype == "Ink" && record.fill_sign;
}

bool reshapable(const quarn_render::inspect::model::Annotation& record) {
  const std::string_view s = record.subtype;
  // Unlike `resizable`, this also refuses locked records.
  if (!(s == "Line" || s == "Polygon" || s == "PolyLine") || record.points.empty() || record.locked) return false;
  return !(record.intent && std::string_view(*record.intent).ends_with("Dimension"));
}

// Returns a changed copy; an index past the end gives the points back untouched.
std::vector<quarn_geom::Point> reshaped(std::span<const quarn_geom::Point> points, std::size_t index,
                                        quarn_geom::Point to, bool straight) {
  std::vector<quarn_geom::Point> out(points.begin(), points.end());
  if (index >= out.size()) return out;
  std::optional<quarn_geom::Point> neighbour;
  // The first point straightens against the second, the others against the one before. A lone
  // point has no neighbour and moves freely.
  if (index > 0)
    neighbour = out[index - 1];
  else if (out.size() >= 2)
    neighbour = out[1];
  if (straight && neighbour) {
    // With the neighbour at (10, 10), a move to (13, 30) becomes (10, 30); equal distances keep
    // the neighbour's y.
    if (std::fabs(to.x - neighbour->x) < std::fabs(to.y - neighbour->y))
      to.x = neighbour->x;
    else
      to.y = neighbour->y;
  }
  out[index] = to;
  return out;
}

std::optional<std::size_t> point_handle(std::span<const tk::Vec2> points, tk::Vec2 pointer) {
  constexpr float kReach = 7.0f;
  // Where points overlap, the lowest index is taken.
  for (std::size_t i = 0; i < points.size(); ++i)
    if (std::hypot(points[i].x - pointer.x, points[i].y - pointer.y) <= kReach) return i;
  return std::nullopt;
}

tk::Vec2 handle_point(tk::Rect r, Dirs d) {
  // The sign of each direction picks an edge and 0 the middle: on a box 100 by 40 at the origin,
  // {1, 0} gives (100, 20).
  const float x = d.h < 0 ? r.min.x : d.h > 0 ? r.max.x : (r.min.x + r.max.x) / 2;
  const float y = d.v < 0 ? r.min.y : d.v > 0 ? r.max.y : (r.min.y + r.max.y) / 2;
  return {x, y};
}

std::optional<Dirs> handle_at(tk::Rect r, tk::Vec2 p) {
  // Clockwise from the top-left corner; on a small box, where handles
  // overlap, the first one in reach wins.
  constexpr float kReach = 7.0f;
  static constexpr Dirs kOrder[] = {{-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}, {-1, 0}};
  for (const Dirs d : kOrder) {
    const tk::Vec2 h = handle_point(r, d);
    // On a box 10 wide, a pointer 5 along the top edge still takes the corner; at 8 it takes the
    // top middle.
    if (std::hypot(h.x - p.x, h.y - p.y) <= kReach) return d;
  }
  return std::nullopt;
}

}  // namespace quarn_desktop::tools::comments::geometry
