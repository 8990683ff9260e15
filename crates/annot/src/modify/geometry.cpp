// Moving a comment, fitting it to a new rectangle and replacing its points;
// each keeps the comment's own geometry keys consistent with its /Rect.

#include <algorithm>
#include <cmath>
#include <string>

#include "common.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/create.hpp"
#include "quarn_annot/info.hpp"
#include "quarn_annot/rect.hpp"

namespace quarn_annot::modify {

using namespace detail;

namespace {

// Numbers move and become reals; anything else stays where it is. In
// rectangle mode only the first four elements move.
std::optional<Object> shifted(const Object& value, double dx, double dy, bool pairs) {
  const Array* array = value.as_array();
  if (!array) return std::nullopt;
  Array out = *array;
  for (std::size_t i = 0; i < out.size(); ++i) {
    if (!pairs && i >= 4) break;
    // Even positions are x and odd ones y. Skipped elements still count towards the position, so a
    // non-number doesn't swap the axes of what follows.
    if (auto v = number(out[i])) out[i] = Object::real(*v + (i % 2 == 0 ? dx : dy));
  }
  return Object(std::move(out));
}

void shift_key(Dict& d, std::string_view key, double dx, double dy, bool pairs) {
  const Object* value = d.get(key);
  if (!value) return;
  // The key is rewritten only if its value is an array; other values are left untouched.
  if (auto moved = shifted(*value, dx, dy, pairs)) d.set(std::string(key), std::move(*moved));
}

AnnotError too_small() {
  return AnnotError("invalid rectangle (too small)");
}

// Scales the strokes so that their bounds fill the new rectangle minus the old margins. With ink
// from x 10 to 20 in a /Rect from 8 to 22, the margins are 2, so a new rectangle from 0 to 50
// leaves 2 to 48 for the ink and moves a point at 15 to 25.
std::expected<void, AnnotError> resize_ink(Document& document, const Target& target, const Rect& r,
                                           const types::Meta& meta) {
  auto strokes = read_strokes(document, target.before);
  auto ink = create::bounds(strokes);
  if (!ink) return std::unexpected(AnnotError("the drawing has no strokes"));
  // If /Rect is missing or doesn't hold four numbers, the ink's own bounds serve as the frame and
  // all margins are 0.
  Rect frame = *ink;
  if (const Object* rect = target.before.get("Rect")) {
    auto resolved = document.resolve(*rect);
    if (const Array* array = resolved->as_array()) {
      std::vector<double> v;
      for (const auto& e : *array) {
        if (auto x = number(*document.resolve(e))) v.push_back(*x);
      }
      if (v.size() == 4) frame = normalised({v[0], v[1], v[2], v[3]});
    }
  }
  Rect nr = normalised(r);
  // The drawing keeps its margins inside the rectangle.
  Rect inner{nr.x0 + std::max(ink->x0 - frame.x0, 0.0), nr.y0 + std::max(ink->y0 - frame.y0, 0.0),
             nr.x1 - std::max(frame.x1 - ink->x1, 0.0), nr.y1 - std::max(frame.y1 - ink->y1, 0.0)};
  // Besides the minimum size of 1, the margins must fit: with margins of 2 on both sides a width
  // of 3 is refused, because the inner rectangle would be turned inside out.
  if (!in_range(nr) || !(nr.x1 - nr.x0 >= 1) || !(nr.y1 - nr.y0 >= 1) || inner.x1 < inner.x0 ||
      inner.y1 < inner.y0) {
    return std::unexpected(too_small());
  }
  auto map = [](double v, double from0, double from1, double to0, double to1) {
    // Ink without extent on an axis, such as a straight horizontal line, would divide by zero, so
    // it is centred in the new range instead.
    if (from1 == from0) return (to0 + to1) / 2;
    return to0 + (v - from0) / (from1 - from0) * (to1 - to0);
  };
  for (auto& stroke : strokes) {
    // The points are overwritten in place, so the bounds measured before the loop must remain the
    // source range for every one of them.
    for (auto& p : stroke) {
      p = {map(p.x, ink->x0, ink->x1, inner.x0, inner.x1), map(p.y, ink->y0, ink->y1, inner.y0, inner.y1)};
    }
  }
  Dict d = target.before;
  d.set("InkList", strokes_object(strokes));
  d.set("Rect", rect_object(nr));
  return commit(document, target.ref, std::move(d), meta, target.before);
}

}  // namespace

// Shifts every geometry key by the same offset and stores the result without redrawing. The popup
// window, if there is one, moves along.
std::expected<void, AnnotError> move_annotation(Document& document, std::size_t page, std::size_t annotation,
                                                double dx, double dy, const types::Meta& meta) {
  if (!in_range(dx) || !in_range(dy)) return std::unexpected(AnnotError("invalid offset"));
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  auto popup = target->before.reference("Popup");

  Dict d = target->before;
  shift_key(d, "Rect", dx, dy, false);
  shift_key(d, "L", dx, dy, false);
  // These lists can hold any number of points, so all their elements move, while /Rect and /L stop
  // after four.
  for (const char* key : {"QuadPoints", "CL", "Vertices"}) shift_key(d, key, dx, dy, true);
  if (const Object* ink = d.get("InkList"); ink && ink->as_array()) {
    Array strokes = *ink->as_array();
    // /InkList is nested one level deeper, so each stroke is shifted on its own; an element that
    // isn't an array stays as it is.
    for (auto& stroke : strokes) {
      if (auto moved = shifted(stroke, dx, dy, true)) stroke = std::move(*moved);
    }
    d.set("InkList", Object(std::move(strokes)));
  }
  touch(d, meta);
  if (auto written = write_back(document, target->ref, std::move(d)); !written) return written;

  if (popup) {
    auto object = document.get(*popup);
    if (const Dict* popup_dict = object->dict_or_stream_dict()) {
      Dict moved = *popup_dict;
      // Only the popup's rectangle moves, and its /M isn't stamped.
      shift_key(moved, "Rect", dx, dy, false);
      if (auto written = write_back(document, *popup, std::move(moved)); !written) return written;
    }
  }
  // The appearance moves with /Rect.
  return {};
}

// Dispatches on the subtype, because what has to follow the rectangle differs: ink points are
// rescaled, a stamp needs only its /Rect, and the shapes and text boxes go through apply_text_box.
// Other subtypes are refused.
std::expected<void, AnnotError> set_rect(Document& document, std::size_t page, std::size_t annotation,
                                         const Rect& rect, const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  std::string subtype = subtype_of(before);

  if (subtype == "Ink") return resize_ink(document, *target, rect, meta);
  if (subtype == "Stamp") {
    Rect r = normalised(rect);
    // A stamp may have any size above zero. A NaN edge is caught too: fmin and fmax replace it
    // with the opposite edge, which leaves a width or height of 0.
    if (!in_range(r) || !(r.x1 > r.x0) || !(r.y1 > r.y0)) return std::unexpected(too_small());
    Dict d = before;
    d.set("Rect", rect_object(r));
    touch(d, meta);
    // Readers scale the stamp's appearance to /Rect.
    return write_back(document, target->ref, std::move(d));
  }
  if (subtype == "Square" || subtype == "Circle") {
    return apply_text_box(document, target->ref, rect, meta, false);
  }
  if (subtype == "FreeText") {
    // Without a readable current box, or with another border shape, the caller's rectangle is
    // passed on unchanged.
    Rect box = rect;
    auto current = text_box_of(before);
    auto shape = types::border_shape_of(before);
    if (current && shape == types::BorderShape::Circle) {
      Rect r = normalised(rect);
      double hx = (current->x1 - current->x0) / 2, hy = (current->y1 - current->y0) / 2;
      // Keeps the proportions of the current box. A 40 by 20 box has halves 20 and 10; in a 100 by
      // 60 rectangle the scale is 30 / 20 = 1.5, giving a 60 by 30 box with the same centre. The
      // tiny lower bound avoids dividing by zero for an empty box.
      double s = std::min(r.x1 - r.x0, r.y1 - r.y0) * 0.5 / std::max(std::max(hx, hy), 0.000001);
      double cx = (r.x0 + r.x1) / 2, cy = (r.y0 + r.y1) / 2;
      // Each half stays at 0.5 or more, so the box is at least 1 wide and 1 high.
      double nx = std::max(s * hx, 0.5), ny = std::max(s * hy, 0.5);
      box = {cx - nx, cy - ny, cx + nx, cy + ny};
    } else if (current && shape == types::BorderShape::Oval) {
      // For an oval the given rectangle is the outer one, and the text box is derived from it and
      // the border width.
      box = types::inside(normalised(rect), appearance::border_width(before));
    }
    return apply_text_box(document, target->ref, box, meta, false);
  }
  return std::unexpected(AnnotError(subtype + " comments can't be resized"));
}

// Replaces the points of a line, polygon or polyline and recomputes /Rect from them. A Shape is
// built only to let rect_for account for width, line endings and a cloudy border; the stored keys
// are written separately.
std::expected<void, AnnotError> set_points(Document& document, std::size_t page, std::size_t annotation,
                                           std::span<const Point> points, const types::Meta& meta) {
  auto target = find_unlocked(document, page, annotation);
  if (!target) return std::unexpected(target.error());
  const Dict& before = target->before;
  if (before.contains("Measure"))
    return std::unexpected(AnnotError("a measurement's points are where it measured"));
  // Checked before the points are copied, so an oversized list costs nothing.
  if (points.size() > kMaxPoints) return std::unexpected(AnnotError("at most 100000 points"));

  double width = appearance::border_width(before);
  auto endings = info::line_endings_of(before).value_or(std::vector<types::LineEnding>{});
  // The endings list may be missing or shorter than two, so absent ones count as None.
  auto ending = [&](std::size_t i) { return i < endings.size() ? endings[i] : types::LineEnding::None; };

  std::string subtype = subtype_of(before);
  std::vector<Point> list(points.begin(), points.end());
  std::optional<types::Shape> shape;
  if (subtype == "Line") {
    if (points.size() != 2) return std::unexpected(AnnotError("a line has two ends"));
    shape = types::Shape{types::Shape::Line{ending(0), ending(1), points[0], points[1]}};
  } else if (subtype == "Polygon") {
    bool cloudy = false;
    if (const Object* be = before.get("BE")) {
      if (const Dict* effect = be->as_dict())
        cloudy = effect->name("S") == std::optional<std::string_view>("C");
    }
    shape = types::Shape{types::Shape::Polygon{cloudy, list}};
  } else if (subtype == "PolyLine") {
    shape = types::Shape{types::Shape::PolyLine{ending(0), ending(1), list}};
  } else {
    return std::unexpected(AnnotError(subtype + " comments have no points to move"));
  }
  auto rect = create::rect_for(*shape, width);
  if (!rect) return std::unexpected(rect.error());

  std::vector<double> numbers;
  numbers.reserve(list.size() * 2);
  for (const auto& p : list) {
    numbers.push_back(p.x);
    numbers.push_back(p.y);
  }
  Dict d = before;
  // A line keeps its two ends in /L as four numbers; the other two kinds use /Vertices, with as
  // many pairs as there are points.
  d.set(subtype == "Line" ? "L" : "Vertices", reals(numbers));
  d.set("Rect", rect_object(*rect));
  // The appearance is redrawn from the new points, and the untouched dictionary goes along so that
  // it can be restored if drawing fails.
  return commit(document, target->ref, std::move(d), meta, before);
}

}  // namespace quarn_annot::modify
