/*
 * Finds the four corners of a page in an RGBA picture. Pixels are averaged into a grid of at most
 * 400 cells on the longer side, blurred twice and reduced to edge cells with a gradient magnitude
 * and angle, from which a Hough vote draws candidate lines. Pairs of level lines are crossed with
 * pairs of upright ones, and each quad is scored by its area and by the edge cells found under its
 * sides. The best quad is refined and scaled back to pixels. Between averaging and scaling, all
 * coordinates are grid cells, and an edge angle points across its line, not along it.
 */
#include "quarn_engine/camera_edges.hpp"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace quarn_engine::camera_edges {

namespace {

using quarn_geom::perspective::Point;
using quarn_geom::perspective::Quad;

constexpr double kPi = std::numbers::pi;
// About 20 degrees: how far a gradient may lean from a side's normal and still count for that
// side. kAngleTop is π minus this value, so the two must change together.
constexpr float kAngleTolerance = 0.35f;
constexpr float kAngleTop = 2.7915928f;  // π − 0.35
constexpr std::size_t kMaxLines = 24;

// Normal form x·cos(theta) + y·sin(theta) = rho, with theta in radians and rho in cells. theta is
// the direction of the normal, so a value near 0 means an upright line and one near π/2 a level
// line.
struct Line {
  double theta = 0, rho = 0;
};

// edges and point are parallel row-major arrays of cols × rows. at() does no bounds check, so
// callers either loop inside the grid or ask is_point() first.
struct EdgeMap {
  std::size_t cols = 0, rows = 0;
  std::vector<Edge> edges;
  std::vector<std::uint8_t> point;

  bool is_point(std::ptrdiff_t x, std::ptrdiff_t y) const {
    if (x < 0 || y < 0 || x >= static_cast<std::ptrdiff_t>(cols) || y >= static_cast<std::ptrdiff_t>(rows)) return false;
    return point[static_cast<std::size_t>(y) * cols + static_cast<std::size_t>(x)] != 0;
  }
  const Edge& at(std::size_t x, std::size_t y) const { return edges[y * cols + x]; }
};

// Coordinates outside the grid read the nearest border cell, so the rim produces no false step.
// The grid must hold at least one cell, because zero columns would give the clamp an upper bound
// of -1.
float cell(const Grid& g, std::ptrdiff_t x, std::ptrdiff_t y) {
  const auto cx = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(x, 0, static_cast<std::ptrdiff_t>(g.cols) - 1));
  const auto cy = static_cast<std::size_t>(std::clamp<std::ptrdiff_t>(y, 0, static_cast<std::ptrdiff_t>(g.rows) - 1));
  return g.cells[cy * g.cols + cx];
}

Grid grey_grid(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height) {
  // Block size, rounded up: 4000 × 3000 gives k = 10 and a 400 × 300 grid, while 1000 × 700 gives
  // k = 3 and 334 × 234. The last row or column may cover partial blocks, hence the min() bounds
  // below.
  const std::size_t k = std::max<std::size_t>(1, (std::max(width, height) + 399) / 400);
  Grid g{(width + k - 1) / k, (height + k - 1) / k, {}};
  g.cells.assign(g.cols * g.rows, 255.0f);
  for (std::size_t gy = 0; gy < g.rows; ++gy)
    for (std::size_t gx = 0; gx < g.cols; ++gx) {
      double sum = 0;
      std::size_t count = 0;
      for (std::size_t y = gy * k; y < std::min(height, (gy + 1) * k); ++y)
        for (std::size_t x = gx * k; x < std::min(width, (gx + 1) * k); ++x) {
          const auto* p = rgba.data() + (y * width + x) * 4;
          // Adding 255 − alpha lays a pixel with premultiplied colour over white; a fully
          // transparent one (all zero) becomes 255 instead of black, so it does not form a dark
          // region.
          const float white = 255.0f - static_cast<float>(p[3]);
          sum += 0.299f * (p[0] + white) + 0.587f * (p[1] + white) + 0.114f * (p[2] + white);
          ++count;
        }
      if (count) g.cells[gy * g.cols + gx] = static_cast<float>(sum / static_cast<double>(count));
    }
  return g;
}

EdgeMap edge_points(const Grid& g) {
  EdgeMap m{g.cols, g.rows, std::vector<Edge>(g.cols * g.rows), std::vector<std::uint8_t>(g.cols * g.rows)};
  std::vector<float> finite;
  for (std::size_t y = 0; y < g.rows; ++y)
    for (std::size_t x = 0; x < g.cols; ++x) {
      const auto X = static_cast<std::ptrdiff_t>(x), Y = static_cast<std::ptrdiff_t>(y);
      const float gx = (cell(g, X + 1, Y - 1) + 2 * cell(g, X + 1, Y) + cell(g, X + 1, Y + 1)) -
                       (cell(g, X - 1, Y - 1) + 2 * cell(g, X - 1, Y) + cell(g, X - 1, Y + 1));
      const float gy = (cell(g, X - 1, Y + 1) + 2 * cell(g, X, Y + 1) + cell(g, X + 1, Y + 1)) -
                       (cell(g, X - 1, Y - 1) + 2 * cell(g, X, Y - 1) + cell(g, X + 1, Y - 1));
      Edge e{std::hypot(gx, gy), std::atan2(gy, gx)};
      m.edges[y * g.cols + x] = e;
      // NaN would break the ordering that std::sort relies on, so only finite magnitudes enter the
      // percentile.
      if (std::isfinite(e.magnitude)) finite.push_back(e.magnitude);
    }
  float threshold = 24.0f;
  if (!finite.empty()) {
    std::sort(finite.begin(), finite.end());
    // A quarter of the 98th percentile, so that a few extreme cells do not set the scale. A
    // percentile of 400 gives 100; one of 60 would give 15 and is raised to 24, which keeps faint
    // noise out of flat pictures.
    threshold = std::max(0.25f * finite[98 * finite.size() / 100], 24.0f);
  }
  auto magnitude = [&](std::ptrdiff_t x, std::ptrdiff_t y) -> float {
    if (x < 0 || y < 0 || x >= static_cast<std::ptrdiff_t>(g.cols) || y >= static_cast<std::ptrdiff_t>(g.rows)) return 0;
    return m.edges[static_cast<std::size_t>(y) * g.cols + static_cast<std::size_t>(x)].magnitude;
  };
  // Leaves a two-cell margin on every side. Adding 3 to y instead of subtracting it from rows
  // avoids unsigned wrap-around on tiny grids.
  for (std::size_t y = 2; y + 3 <= g.rows; ++y)
    for (std::size_t x = 2; x + 3 <= g.cols; ++x) {
      const Edge& e = m.edges[y * g.cols + x];
      if (!(e.magnitude >= threshold)) continue;
      // Rounding turns the angle into a step to one of the eight neighbours: 20° gives (1, 0), 45°
      // gives (1, 1). A cell survives only if neither neighbour across the edge is stronger; equal
      // neighbours both stay.
      const auto dx = static_cast<std::ptrdiff_t>(std::round(std::cos(e.angle)));
      const auto dy = static_cast<std::ptrdiff_t>(std::round(std::sin(e.angle)));
      const auto X = static_cast<std::ptrdiff_t>(x), Y = static_cast<std::ptrdiff_t>(y);
      if (e.magnitude < magnitude(X + dx, Y + dy) || e.magnitude < magnitude(X - dx, Y - dy)) continue;
      m.point[y * g.cols + x] = 1;
    }
  return m;
}

std::vector<Line> hough_lines(const EdgeMap& m) {
  // No cell's rho can exceed the grid diagonal, so columns 0 to 2D hold rho from -D to D. A 400 ×
  // 300 grid has D = 500 and 1001 columns per degree.
  const auto D = static_cast<std::ptrdiff_t>(
      std::ceil(std::sqrt(static_cast<double>(m.cols * m.cols + m.rows * m.rows))));
  const std::size_t width = static_cast<std::size_t>(2 * D + 1);
  std::vector<float> acc(180 * width, 0.0f);
  std::array<double, 180> cosines{}, sines{};
  for (int t = 0; t < 180; ++t) cosines[t] = std::cos(t * kPi / 180), sines[t] = std::sin(t * kPi / 180);
  for (std::size_t y = 0; y < m.rows; ++y)
    for (std::size_t x = 0; x < m.cols; ++x) {
      if (!m.point[y * m.cols + x]) continue;
      const Edge& e = m.at(x, y);
      // Opposite gradients describe the same line direction, so the angle is folded to [0, 180):
      // -90° becomes 90°. Rounding can still yield 180, which the modulo in the vote loop takes
      // back to 0.
      double folded = std::fmod(static_cast<double>(e.angle) * 180.0 / kPi, 180.0);
      if (folded < 0) folded += 180;
      const auto a = static_cast<int>(std::round(folded));
      // Voting only within 6 degrees of the cell's own gradient keeps unrelated directions clear
      // of its weight.
      for (int t = a - 6; t <= a + 6; ++t) {
        const int theta = ((t % 180) + 180) % 180;
        const auto rho = static_cast<std::ptrdiff_t>(
            std::round(static_cast<double>(x) * cosines[theta] + static_cast<double>(y) * sines[theta]));
        if (rho + D < 0 || rho + D > 2 * D) continue;
        acc[static_cast<std::size_t>(theta) * width + static_cast<std::size_t>(rho + D)] += e.magnitude;
      }
    }
  // Taken before any peak is erased, so the 8% cut-off stays relative to the strongest line
  // throughout.
  const float top = *std::max_element(acc.begin(), acc.end());
  std::vector<Line> lines;
  for (std::size_t round = 0; round < kMaxLines; ++round) {
    std::size_t best = 0;
    for (std::size_t i = 0; i < acc.size(); ++i)
      if (acc[i] >= acc[best]) best = i;
    const float value = acc[best];
    if (!(value > 0) || value < 0.08f * top) break;
    const auto theta = static_cast<std::ptrdiff_t>(best / width), col = static_cast<std::ptrdiff_t>(best % width);
    lines.push_back({static_cast<double>(theta) * kPi / 180.0, static_cast<double>(col - D)});
    for (std::ptrdiff_t dt = -6; dt <= 6; ++dt)
      for (std::ptrdiff_t dc = -6; dc <= 6; ++dc) {
        std::ptrdiff_t t = theta + dt, c = col + dc;
        // Past either end of the degree range the same line reappears with rho negated. With D =
        // 500, a peak at 178° and rho 40 (column 540) also clears around 2° and column 460, so it
        // is not found again there.
        if (t < 0 || t >= 180) {
          t = t < 0 ? t + 180 : t - 180;
          c = 2 * D - c;
        }
        if (c < 0 || c > 2 * D) continue;
        acc[static_cast<std::size_t>(t) * width + static_cast<std::size_t>(c)] = 0.0f;
      }
  }
  return lines;
}

std::optional<Point> cross(const Line& a, const Line& b) {
  // Cramer's rule on the two normal forms. The determinant is the sine of the angle between the
  // lines, so near zero they are parallel and have no usable crossing.
  const double det = std::cos(a.theta) * std::sin(b.theta) - std::sin(a.theta) * std::cos(b.theta);
  if (std::abs(det) < 1e-6) return std::nullopt;
  const double x = (a.rho * std::sin(b.theta) - std::sin(a.theta) * b.rho) / det;
  const double y = (std::cos(a.theta) * b.rho - a.rho * std::cos(b.theta)) / det;
  if (!std::isfinite(x) || !std::isfinite(y)) return std::nullopt;
  return Point{x, y};
}

bool along(float angle, double phi, bool inclusive) {
  // The difference is taken modulo π, so light-to-dark and dark-to-light edges match alike. With
  // phi = 0, an angle of 3.0 passes because it is only 0.14 short of π.
  double d = std::fmod(static_cast<double>(angle) - phi, kPi);
  if (d < 0) d += kPi;
  return inclusive ? (d <= kAngleTolerance || d >= kAngleTop) : (d < kAngleTolerance || d > kAngleTop);
}

double support(const EdgeMap& m, Point a, Point b) {
  const double L = std::hypot(b.x - a.x, b.y - a.y);
  if (!(L >= 1)) return 0;
  const double ux = (b.x - a.x) / L, uy = (b.y - a.y) / L;
  const double nx = uy, ny = -ux;
  const double phi = std::atan2(ux, -uy);
  // One sample for every two cells of length, held between 8 and 200: a side of 300 cells gets
  // 150. The samples cover the middle 90%, since edges near a corner bend or belong to the other
  // side.
  const auto n = static_cast<std::size_t>(std::min(std::max(L / 2, 8.0), 200.0));
  std::size_t supported = 0;
  for (std::size_t j = 0; j < n; ++j) {
    const double f = 0.05 + 0.9 * (static_cast<double>(j) + 0.5) / static_cast<double>(n);
    const double px = a.x + f * (b.x - a.x), py = a.y + f * (b.y - a.y);
    // Looks up to two cells to either side along the normal, to absorb the rounding of the Hough
    // line. The break lets each sample count once, keeping the result within 0 to 1.
    for (int o : {2, 1, 0, -1, -2}) {
      const auto cx = static_cast<std::ptrdiff_t>(std::round(px + o * nx));
      const auto cy = static_cast<std::ptrdiff_t>(std::round(py + o * ny));
      if (m.is_point(cx, cy) && along(m.at(static_cast<std::size_t>(cx), static_cast<std::size_t>(cy)).angle, phi, false)) {
        ++supported;
        break;
      }
    }
  }
  return static_cast<double>(supported) / static_cast<double>(n);
}

double area(const Quad& q) {
  double s = 0;
  for (std::size_t i = 0; i < 4; ++i) s += q[i].x * q[(i + 1) % 4].y - q[(i + 1) % 4].x * q[i].y;
  return std::abs(s) / 2;
}

// The fitted lines of the four sides moved onto their edge cells; none when
// any side has too little to go on.
std::optional<Quad> refine(const EdgeMap& m, const Quad& q) {
  struct Fit {
    double mx, my, dx, dy;
  };
  std::array<Fit, 4> fits{};
  for (std::size_t i = 0; i < 4; ++i) {
    const Point a = q[i], b = q[(i + 1) % 4];
    const double L = std::hypot(b.x - a.x, b.y - a.y);
    if (!(L >= 4)) return std::nullopt;
    const double ux = (b.x - a.x) / L, uy = (b.y - a.y) / L;
    const double phi = std::atan2(ux, -uy);
    const auto lo = [](double v) { return static_cast<std::ptrdiff_t>(std::floor(v)) - 3; };
    const auto hi = [](double v) { return static_cast<std::ptrdiff_t>(std::ceil(v)) + 3; };
    const std::ptrdiff_t x0 = std::max<std::ptrdiff_t>(lo(std::min(a.x, b.x)), 0);
    const std::ptrdiff_t y0 = std::max<std::ptrdiff_t>(lo(std::min(a.y, b.y)), 0);
    const std::ptrdiff_t x1 = std::min<std::ptrdiff_t>(hi(std::max(a.x, b.x)), static_cast<std::ptrdiff_t>(m.cols) - 1);
    const std::ptrdiff_t y1 = std::min<std::ptrdiff_t>(hi(std::max(a.y, b.y)), static_cast<std::ptrdiff_t>(m.rows) - 1);
    std::vector<Point> pts;
    for (std::ptrdiff_t y = y0; y <= y1; ++y)
      for (std::ptrdiff_t x = x0; x <= x1; ++x) {
        if (!m.is_point(x, y)) continue;
        if (!along(m.at(static_cast<std::size_t>(x), static_cast<std::size_t>(y)).angle, phi, true)) continue;
        const double fx = static_cast<double>(x) - a.x, fy = static_cast<double>(y) - a.y;
        // Keeps edge cells within 3 cells of the side and away from its ends, so neighbouring
        // sides do not pull on the fit.
        if (std::abs(fy * ux - fx * uy) > 3) continue;
        const double t = (fx * ux + fy * uy) / L;
        if (t < 0.05 || t > 0.95) continue;
        pts.push_back({static_cast<double>(x), static_cast<double>(y)});
      }
    if (pts.size() < 10) return std::nullopt;
    double mx = 0, my = 0;
    for (auto p : pts) mx += p.x, my += p.y;
    mx /= static_cast<double>(pts.size()), my /= static_cast<double>(pts.size());
    double sxx = 0, sxy = 0, syy = 0;
    for (auto p : pts) sxx += (p.x - mx) * (p.x - mx), sxy += (p.x - mx) * (p.y - my), syy += (p.y - my) * (p.y - my);
    // Principal axis of the scatter, which also handles upright sides: with sxx = sxy = 0 and syy
    // = 10 the angle is π/2, where a fit of y on x would divide by zero.
    const double angle = 0.5 * std::atan2(2 * sxy, sxx - syy);
    fits[i] = {mx, my, std::cos(angle), std::sin(angle)};
  }
  Quad out{};
  for (std::size_t i = 0; i < 4; ++i) {
    // Side i runs from corner i to corner i + 1, so corner i is where fitted sides i − 1 and i
    // meet.
    const Fit& f1 = fits[(i + 3) % 4];
    const Fit& f2 = fits[i];
    const double det = f1.dx * f2.dy - f1.dy * f2.dx;
    if (std::abs(det) < 1e-6) return std::nullopt;
    const double s = ((f2.mx - f1.mx) * f2.dy - (f2.my - f1.my) * f2.dx) / det;
    const Point p{f1.mx + s * f1.dx, f1.my + s * f1.dy};
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    // A corner that shifts by more than 6 cells means the fit caught some other edge, and the
    // whole refinement is dropped.
    if (std::hypot(p.x - q[i].x, p.y - q[i].y) > 6) return std::nullopt;
    out[i] = p;
  }
  return quarn_geom::perspective::order_quad(out);
}

}  // namespace

Grid blur(const Grid& grid) {
  Grid out{grid.cols, grid.rows, std::vector<float>(grid.cells.size())};
  if (grid.cells.size() != grid.cols * grid.rows) return grid;
  for (std::size_t y = 0; y < grid.rows; ++y)
    for (std::size_t x = 0; x < grid.cols; ++x) {
      const auto X = static_cast<std::ptrdiff_t>(x), Y = static_cast<std::ptrdiff_t>(y);
      const float sum = cell(grid, X - 1, Y - 1) + 2 * cell(grid, X, Y - 1) + cell(grid, X + 1, Y - 1) +
                        2 * cell(grid, X - 1, Y) + 4 * cell(grid, X, Y) + 2 * cell(grid, X + 1, Y) +
                        cell(grid, X - 1, Y + 1) + 2 * cell(grid, X, Y + 1) + cell(grid, X + 1, Y + 1);
      out.cells[y * grid.cols + x] = sum / 16.0f;
    }
  return out;
}

std::optional<Quad> detect_document(std::span<const std::uint8_t> rgba, std::size_t width, std::size_t height) {
  // The width test comes first to rule out division by zero, and the division before the product,
  // which then cannot overflow. The final comparison catches leftover bytes.
  if (width < 16 || height < 16 || rgba.size() / 4 / width != height || rgba.size() != width * height * 4)
    return std::nullopt;
  const Grid grid = blur(blur(grey_grid(rgba, width, height)));
  const EdgeMap edges = edge_points(grid);
  const auto lines = hough_lines(edges);
  std::vector<Line> across, upright;
  for (const auto& l : lines) (std::abs(l.theta * 180 / kPi - 90) <= 45 ? across : upright).push_back(l);
  if (across.empty() || upright.empty()) return std::nullopt;
  const double cols = static_cast<double>(grid.cols), rows = static_cast<double>(grid.rows);
  std::optional<Quad> best;
  double best_score = 0;
  for (std::size_t h1 = 0; h1 < across.size(); ++h1)
    for (std::size_t h2 = h1 + 1; h2 < across.size(); ++h2)
      for (std::size_t v1 = 0; v1 < upright.size(); ++v1)
        for (std::size_t v2 = v1 + 1; v2 < upright.size(); ++v2) {
          auto a = cross(across[h1], upright[v1]), b = cross(across[h1], upright[v2]);
          auto c = cross(across[h2], upright[v2]), d = cross(across[h2], upright[v1]);
          if (!a || !b || !c || !d) continue;
          auto q = quarn_geom::perspective::order_quad({*a, *b, *c, *d});
          if (!q) continue;
          bool inside = true;
          // Corners may lie 2% outside the grid, so on 400 columns x may run from -8 to 408.
          for (auto p : *q)
            inside &= p.x >= -0.02 * cols && p.x <= 1.02 * cols && p.y >= -0.02 * rows && p.y <= 1.02 * rows;
          if (!inside) continue;
          const double A = area(*q);
          if (A < 0.12 * cols * rows) continue;
          double sum = 0;
          bool held = true;
          for (std::size_t i = 0; i < 4 && held; ++i) {
            const double s = support(edges, (*q)[i], (*q)[(i + 1) % 4]);
            held = s >= 0.55;
            sum += s;
          }
          if (!held) continue;
          const double mean = sum / 4;
          // Squaring the mean support favours well-backed quads over large ones: 60000 cells at
          // 0.9 score 48600, 80000 at 0.7 only 39200.
          const double score = A * mean * mean;
          if (!best || score > best_score) best = q, best_score = score;
        }
  if (!best) return std::nullopt;
  // Refinement is optional: if it gives nothing, the unrefined Hough corners are used.
  const Quad corners = refine(edges, *best).value_or(*best);
  const double f = static_cast<double>(std::max(width, height)) / std::max(cols, rows);
  Quad out{};
  // Half a cell is added because grid coordinates name cell centres; at a scale of 10, cell 0 maps
  // to pixel 5.
  for (std::size_t i = 0; i < 4; ++i) out[i] = {(corners[i].x + 0.5) * f, (corners[i].y + 0.5) * f};
  return out;
}

}  // namespace quarn_engine::camera_edges
