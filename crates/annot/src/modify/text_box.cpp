// The geometry of text-box comments: the inner text box kept in /RD, the
// text's extent, boxes fitted to the text, the outline drawn around a box
// and applying a new box with everything that follows it.

#include <algorithm>
#include <cmath>
#include <string>

#include "common.hpp"
#include "quarn_annot/appearance.hpp"
#include "quarn_annot/lookup.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_annot::modify {

using namespace detail;
namespace private_keys = quarn_cos::private_keys;

namespace {

// An ellipse around a box passes through its corners when its half axes are the box's half sides
// times this factor.
constexpr double kSqrt2 = 1.4142135623730951;

// 0, 90, 180 or 270.
int text_rotation(const Dict& annotation) {
  const Object* value = annotation.get(private_keys::kTextRotate);
  if (!value) return 0;
  std::int64_t degrees = 0;
  if (value->kind() == Object::Kind::Integer) {
    degrees = *value->as_int();
  } else if (value->kind() == Object::Kind::Real) {
    double real = *value->as_f64();
    if (!std::isfinite(real) || real != std::trunc(real)) return 0;
    // Reduced before the cast, since a huge real would not fit an std::int64_t.
    degrees = static_cast<std::int64_t>(std::fmod(real, 360.0));
  } else {
    return 0;
  }
  degrees %= 360;
  // The remainder keeps the sign of the dividend, so -90 arrives here as -90 and becomes 270.
  if (degrees < 0) degrees += 360;
  // Integer division drops to the quarter turn below: 135 gives 90.
  return static_cast<int>(degrees / 90 * 90);
}

// On a quarter turn the text runs along the page's vertical, so its width has to be measured
// against the box's height.
bool turned(const Dict& annotation) {
  int r = text_rotation(annotation);
  return r == 90 || r == 270;
}

std::string contents_text(const Dict& annotation) {
  const Object* value = annotation.get("Contents");
  const auto* s = value ? value->as_string() : nullptr;
  return s ? s->to_text() : std::string();
}

// Only ovals and circles carry a name; shape_text_box removes the key for rectangles.
bool named_shape(const Dict& annotation) {
  auto shape = annotation.name(private_keys::kBorderShape);
  return shape == std::optional<std::string_view>("Circle") ||
         shape == std::optional<std::string_view>("Oval");
}

// hx and hy are half extents, and the centre of the given box is kept.
Rect centred(const Rect& box, double hx, double hy) {
  Rect b = normalised(box);
  double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
  return {cx - hx, cy - hy, cx + hx, cy + hy};
}

// Distances in the order left, bottom, right, top, none below 0. text_box_of subtracts them again
// to get the inner box back.
Object insets(const Rect& box, const Rect& outer) {
  return reals({std::max(box.x0 - outer.x0, 0.0), std::max(box.y0 - outer.y0, 0.0),
                std::max(outer.x1 - box.x1, 0.0), std::max(outer.y1 - box.y1, 0.0)});
}

}  // namespace

// Gives the box the text sits in. For a plain box that is /Rect itself and any /RD is ignored,
// while callouts and round outlines need /RD to find it. Without a usable inset, or with under 1
// left on a side, there is no box.
std::optional<Rect> text_box_of(const Dict& annotation) {
  auto rect = number_list(annotation, "Rect");
  if (!rect || rect->size() < 4) return std::nullopt;
  Rect box = normalised({(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]});
  if (!annotation.contains("CL") && !named_shape(annotation)) return box;
  auto rd = appearance::inset(annotation);
  if (!rd) return std::nullopt;
  Rect inner{box.x0 + (*rd)[0], box.y0 + (*rd)[1], box.x1 - (*rd)[2], box.y1 - (*rd)[3]};
  if (!(inner.x1 - inner.x0 >= 1) || !(inner.y1 - inner.y0 >= 1)) return std::nullopt;
  return inner;
}

// Width of the widest wrapped line, and 1.2 times the font size per line: three lines at 12 pt are
// 43.2 high. The result is in the text's own direction, before any turn.
std::pair<double, double> text_extent(const Dict& annotation, double max_width) {
  double size = appearance::parse_da(annotation).size;
  const std::string text = contents_text(annotation);
  // Measured as the appearance draws it, so that letters outside WinAnsi
  // (drawn in the built-in face) are not counted as the narrower "?".
  const appearance::TextMeasure measure(text);
  auto lines = measure.wrap(text, size, std::max(max_width, 1.0));
  double width = 0;
  for (const auto& line : lines) width = std::max(width, measure.width(line, size));
  // An empty text still counts as one line, so its box keeps a height.
  double count = lines.empty() ? 1 : static_cast<double>(lines.size());
  return {width, size * count * 1.2};
}

// Keeps the centre and adds the border, 2 of padding and a little slack around the text. For text
// 50 wide with a border of 1, the half width is 3 + 25 + 2 = 30, so the box is 60 wide.
Rect snug_text_box(const Dict& annotation, const Rect& box, double border_width, double max_width) {
  auto [tw, th] = text_extent(annotation, max_width);
  double m = std::max(border_width, 0.0) + 2;
  double hx = m + tw / 2 + 2, hy = m + th / 2 + 1;
  if (turned(annotation)) std::swap(hx, hy);
  return centred(box, hx, hy);
}

// Reads the stored annotation, so new text or size must be written first. Text wraps at 300 less
// border and padding, not at the old width, which lets the box widen as the text grows.
std::optional<Rect> snug_refit(const Document& document, ObjRef annotation) {
  Dict d = lookup::annot_dict(document, annotation);
  auto box = text_box_of(d);
  if (!box) return std::nullopt;
  double b = appearance::border_width(d);
  return snug_text_box(d, *box, b, 300 - (b + 2) * 2);
}

double displayed_sides(const Dict& annotation, const Rect& box) {
  return turned(annotation) ? std::fabs(box.y1 - box.y0) : std::fabs(box.x1 - box.x0);
}

// A circle is snug when fitting it again at its present width gives the same sides to within half
// a unit, which absorbs rounding in stored numbers. Ovals, rectangles and callouts never are.
bool is_snug(const Dict& annotation) {
  auto box = text_box_of(annotation);
  if (!box || annotation.contains("CL")) return false;
  if (annotation.name(private_keys::kBorderShape) != std::optional<std::string_view>("Circle")) return false;
  double b = appearance::border_width(annotation);
  Rect snug = snug_text_box(annotation, *box, b, displayed_sides(annotation, *box) - (b + 2) * 2);
  return std::fabs((snug.x1 - snug.x0) - (box->x1 - box->x0)) < 0.5 &&
         std::fabs((snug.y1 - snug.y0) - (box->y1 - box->y0)) < 0.5;
}

// Keeps the left and top edges and the width, and moves only the bottom edge to fit the wrapped
// text. The text comes from the caller, but size, border and geometry come from the stored
// annotation.
std::optional<Rect> fitted_box(const Document& document, ObjRef annotation, std::string_view text) {
  Dict d = lookup::annot_dict(document, annotation);
  double size = appearance::parse_da(d).size;
  double b = appearance::border_width(d);
  double p = (b + 2) * 2;
  auto rect = number_list(d, "Rect");
  if (!rect || rect->size() != 4) return std::nullopt;
  for (double v : *rect) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  Rect start{(*rect)[0], (*rect)[1], (*rect)[2], (*rect)[3]};
  if (!d.contains("CL")) {
    start = text_box_of(d).value_or(start);
  } else {
    auto rd = number_list(d, "RD");
    if (!rd || rd->size() != 4) return std::nullopt;
    for (double v : *rd) {
      // Written as a negation so that NaN is refused along with negative insets.
      if (!(v >= 0)) return std::nullopt;
    }
    Rect r = normalised(start);
    start = {r.x0 + (*rd)[0], r.y0 + (*rd)[1], r.x1 - (*rd)[2], r.y1 - (*rd)[3]};
  }
  double width = start.x1 - start.x0;
  const appearance::TextMeasure measure(text);
  // A box without usable width gets one from its longest unwrapped line, held between 40 and 300.
  // A line of 80 with a border of 1 gives 80 + 6 + 4 = 90.
  if (!std::isfinite(width) || width < 1) {
    double widest = 0;
    std::size_t from = 0;
    // The <= lets an empty text and the piece after a final newline be visited once. The loop ends
    // because from then steps past the size.
    while (from <= text.size()) {
      std::size_t end = text.find('\n', from);
      if (end == std::string_view::npos) end = text.size();
      std::string_view line = text.substr(from, end - from);
      if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
      widest = std::max(widest, measure.width(line, size));
      from = end + 1;
    }
    width = std::clamp(widest + p + 4, 40.0, 300.0);
  }
  auto lines = measure.wrap(text, size, std::max(width - p, 1.0));
  double count = std::max<double>(static_cast<double>(lines.size()), 1);
  double left = std::min(start.x0, start.x1), top = std::max(start.y0, start.y1);
  // Two lines at 10 pt with a border of 1 need 24 + 6 + 2 = 32 below the top edge.
  return Rect{left, top - 1.2 * size * count - p - 2, left + width, top};
}

// Takes the inner box and writes the outline around it to /Rect, with the difference in /RD. The
// circle measures the text from this dictionary, so /Contents and /DA must be current.
void shape_text_box(Dict& annotation, const Rect& box, types::BorderShape shape, double border_width) {
  double m = std::max(border_width, 0.0);
  Rect b = normalised(box);
  double w = b.x1 - b.x0, h = b.y1 - b.y0;
  Rect outer = b;
  switch (shape) {
    case types::BorderShape::Rectangle:
      // A rectangle is its own outline, so the shape name and insets are removed. A leftover name
      // would make text_box_of look for /RD again.
      annotation.set("Rect", rect_object(b));
      annotation.remove(private_keys::kBorderShape);
      annotation.remove("RD");
      return;
    case types::BorderShape::Oval:
      // The border and 1 more are added outside the corners: a 100 by 40 box with a border of 1
      // gets half axes of about 72.7 and 30.3.
      outer = centred(b, w / 2 * kSqrt2 + m + 1, h / 2 * kSqrt2 + m + 1);
      break;
    case types::BorderShape::Circle: {
      auto [tw, th] = text_extent(annotation, displayed_sides(annotation, b) - (2 + m) * 2);
      // Half the diagonal of the text block, so that its corners fall inside the circle's border.
      double r = std::hypot(tw / 2, th / 2) + m + 1;
      // Never less than half of either side, which keeps the inner box within the outline and the
      // insets at 0 or above.
      double big = std::max({r, w / 2, h / 2});
      outer = centred(b, big, big);
      break;
    }
  }
  annotation.set("Rect", rect_object(outer));
  annotation.set(std::string(private_keys::kBorderShape),
                 Object::name(shape == types::BorderShape::Oval ? "Oval" : "Circle"));
  annotation.set("RD", insets(b, outer));
}

// With force, the check for foreign text is skipped, as set_contents needs after replacing the
// text. In both cases a failed drawing leads back to the annotation as it was read on entry.
std::expected<void, AnnotError> apply_text_box(Document& document, ObjRef annotation, const Rect& box,
                                               const types::Meta& meta, bool force) {
  Rect b = normalised(box);
  if (!in_range(b) || !(b.x1 - b.x0 >= 1) || !(b.y1 - b.y0 >= 1)) {
    return std::unexpected(AnnotError("invalid rectangle (too small)"));
  }
  const Dict before = lookup::annot_dict(document, annotation);
  if (!force) {
    if (auto refused = refuse_foreign_text(document, before); !refused) return refused;
  }
  double width = appearance::border_width(before);

  std::optional<std::vector<double>> callout;
  if (const Object* cl = before.get("CL"); cl && cl->as_array()) {
    std::vector<double> v;
    for (const auto& e : *cl->as_array()) {
      if (auto x = number(e)) v.push_back(*x);
    }
    // Only a line of exactly six numbers, read as start, knee and end, is laid out again.
    if (v.size() == 6) callout = std::move(v);
  }

  Dict d = before;
  if (callout) {
    auto& cl = *callout;
    double kx = cl[2], ky = cl[3];
    double cx = (b.x0 + b.x1) / 2, cy = (b.y0 + b.y1) / 2;
    // The line's end is moved to the middle of the side facing the knee, left and right being
    // tried before top. With the knee at x = 50 and a box from 100 to 200, it ends on the left
    // side. A knee below or inside the box goes to the bottom edge.
    if (kx < b.x0) {
      cl[4] = b.x0, cl[5] = cy;
    } else if (kx > b.x1) {
      cl[4] = b.x1, cl[5] = cy;
    } else if (b.y1 < ky) {
      cl[4] = cx, cl[5] = b.y1;
    } else {
      cl[4] = cx, cl[5] = b.y0;
    }
    // Room for the line's ending at the start and the knee.
    double q = std::max(width, 0.0) * 3 + 6 + width / 2 + 1;
    // The end point needs no room of its own, as it lies on the edge of the box.
    Rect rect{std::min({b.x0, cl[0] - q, cl[2] - q}), std::min({b.y0, cl[1] - q, cl[3] - q}),
              std::max({b.x1, cl[0] + q, cl[2] + q}), std::max({b.y1, cl[1] + q, cl[3] + q})};
    d.set("Rect", rect_object(rect));
    d.set("CL", reals(cl));
    // Needed because /Rect now spans the line as well, and text_box_of finds the text box only
    // through these insets.
    d.set("RD", insets(b, rect));
  } else {
    d.set("Rect", rect_object(b));
    if (has_subtype(before, "FreeText")) {
      // An oval or circle is built anew around the changed box, so its shape survives a move or
      // resize.
      shape_text_box(d, b, types::border_shape_of(before), width);
    } else {
      d.remove("RD");
    }
  }
  touch(d, meta);
  if (auto written = write_back(document, annotation, std::move(d)); !written) return written;
  if (!force) return draw::redraw_or_restore(document, annotation.num, annotation.generation, before);
  auto drawn = draw::draw_appearance(document, annotation.num, annotation.generation);
  if (!drawn) {
    // If the old annotation can't be written back either, that error is returned in place of the
    // drawing error.
    if (auto restored = write_back(document, annotation, before); !restored) return restored;
  }
  return drawn;
}

}  // namespace quarn_annot::modify
