/*
 * Reads the BBox and Matrix of a dictionary so that the walk can tell where its drawing lands.
 * Both functions resolve the entry and then each element, since either may be a reference, and
 * refuse numbers that aren't finite. For soft mask groups and XObjects that are neither images nor
 * forms, the walk takes an unusable result from either as lying under a mark.
 */
#include "extract.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_redact::verify::extract {

using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

BBox bbox_of(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& form) {
  const Object* value = form.get("BBox");
  if (!value) return Absent{};
  ObjectPtr held = document.resolve(*value);
  if (held->is_null()) return Absent{};
  const auto* array = held->as_array();
  if (!array || array->size() != 4) return Invalid{};
  double v[4];
  for (std::size_t i = 0; i < 4; ++i) {
    ObjectPtr element = document.resolve((*array)[i]);
    auto kind = element->kind();
    if (kind != Object::Kind::Integer && kind != Object::Kind::Real) return Invalid{};
    auto x = element->as_f64();
    if (!x || !std::isfinite(*x)) return Invalid{};
    v[i] = *x;
  }
  // The array may give any two opposite corners: [10 20 0 5] becomes x from 0 to 10 and y from 5
  // to 20.
  return quarn_content::Rect{std::min(v[0], v[2]), std::min(v[1], v[3]), std::max(v[0], v[2]),
                             std::max(v[1], v[3])};
}

std::optional<quarn_content::Matrix> matrix_of(const quarn_cos::document::Document& document,
                                               const quarn_cos::object::Dict& form) {
  const Object* value = form.get("Matrix");
  if (!value) return quarn_content::Matrix::identity();
  ObjectPtr held = document.resolve(*value);
  const auto* array = held->as_array();
  if (!array) return std::nullopt;
  quarn_cos::object::Array elements;
  elements.reserve(array->size());
  for (const Object& element : *array) elements.push_back(*document.resolve(element));
  auto matrix = quarn_content::Matrix::from_operands(elements);
  if (!matrix) return std::nullopt;
  // An infinite or NaN coefficient would spread into boxes mapped through the matrix and spoil
  // their comparison with the marks.
  for (double x : {matrix->a, matrix->b, matrix->c, matrix->d, matrix->e, matrix->f})
    if (!std::isfinite(x)) return std::nullopt;
  return matrix;
}

}  // namespace quarn_redact::verify::extract
