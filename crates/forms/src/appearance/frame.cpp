// Widget frames: the background fill, the border in its five styles, the
// circular frame, and the box and matrix of an appearance form.

#include <cmath>
#include <cstdint>

#include "quarn_cos/holding.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_forms/appearance.hpp"
#include "quarn_platform/numbers.hpp"

namespace quarn_forms::appearance {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;

namespace {

// The Bezier control distance for a quarter circle of radius 1.
constexpr double kCircleKappa = 0.5523;

// One-letter border styles; any other style name draws solid.
enum class Style : std::uint8_t { Solid, Dashed, Beveled, Inset, Underline };

// Falls back to Solid when /BS is absent, or when its /S is not a name of exactly one letter. The
// length is tested before the first letter is read, so an empty name is never indexed.
Style style_of(const Document& document, const Dict& widget) {
  const auto bs = quarn_cos::held::dict_entry(document, widget, "BS");
  if (!bs) return Style::Solid;
  // The style is read as stored: a reference is not followed.
  auto s = bs->name("S");
  if (!s || s->size() != 1) return Style::Solid;
  switch ((*s)[0]) {
    case 'D':
      return Style::Dashed;
    case 'B':
      return Style::Beveled;
    case 'I':
      return Style::Inset;
    case 'U':
      return Style::Underline;
    default:
      return Style::Solid;
  }
}

// A missing entry or a value that is not a boolean means a rectangular frame.
bool is_round(const Document& document, const Dict& widget) {
  auto entry = widget.get(quarn_cos::private_keys::kXfaRound);
  if (!entry) return false;
  return document.resolve(*entry)->as_bool().value_or(false);
}

// Writes the operands, then the operator: {1, 1, 98, 18} with "re S" becomes "1 1 98 18 re S".
std::string line(std::initializer_list<double> numbers, std::string_view tail) {
  std::string out;
  for (double v : numbers) {
    out += n(v);
    out += ' ';
  }
  out += tail;
  out += '\n';
  return out;
}

// "x0 y0 m x1 y1 l ... {paint}": a path through the points.
std::string polyline(std::initializer_list<std::pair<double, double>> points, std::string_view paint) {
  std::string out;
  bool first = true;
  for (auto [x, y] : points) {
    out += n(x) + " " + n(y) + (first ? " m " : " l ");
    first = false;
  }
  out += paint;
  out += '\n';
  return out;
}

// A stroke spreads half its width to either side, so the line runs at bw / 2 to stay inside the
// box: a width of 2 drawn at y = 1 covers 0 to 2.
std::string underline(const std::string& stroke, double bw, double width) {
  return stroke + "\n" + n(bw) + " w\n" + polyline({{0, bw / 2}, {width, bw / 2}}, "S");
}

}  // namespace

std::string n(double value) { return quarn_platform::numbers::content_number(value); }

// Gives a fill operator ready for a content stream, or nothing when there is no colour to draw.
// The number of components picks the colour space, so an empty array, or one with two numbers,
// means no colour. Callers may pass a null mk.
std::optional<std::string> color_array(const Document& document, const Dict* mk, std::string_view key) {
  if (!mk) return std::nullopt;
  auto entry = mk->get(key);
  if (!entry) return std::nullopt;
  auto held = document.resolve(*entry);
  auto array = held->as_array();
  if (!array) return std::nullopt;
  std::vector<double> v;
  for (const auto& e : *array) {
    // A component that is not a finite number is skipped like any other
    // non-number, so no colour operand is ever NaN or infinite.
    auto d = document.resolve(e)->as_f64();
    if (d && std::isfinite(*d)) v.push_back(*d);
  }
  // Only the numbers kept above are counted, not the length of the array.
  switch (v.size()) {
    case 1:
      return n(v[0]) + " g";
    case 3:
      return n(v[0]) + " " + n(v[1]) + " " + n(v[2]) + " rg";
    case 4:
      return n(v[0]) + " " + n(v[1]) + " " + n(v[2]) + " " + n(v[3]) + " k";
    default:
      return std::nullopt;
  }
}

// Turns a fill colour into the stroke colour with the same operands: "1 0 0 rg" becomes "1 0 0
// RG". The operator is whatever follows the last space. Text without a space, or with another
// operator, gives black.
std::string stroke_op(std::string_view fill) {
  auto space = fill.rfind(' ');
  if (space == std::string_view::npos) return "0 G";
  auto head = fill.substr(0, space);
  auto op = fill.substr(space + 1);
  if (op == "g") return std::string(head) + " G";
  if (op == "rg") return std::string(head) + " RG";
  if (op == "k") return std::string(head) + " K";
  return "0 G";
}

// Builds the path only; the caller appends "f" or "S", and the trailing space lets it do so
// directly. Four curves run counterclockwise from the rightmost point back to it, each written as
// two control points and an end point. For r = 10 the control points lie 5.523 from the axis
// points.
std::string circle_path(double cx, double cy, double r) {
  const double k = kCircleKappa * r;
  std::string out;
  auto pt = [&](double x, double y) {
    out += n(x);
    out += ' ';
    out += n(y);
    out += ' ';
  };
  pt(cx + r, cy);
  out += "m ";
  pt(cx + r, cy + k);
  pt(cx + k, cy + r);
  pt(cx, cy + r);
  out += "c ";
  pt(cx - k, cy + r);
  pt(cx - r, cy + k);
  pt(cx - r, cy);
  out += "c ";
  pt(cx - r, cy - k);
  pt(cx - k, cy - r);
  pt(cx, cy - r);
  out += "c ";
  pt(cx + k, cy - r);
  pt(cx + r, cy - k);
  pt(cx + r, cy);
  out += "c ";
  return out;
}

// Without a usable /W the width is 1. A negative width becomes 0, which callers treat as no
// border.
double line_width(const Document& document, const Dict& widget) {
  const auto bs = quarn_cos::held::dict_entry(document, widget, "BS");
  if (!bs) return 1;
  auto w = bs->get("W");
  if (!w) return 1;
  auto value = document.resolve(*w)->as_f64();
  // A width that is not a finite number counts as no number at all.
  if (!value || !std::isfinite(*value)) return 1;
  return std::max(*value, 0.0);
}

// The space the border takes on each side, which is 0 when there is no /BC colour to draw it with.
// Beveled and inset borders have a second band inside the line, so a width of 2 takes 4. In a
// rectangular widget this equals the inset that frame() reports, and the two must change together.
double border_width(const Document& document, const Dict& widget) {
  const double width = line_width(document, widget);
  const auto mk = quarn_cos::held::dict_entry(document, widget, "MK");
  if (!color_array(document, mk.get(), "BC") || !(width > 0)) return 0;
  const Style style = style_of(document, widget);
  return (style == Style::Beveled || style == Style::Inset) ? 2 * width : width;
}

// The result is 0, 90, 180 or 270, the turns form_box handles. Anything else, such as 45 or a
// value that is not a number, counts as no rotation.
int mk_rotation(const Document& document, const Dict& widget) {
  const auto mk = quarn_cos::held::dict_entry(document, widget, "MK");
  if (!mk) return 0;
  auto r_entry = mk->get("R");
  if (!r_entry) return 0;
  auto r = document.resolve(*r_entry);
  double turn = 0;
  if (r->kind() == Object::Kind::Integer) {
    // The remainder is taken while the value is still an integer, so a large one loses no digits
    // in the conversion to double.
    turn = static_cast<double>(*r->as_int() % 360);
  } else if (r->kind() == Object::Kind::Real) {
    const double d = *r->as_f64();
    if (!std::isfinite(d)) return 0;
    // A whole real of any size is reduced directly, so 450.0 gives 90. One with a fraction is
    // rounded first, so 89.6 also gives 90, but only up to a magnitude of 1000000.
    if (d == std::trunc(d)) {
      turn = std::fmod(d, 360);
    } else if (std::fabs(d) <= 1000000) {
      turn = std::fmod(std::round(d), 360);
    } else {
      return 0;
    }
  } else {
    return 0;
  }
  // The remainder keeps the sign of the value, so -90 arrives here as -90 and becomes 270.
  if (turn < 0) turn += 360;
  return (turn == 0 || turn == 90 || turn == 180 || turn == 270) ? static_cast<int>(turn) : 0;
}

// Each side is at least 1, so later layout never works with an empty or negative box. If one
// coordinate is not finite, the whole size falls back to 1 by 1.
std::pair<double, double> widget_size(const std::array<double, 4>& rect) {
  for (double v : rect) {
    if (!std::isfinite(v)) return {1, 1};
  }
  const double w = rect[2] - rect[0];
  const double h = rect[3] - rect[1];
  // Finite corners can still be too far apart for a double.
  if (!std::isfinite(w) || !std::isfinite(h)) return {1, 1};
  return {std::max(w, 1.0), std::max(h, 1.0)};
}

// Gives the space the content is drawn in and the matrix that turns it back into the widget's
// upright rectangle. Each translation brings the turned box back to start at the origin.
FormBox form_box(const std::array<double, 4>& rect, int turn) {
  auto [w, h] = widget_size(rect);
  FormBox box;
  box.width = w;
  box.height = h;
  switch (turn) {
    case 90:
      box.has_matrix = true;
      // Maps (x, y) to (w - y, x). A widget of 100 by 20 gets a box of 20 by 100, whose corner (0,
      // 0) lands on (100, 0) and whose corner (20, 100) lands on (0, 20).
      box.matrix = {0, 1, -1, 0, w, 0};
      box.width = h;
      box.height = w;
      break;
    case 180:
      box.has_matrix = true;
      box.matrix = {-1, 0, 0, -1, w, h};
      break;
    case 270:
      box.has_matrix = true;
      // Maps (x, y) to (y, h - x), the quarter turn the other way.
      box.matrix = {0, -1, 1, 0, 0, h};
      box.width = h;
      box.height = w;
      break;
    default:
      break;
  }
  return box;
}

void set_form_box(Dict& form, const FormBox& box) {
  form.set("BBox", Object(Array{Object::real(0), Object::real(0), Object::real(box.width),
                                Object::real(box.height)}));
  // Without /Matrix a form uses the identity, so an unturned box needs no entry.
  if (box.has_matrix) {
    Array m;
    for (double v : box.matrix) m.push_back(Object::real(v));
    form.set("Matrix", Object(std::move(m)));
  }
}

// Returns the drawing operators and the inset, the distance from the edge to where a caller may
// place its content. The background is written before the border, which paints over its rim. The
// content has no q and Q of its own, so colours and line width stay set for what the caller
// appends; the dash pattern is reset.
Frame frame(const Document& document, const Dict& widget, double width, double height) {
  const auto mk = quarn_cos::held::dict_entry(document, widget, "MK");
  const auto bg = color_array(document, mk.get(), "BG");
  const auto bc = color_array(document, mk.get(), "BC");
  const double bw = line_width(document, widget);
  const Style style = style_of(document, widget);
  Frame out;

  if (is_round(document, widget)) {
    const double cx = width / 2;
    const double cy = height / 2;
    const double r = std::max(std::min(width, height), 0.0) / 2;
    if (bg) out.content += *bg + "\n" + circle_path(cx, cy, r) + "f\n";
    if (!bc || !(bw > 0)) return out;
    const std::string stroke = stroke_op(*bc);
    // An underline stays a straight line along the bottom of the box, even for a round widget.
    if (style == Style::Underline) {
      out.content += underline(stroke, bw, width);
      out.inset = bw;
    } else if (bw >= 2 * r) {
      // The border covers the whole disc.
      out.content += *bc + "\n" + circle_path(cx, cy, r) + "f\n";
      // Here the border is filled, so bc is used as the fill colour it already is, and the inset
      // stops at the diameter.
      out.inset = 2 * r;
    } else {
      out.content += stroke + "\n" + n(bw) + " w\n";
      if (style == Style::Dashed) out.content += "[3] 0 d\n";
      // The radius shrinks by half the line width, so the outer edge of the stroke meets the
      // background disc: r = 10 with a width of 2 is drawn at 9 and covers 8 to 10. The branch
      // above ensures that this radius is positive.
      out.content += circle_path(cx, cy, r - bw / 2) + "S\n[] 0 d\n";
      out.inset = bw;
    }
    return out;
  }

  if (bg) out.content += *bg + "\n0 0 " + n(width) + " " + n(height) + " re f\n";
  if (!bc || !(bw > 0)) return out;
  const std::string stroke = stroke_op(*bc);
  if (style == Style::Underline) {
    out.content += underline(stroke, bw, width);
    out.inset = bw;
    return out;
  }
  out.content += stroke + "\n" + n(bw) + " w\n";
  if (style == Style::Dashed) out.content += "[3] 0 d\n";
  // Pulled in by half the line width so the stroke stays in the box: 100 by 20 with a width of 2
  // gives "1 1 98 18 re S". The solid dash pattern is restored because later strokes, such as comb
  // dividers, set none.
  out.content += line({bw / 2, bw / 2, width - bw, height - bw}, "re S") + "[] 0 d\n";
  out.inset = bw;
  if (style == Style::Beveled || style == Style::Inset) {
    // Fixed greys whatever the colours: light on the left and top, dark on
    // the bottom and right.
    const bool beveled = style == Style::Beveled;
    const double W = width;
    const double H = height;
    const double b = bw;
    // A beveled border is lighter on the left and top. An inset one is the reverse, with 0.5 there
    // against 0.75 on the bottom and right.
    out.content += beveled ? "1 g\n" : "0.5 g\n";
    // The left and top band, between b and 2 * b from the edge. For 100 by 20 with b = 2 it runs
    // (2, 2), (2, 18), (98, 18), then back along (96, 16), (4, 16), (4, 4). The band below shares
    // its two slanted ends, so they meet without a gap.
    out.content += polyline(
        {{b, b}, {b, H - b}, {W - b, H - b}, {W - 2 * b, H - 2 * b}, {2 * b, H - 2 * b}, {2 * b, 2 * b}},
        "f");
    out.content += beveled ? "0.5 g\n" : "0.75 g\n";
    out.content += polyline(
        {{W - b, H - b}, {W - b, b}, {b, b}, {2 * b, 2 * b}, {W - 2 * b, 2 * b}, {W - 2 * b, H - 2 * b}},
        "f");
    out.inset = 2 * bw;
  }
  return out;
}

}  // namespace quarn_forms::appearance
