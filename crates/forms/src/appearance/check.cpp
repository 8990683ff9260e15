// The on and off appearances of check boxes and radio buttons: the frame,
// and a vector mark in the colour of the default appearance. No font is
// used, so the forms carry no resources.

#include <cmath>
#include <numbers>

#include "appearance/internal.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_forms/appearance.hpp"

namespace quarn_forms::appearance {

using author::look::CheckStyle;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;
using quarn_cos::object::Stream;

namespace {

// No space follows the second number, so callers add their own before an operator or the next
// pair.
std::string xy(double x, double y) {
  return n(x) + " " + n(y);
}

// Both states of a widget go through here with the same box, so switching between them moves
// nothing.
ObjRef add_form(Document& document, const FormBox& box, const std::string& content) {
  Dict dict;
  dict.set("Type", Object::name("XObject"));
  dict.set("Subtype", Object::name("Form"));
  set_form_box(dict, box);
  std::span<const std::uint8_t> bytes(reinterpret_cast<const std::uint8_t*>(content.data()), content.size());
  return document.add(Object(Stream::flate(std::move(dict), bytes)));
}

}  // namespace

// Needs at least one point, because "h f" acts on the path that the first point opens with "m".
// The later points add lines and "h" draws the last edge, so the first point must not be repeated
// at the end.
std::string filled_polygon(std::string_view fill, std::span<const std::pair<double, double>> points) {
  std::string out(fill);
  out += '\n';
  for (std::size_t i = 0; i < points.size(); ++i) {
    out += xy(points[i].first, points[i].second);
    out += i == 0 ? " m " : " l ";
  }
  out += "h f\n";
  return out;
}

// The mark is centred on (cx, cy), and its offsets are fractions of x, the shorter side of the
// widget. Stroked marks are never thinner than 1: x = 20 gives a line of 2, while x = 8 would give
// 0.8 and is raised to 1.
std::string check_mark(CheckStyle style, double cx, double cy, double x, std::string_view fill,
                       std::string_view stroke) {
  const double lw = std::max(0.1 * x, 1.0);
  const std::string fill_line = std::string(fill) + "\n";
  const std::string stroke_line = std::string(stroke) + "\n";
  switch (style) {
    case CheckStyle::Check:
      // With x = 20 around (10, 10) the stroke runs from (4.4, 10) down to (8.4, 5.6) and up to
      // (16, 15), with round caps and a round join.
      return stroke_line + n(lw) + " w 1 J 1 j\n" + xy(cx - 0.28 * x, cy) + " m " +
             xy(cx - 0.08 * x, cy - 0.22 * x) + " l " + xy(cx + 0.3 * x, cy + 0.25 * x) + " l S\n";
    case CheckStyle::Circle:
      return fill_line + circle_path(cx, cy, 0.25 * x) + "f\n";
    case CheckStyle::Cross: {
      const double a = 0.25 * x;
      return stroke_line + n(lw) + " w 1 J\n" + xy(cx - a, cy - a) + " m " + xy(cx + a, cy + a) + " l S\n" +
             xy(cx - a, cy + a) + " m " + xy(cx + a, cy - a) + " l S\n";
    }
    case CheckStyle::Diamond: {
      const double d = 0.3 * x;
      const std::pair<double, double> points[] = {{cx, cy + d}, {cx + d, cy}, {cx, cy - d}, {cx - d, cy}};
      return filled_polygon(fill, points);
    }
    case CheckStyle::Square: {
      // "re" takes a corner and a size, hence the doubled s: x = 20 around (10, 10) gives "5.6 5.6
      // 8.8 8.8 re".
      const double s = 0.22 * x;
      return fill_line + xy(cx - s, cy - s) + " " + xy(2 * s, 2 * s) + " re f\n";
    }
    case CheckStyle::Star: {
      const double outer = 0.32 * x;
      std::pair<double, double> points[10];
      for (int i = 0; i < 10; ++i) {
        // Starts at the top and goes counterclockwise in steps of 36 degrees. Even points lie on
        // the outer radius and odd ones on the inner, which makes five tips.
        const double angle = (90.0 + 36.0 * i) * std::numbers::pi / 180.0;
        const double distance = i % 2 == 0 ? outer : 0.382 * outer;
        points[i] = {cx + distance * std::cos(angle), cy + distance * std::sin(angle)};
      }
      return filled_polygon(fill, points);
    }
  }
  // A style outside the enumeration has no mark, so its on state shows the frame alone.
  return {};
}

// Adds two forms to the document and returns the /AP dictionary that refers to them. The widget
// itself is not changed, so storing the result is left to the caller.
Dict check_box_states(Document& document, const Widget& widget, FieldKind kind, std::string_view on_state,
                      std::string_view default_da) {
  // A widget that no longer resolves to a dictionary is drawn as one
  // without /MK, /BS or /DA.
  const auto held = quarn_cos::held::dict_of(document.get(widget.object));
  const Dict dict = held ? *held : Dict{};

  // For a quarter turn the box has its sides swapped, so the frame and the mark below are laid out
  // in box.width and box.height, not in the widget's own sides.
  const FormBox box = form_box(widget.rect, mk_rotation(document, dict));
  const std::string frame_text = frame(document, dict, box.width, box.height).content;
  const CheckStyle style = author::look::of_widget(document, dict, kind);

  const std::string fill = parse_da(widget_da(document, dict, default_da)).color;
  const std::string stroke = stroke_op(fill);

  const auto [w, h] = widget_size(widget.rect);
  // The shorter side is the same before and after a turn, so the unrotated size serves here.
  const double x = std::min(w, h);
  const std::string mark = check_mark(style, box.width / 2, box.height / 2, x, fill, stroke);

  // The mark comes after the frame, since later operators paint over the background.
  const ObjRef on = add_form(document, box, frame_text + mark);
  const ObjRef off = add_form(document, box, frame_text);
  Dict normal;
  normal.set(name_bytes(on_state), Object(on));
  normal.set("Off", Object(off));
  Dict ap;
  ap.set("N", Object(std::move(normal)));
  return ap;
}

}  // namespace quarn_forms::appearance
