#pragma once
// A page and the geometric questions every page operation asks: which part
// of the page is shown, how it is rotated, how large it is on screen and how
// display coordinates map to the page's own.

#include <cstddef>
#include <optional>
#include <utility>

#include "quarn_cos/document.hpp"
#include "quarn_cos/object.hpp"
#include "quarn_geom/matrix.hpp"
#include "quarn_geom/rect.hpp"

namespace quarn_model {

using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

// x0 <= x1 and y0 <= y1 once read from a file.
using Rect = quarn_geom::Rect;

// The shared affine matrix; page callers read a mapped point as a pair.
struct Matrix : quarn_geom::Matrix {
  std::pair<double, double> apply(double x, double y) const {
    auto [u, v] = quarn_geom::Matrix::apply(x, y);
    return {u, v};
  }
  bool operator==(const Matrix&) const = default;
};

// The box used when a page has no readable /MediaBox (US Letter).
inline constexpr Rect kDefaultPageBox{0, 0, 612, 792};

struct Page {
  // A copy of the page dictionary with the inherited attributes it lacked
  // filled in. Changing it does not change the document.
  Dict dict;
  ObjRef id;

  // The crop box clipped to the media box; the media box when there is no
  // usable crop box.
  Rect crop(const Document& document) const;
  // 0, 90, 180 or 270.
  int rotation(const Document& document) const;
  // 1 to 75,000.
  double user_unit(const Document& document) const;
  // Width and height as displayed: crop box times user unit, swapped for 90
  // and 270 degrees.
  std::pair<double, double> display_size(const Document& document) const;
  // From display space (origin at the lower left of the displayed page, in
  // points times the user unit) to the page's default user space.
  Matrix view_matrix(const Document& document) const;
};

// Reads a rectangle array: elements that are not numbers are skipped, and
// exactly four finite numbers must remain.
std::optional<Rect> rect(const Document& document, const Object* object);

// A size estimate of an object (not following references) that bounds how
// much inherited data a page-tree walk may copy. Sums saturate; nesting
// deeper than 256 levels weighs the largest value.
std::size_t weight(const Object& object, std::size_t depth);

}  // namespace quarn_model
