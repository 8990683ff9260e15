#pragma once
// The affine transformation of page content (cm and Tm operands, form and
// image placement). Every component that walks content tracks positions with
// it, so its composition order and singularity rule are shared conventions.

#include <array>
#include <optional>
#include <span>

#include "quarn_cos/object.hpp"

namespace quarn_content {

// x0, y0, x1, y1.
using Rect = std::array<double, 4>;

struct Matrix {
  double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;

  static Matrix identity() { return {}; }
  static Matrix translate(double x, double y) { return {1, 0, 0, 1, x, y}; }
  static Matrix scale(double x, double y) { return {x, 0, 0, y, 0, 0}; }

  // Exactly six numeric operands (integers or reals), else none.
  static std::optional<Matrix> from_operands(std::span<const quarn_cos::object::Object> operands);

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

}  // namespace quarn_content
