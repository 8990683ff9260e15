#pragma once
// The affine transformation of page content (cm and Tm operands, form and
// image placement, the page's view). Every component that tracks positions
// uses it, so its composition order and singularity rule are shared
// conventions.

#include <array>
#include <cstddef>
#include <iterator>
#include <optional>

#include "quarn_geom/rect.hpp"

namespace quarn_geom {

// PDF order: (x, y) maps to (a x + c y + e, b x + d y + f).
struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Matrix identity() { return {}; }
  static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }

  // Exactly six numeric operands (integers or reals), else none. Operands are
  // content objects, whose as_f64() gives the number of an integer or real
  // and none for anything else; a template, so that geometry needs no
  // object layer.
  template <class Operands>
  static std::optional<Matrix> from_operands(const Operands& operands);

  // Self applied first, then `other`.
  Matrix then(const Matrix& other) const;

  // The axis-aligned box of the rectangle's four mapped corners; NaN
  // coordinates are ignored.
  Rect bbox(const Rect& rect) const;

  // None when the matrix is singular or nearly so (relative to its terms), or
  // when the inverse would not be finite.
  std::optional<Matrix> invert() const;

  std::array<double, 2> apply(double x, double y) const { return {a * x + c * y + e, b * x + d * y + f}; }

  bool operator==(const Matrix&) const = default;
};

template <class Operands>
std::optional<Matrix> Matrix::from_operands(const Operands& operands) {
  if (std::size(operands) != 6) return std::nullopt;
  double v[6];
  std::size_t i = 0;
  for (const auto& operand : operands) {
    std::optional<double> number = operand.as_f64();
    if (!number) return std::nullopt;
    v[i++] = *number;
  }
  return Matrix{v[0], v[1], v[2], v[3], v[4], v[5]};
}

}  // namespace quarn_geom
