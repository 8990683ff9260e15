/*
 * Solves for the projective map that carries four source corners onto four target corners, and
 * puts four loose corners into a fixed cyclic order. Both entry points refuse non-finite input
 * first and answer bad geometry with an empty optional. The solver pairs corners by index, so both
 * quads must list them in the same order; order_quad supplies such an order.
 */
#include "quarn_geom/perspective.hpp"

#include <algorithm>
#include <bit>
#include <cmath>
#include <cstddef>

namespace quarn_geom::perspective {
namespace {

constexpr double kPivotEpsilon = 1e-12;

bool finite(const Quad& q) {
  return std::all_of(q.begin(), q.end(), [](Point p) { return std::isfinite(p.x) && std::isfinite(p.y); });
}

double cross(Point a, Point b) { return a.x * b.y - a.y * b.x; }
Point sub(Point a, Point b) { return {a.x - b.x, a.y - b.y}; }

// IEEE total order as a strict less-than, so NaN-free inputs sort as usual and
// -0.0 sorts before +0.0 deterministically.
bool total_less(double a, double b) {
  auto key = [](double v) {
    auto bits = std::bit_cast<long long>(v);
    // Flipping the magnitude bits of a negative makes larger magnitudes sort lower; -0.0 becomes
    // -1, just below the 0 of +0.0.
    return bits < 0 ? bits ^ 0x7FFFFFFFFFFFFFFFLL : bits;
  };
  return key(a) < key(b);
}

}  // namespace

Point Homography::apply(Point p) const {
  double w = h[6] * p.x + h[7] * p.y + 1.0;
  return {(h[0] * p.x + h[1] * p.y + h[2]) / w, (h[3] * p.x + h[4] * p.y + h[5]) / w};
}

std::optional<Homography> Homography::from_points(const Quad& src, const Quad& dst) {
  if (!finite(src) || !finite(dst)) return std::nullopt;

  // Two rows per corner in the unknowns h[0] to h[7]: u = (h0 x + h1 y + h2) / (h6 x + h7 y + 1),
  // multiplied out to be linear, and the same for v. Column 8 is the right-hand side.
  double m[8][9] = {};
  for (std::size_t i = 0; i < 4; ++i) {
    double x = src[i].x, y = src[i].y, u = dst[i].x, v = dst[i].y;
    double* ur = m[2 * i];
    double* vr = m[2 * i + 1];
    ur[0] = x, ur[1] = y, ur[2] = 1, ur[6] = -u * x, ur[7] = -u * y, ur[8] = u;
    vr[3] = x, vr[4] = y, vr[5] = 1, vr[6] = -v * x, vr[7] = -v * y, vr[8] = v;
  }

  for (int col = 0; col < 8; ++col) {
    int pivot = col;
    double best = std::fabs(m[col][col]);
    for (int r = col + 1; r < 8; ++r) {
      double a = std::fabs(m[r][col]);
      if (a >= best) best = a, pivot = r;  // the later row wins ties
    }
    // Negated so that a NaN pivot is refused too.
    if (!(best >= kPivotEpsilon)) return std::nullopt;
    if (pivot != col) std::swap(m[pivot], m[col]);
    // Clears the column above the pivot as well as below, which leaves a diagonal system that
    // needs no back substitution.
    for (int r = 0; r < 8; ++r) {
      if (r == col) continue;
      double factor = m[r][col] / m[col][col];
      if (factor == 0.0) continue;
      for (int c = col; c < 9; ++c) m[r][c] -= factor * m[col][c];
    }
  }

  Homography out;
  for (int k = 0; k < 8; ++k) {
    double v = m[k][8] / m[k][k];
    if (!std::isfinite(v)) return std::nullopt;
    out.h[k] = v;
  }
  out.h[8] = 1.0;

  // Elimination can succeed on nearly singular systems with a useless
  // answer; only a map that reproduces the corners is returned.
  for (std::size_t i = 0; i < 4; ++i) {
    Point s = src[i], d = dst[i];
    double w = out.h[6] * s.x + out.h[7] * s.y + 1.0;
    if (!std::isfinite(w) || std::fabs(w) < kPivotEpsilon) return std::nullopt;
    Point p = out.apply(s);
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return std::nullopt;
    // Scales with the target: a corner at (400, 600) may miss by about 0.0006 on each axis.
    double tol = (std::max(std::fabs(d.x), std::fabs(d.y)) + 1.0) * 1e-6;
    if (!(std::fabs(p.x - d.x) <= tol) || !(std::fabs(p.y - d.y) <= tol)) return std::nullopt;
  }
  return out;
}

std::optional<Quad> order_quad(const Quad& points) {
  if (!finite(points)) return std::nullopt;
  Point centre{(points[0].x + points[1].x + points[2].x + points[3].x) * 0.25,
               (points[0].y + points[1].y + points[2].y + points[3].y) * 0.25};

  Quad sorted = points;
  // With y pointing down, rising angle around the centre runs clockwise.
  std::stable_sort(sorted.begin(), sorted.end(), [&](Point a, Point b) {
    return total_less(std::atan2(a.y - centre.y, a.x - centre.x), std::atan2(b.y - centre.y, b.x - centre.x));
  });

  std::size_t start = 0;
  for (std::size_t i = 1; i < 4; ++i) {
    // The comparison is strict, so on equal sums the corner earlier in angle order stays first:
    // the diamond (5,0), (10,5), (5,10), (0,5) starts at (5,0), not (0,5).
    if (total_less(sorted[i].x + sorted[i].y, sorted[start].x + sorted[start].y)) start = i;
  }
  Quad q;
  for (std::size_t i = 0; i < 4; ++i) q[i] = sorted[(start + i) % 4];

  double min_x = q[0].x, max_x = q[0].x, min_y = q[0].y, max_y = q[0].y;
  for (Point p : q) {
    min_x = std::min(min_x, p.x), max_x = std::max(max_x, p.x);
    min_y = std::min(min_y, p.y), max_y = std::max(max_y, p.y);
  }
  double extent = std::max(max_x - min_x, max_y - min_y);
  double area_floor = extent * extent;

  double sum = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    Point a = q[i], b = q[(i + 1) % 4], c = q[(i + 2) % 4];
    // Twice the signed area of triangle a, b, c; positive at every corner only if the quad is
    // convex. Scaling the floor by extent squared makes the test independent of units.
    double turn = cross(sub(b, a), sub(c, a));
    if (!(turn > 1e-9 * area_floor)) return std::nullopt;
    sum += turn;
  }
  if (!(sum * 0.5 > 1e-6 * area_floor)) return std::nullopt;
  return q;
}

}  // namespace quarn_geom::perspective
