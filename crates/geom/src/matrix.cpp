/*
 * Chains, inverts and boxes affine maps held as row-vector matrices, so a.then(b) takes a point
 * through a first and b second.
 */
#include "quarn_geom/matrix.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

namespace quarn_geom {

Matrix Matrix::then(const Matrix& o) const {
  return {a * o.a + b * o.c, a * o.b + b * o.d, c * o.a + d * o.c,
          c * o.b + d * o.d, e * o.a + f * o.c + o.e, e * o.b + f * o.d + o.f};
}

Rect Matrix::bbox(const Rect& r) const {
  constexpr double big = std::numeric_limits<double>::max();
  double x0 = big, y0 = big, x1 = -big, y1 = -big;
  const double corners[4][2] = {{r[0], r[1]}, {r[2], r[1]}, {r[0], r[3]}, {r[2], r[3]}};
  // All four corners are mapped because a rotation can make any of them extreme. An axis whose
  // results are all NaN stays inverted at big, -big.
  for (const auto& p : corners) {
    auto [x, y] = apply(p[0], p[1]);
    if (!std::isnan(x)) x0 = std::min(x0, x), x1 = std::max(x1, x);
    if (!std::isnan(y)) y0 = std::min(y0, y), y1 = std::max(y1, y);
  }
  return {x0, y0, x1, y1};
}

std::optional<Matrix> Matrix::invert() const {
  double det = a * d - b * c;
  if (det == 0 || !std::isfinite(det)) return std::nullopt;
  // Relative to the two products, so a uniform scale of 1e-7 (det 1e-14) still inverts while
  // near-total cancellation is refused.
  if (std::fabs(det) <= 1e-12 * (std::fabs(a * d) + std::fabs(b * c))) return std::nullopt;
  Matrix m{d / det, -b / det, -c / det, a / det, -(e * d / det - f * c / det), -(-e * b / det + f * a / det)};
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return std::nullopt;
  return m;
}

}  // namespace quarn_geom
