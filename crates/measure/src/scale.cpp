/*
 * Relates distances on a page to real ones. A `Scale` is made from a factor, from two points a
 * known distance apart or from a ratio, and is written to and read from a PDF measure dictionary.
 * `set_scale` attaches one to a rectangle of a page as a viewport, and `scale_at_or` finds the one
 * that applies at a point or falls back to a default. Each `Scale` handed out here has passed
 * `validate`. The conversions between view and user space and the page lookup the other measuring
 * code relies on are here as well.
 */
#include "quarn_measure/scale.hpp"

#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>

#include "quarn_model/page.hpp"
#include "quarn_model/page_tree.hpp"
#include "quarn_platform/utf8.hpp"
#include "text.hpp"

namespace quarn_measure {

using quarn_cos::document::Document;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::PdfString;

namespace detail {

// Gives none for malformed UTF-8. Callers use the result to count and test characters rather than
// bytes.
std::optional<std::vector<char32_t>> scalars(std::string_view s) {
  auto chars = quarn_platform::utf8::decode_strict(s);
  if (!chars) return std::nullopt;
  return std::vector<char32_t>(chars->begin(), chars->end());
}

// Both the unit check and the formula guard of the CSV export rely on this set, so a change here
// affects the two of them.
bool is_white_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000;
}

}  // namespace detail

namespace {

// Written as a negated range test so that NaN, which fails every comparison, is refused along with
// infinities.
bool finite_coords(std::initializer_list<double> values) {
  for (double v : values)
    if (!(v >= -kMaxCoordinate && v <= kMaxCoordinate)) return false;
  return true;
}

MeasureError geometry_error() {
  return invalid(std::string(kGeometryMessage));
}

// The limit of 24 counts characters, not bytes. A label of nothing but white space is refused,
// because readings would then show a bare number.
bool valid_unit(std::string_view label) {
  const auto chars = detail::scalars(label);
  if (!chars || chars->empty() || chars->size() > 24) return false;
  bool blank = true;
  for (char32_t c : *chars) {
    if (detail::is_control(c)) return false;
    if (!detail::is_white_space(c)) blank = false;
  }
  return !blank;
}

// Unlike a unit, the ratio may be empty: it is descriptive text, and `Scale::read` accepts a
// dictionary without one. The size test in bytes comes first so that long input is not decoded.
bool valid_ratio(std::string_view ratio) {
  if (ratio.size() > 256) return false;
  const auto chars = detail::scalars(ratio);
  if (!chars) return false;
  for (char32_t c : *chars)
    if (detail::is_control(c)) return false;
  return true;
}

// Builds the one-element array that `read_number_format` expects back. Precision is stored as a
// denominator: 2 decimals become /F /D with /D 100, while 0 decimals become /F /R, rounding to
// whole units.
Object number_format(double factor, std::string_view label, std::uint8_t precision) {
  Dict d;
  d.set("Type", Object::name("NumberFormat"));
  d.set("U", Object(PdfString::text(label)));
  d.set("C", Object::real(factor));
  if (precision > 0) {
    d.set("F", Object::name("D"));
    std::int64_t denominator = 1;
    for (int i = 0; i < precision; ++i) denominator *= 10;
    d.set("D", Object(denominator));
  } else {
    d.set("F", Object::name("R"));
  }
  // Keeps trailing zeros, so that a viewer shows 12.50 as the reading's label does and not 12.5.
  d.set("FD", Object(true));
  d.set("SS", Object(PdfString::text("")));
  return Object(Array{Object(std::move(d))});
}

// The precision of 2 stands when the dictionary has no usable /D entry.
struct NumberFormat {
  double factor = 0;
  std::string label;
  std::uint8_t precision = 2;
};

// Accepts the powers of ten from 1 to 1000000: 1000 gives 3 decimals, while 8 gives none because
// eighths cannot be shown as a number of decimal places.
std::optional<std::uint8_t> precision_of_denominator(std::int64_t d) {
  std::int64_t power = 1;
  for (std::uint8_t p = 0; p <= 6; ++p, power *= 10)
    if (d == power) return p;
  return std::nullopt;
}

// Converting a double outside the integer's range is undefined in C++, so the limits are applied
// first. NaN would pass both tests; the caller has to rule it out.
std::int64_t saturate(double v) {
  if (v >= 9.2233720368547758e18) return std::numeric_limits<std::int64_t>::max();
  if (v <= -9.2233720368547758e18) return std::numeric_limits<std::int64_t>::min();
  return static_cast<std::int64_t>(v);
}

std::expected<NumberFormat, MeasureError> read_number_format(const Document& document, const Dict& measure,
                                                             std::string_view key) {
  const Object* entry = measure.get(key);
  if (!entry) return std::unexpected(invalid("measurement scale lacks a number format"));
  const auto value = document.resolve(*entry);
  const Array* array = value->as_array();
  if (!array) return std::unexpected(invalid("invalid measurement number format"));
  // Several entries would describe a split unit such as feet and inches, but a `Scale` holds a
  // single label and factor.
  if (array->size() != 1) return std::unexpected(invalid("compound measurement units are not supported yet"));
  const auto element = document.resolve((*array)[0]);
  const Dict* format = element->dict_or_stream_dict();
  if (!format) return std::unexpected(invalid("invalid number format dictionary"));

  NumberFormat out;
  bool rounded = false;
  // A missing /F, or one that is not a name, is treated like /D, decimal.
  if (const Object* f = format->get("F")) {
    const auto held = document.resolve(*f);
    const auto name = held->as_name();
    if (name) {
      if (*name == "R") {
        rounded = true;
      } else if (*name != "D") {
        return std::unexpected(invalid("fractional measurement formats are not supported yet"));
      }
    }
  }
  // With rounding to whole units any /D entry is ignored.
  if (rounded) {
    out.precision = 0;
  } else if (const Object* d = format->get("D")) {
    const auto resolved = document.resolve(*d);
    std::optional<std::int64_t> whole;
    if (resolved->kind() == Object::Kind::Integer) {
      whole = std::get<std::int64_t>(resolved->value());
    } else if (resolved->kind() == Object::Kind::Real) {
      const double r = std::get<double>(resolved->value());
      // Some writers store the denominator as a real. 100.0 is taken as 100, whereas 2.5 is
      // ignored and leaves the default precision in place.
      if (std::isfinite(r) && std::trunc(r) == r) whole = saturate(r);
    }
    if (whole) {
      const auto p = precision_of_denominator(*whole);
      if (!p) return std::unexpected(invalid("unsupported measurement precision"));
      out.precision = *p;
    }
  }
  // A missing label stays empty here. For the /X, /D and /A formats this is refused later, when
  // `Scale::read` validates the result.
  if (const Object* u = format->get("U")) {
    const auto held = document.resolve(*u);
    if (const PdfString* s = held->as_string()) out.label = s->to_text();
  }
  const Object* c = format->get("C");
  const auto factor = c ? document.resolve(*c)->as_f64() : std::nullopt;
  if (!factor) return std::unexpected(invalid("missing conversion factor"));
  out.factor = *factor;
  return out;
}

std::expected<quarn_model::Page, MeasureError> model_page(const Document& document, std::size_t index) {
  auto p = page(document, index);
  if (!p) return std::unexpected(p.error());
  return quarn_model::Page{std::move(p->dict), p->id};
}

// Four finite numbers of a /BBox, references followed.
std::optional<std::array<double, 4>> bbox(const Document& document, const Dict& viewport) {
  const Object* entry = viewport.get("BBox");
  if (!entry) return std::nullopt;
  const auto value = document.resolve(*entry);
  const Array* array = value->as_array();
  if (!array || array->size() != 4) return std::nullopt;
  std::array<double, 4> out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const auto n = document.resolve((*array)[i])->as_f64();
    if (!n || !std::isfinite(*n)) return std::nullopt;
    out[i] = *n;
  }
  return out;
}

}  // namespace

// Writes the fewest digits that read back as the same double, without an exponent and whatever the
// locale: 0.1 gives "0.1". The buffer has room for any finite double in this form, which takes up
// to about 330 characters.
std::string shortest_decimal(double value) {
  char buf[400];
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::fixed);
  if (r.ec != std::errc()) return {};
  return std::string(buf, r.ptr);
}

// Up to six decimals with the trailing zeros removed: 2.5 prints as 2.500000 and becomes "2.5".
// Zeros go before the point, and nothing is stripped after it, so 100.000000 becomes "100" and not
// "1".
std::string ratio_number(double value) {
  char buf[400];
  const int n = std::snprintf(buf, sizeof buf, "%.6f", value);
  if (n <= 0) return {};
  std::string s(buf, std::min<std::size_t>(static_cast<std::size_t>(n), sizeof buf - 1));
  while (!s.empty() && s.back() == '0') s.pop_back();
  while (!s.empty() && s.back() == '.') s.pop_back();
  if (s.empty()) return s;
  // Exponent form takes over where the plain form would lose the value or run long: 0.0000004
  // rounds to "0" and is written as "4e-7", and 1e30 has 31 digits. This also keeps the ratio text
  // within the limit of `valid_ratio`.
  if (s != "0" && s.size() <= 24) return s;
  const auto r = std::to_chars(buf, buf + sizeof buf, value, std::chars_format::scientific);
  if (r.ec != std::errc()) return s;
  std::string e(buf, r.ptr);
  // to_chars writes "4e-07" and "1e+30": drop the plus sign and the
  // exponent's leading zeros.
  const auto at = e.find('e');
  if (at == std::string::npos) return e;
  std::string mantissa = e.substr(0, at);
  std::string exponent = e.substr(at + 1);
  bool negative = false;
  if (!exponent.empty() && (exponent[0] == '+' || exponent[0] == '-')) {
    negative = exponent[0] == '-';
    exponent.erase(0, 1);
  }
  while (exponent.size() > 1 && exponent[0] == '0') exponent.erase(0, 1);
  return mantissa + "e" + (negative ? "-" : "") + exponent;
}

// Surrounding ASCII white space is ignored but case is not, so " mm " is accepted and "MM" is not.
// The spellings must match those `label` returns.
std::optional<PageUnit> PageUnit::from_label(std::string_view text) {
  const auto space = [](char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v';
  };
  while (!text.empty() && space(text.front())) text.remove_prefix(1);
  while (!text.empty() && space(text.back())) text.remove_suffix(1);
  if (text == "pt") return PageUnit(Kind::Point);
  if (text == "in") return PageUnit(Kind::Inch);
  if (text == "mm") return PageUnit(Kind::Millimetre);
  if (text == "cm") return PageUnit(Kind::Centimetre);
  return std::nullopt;
}

std::string_view PageUnit::label() const {
  switch (kind_) {
    case Kind::Point:
      return "pt";
    case Kind::Inch:
      return "in";
    case Kind::Millimetre:
      return "mm";
    case Kind::Centimetre:
      return "cm";
  }
  return "pt";
}

// There are 72 points to the inch and 25.4 mm to the inch, so 10 mm is about 28.35 points.
double PageUnit::points_per_unit() const {
  switch (kind_) {
    case Kind::Point:
      return 1.0;
    case Kind::Inch:
      return 72.0;
    case Kind::Millimetre:
      return 72.0 / 25.4;
    case Kind::Centimetre:
      return 72.0 / 2.54;
  }
  return 1.0;
}

// The whole conversion sits in x and y, and the distance and area factors stay 1. With a factor of
// 0.5, a square of 10 by 10 points measures 5 by 5 units and its area is 25.
std::expected<Scale, MeasureError> Scale::make(double factor, std::string_view unit, std::uint8_t precision) {
  Scale s;
  s.x = factor;
  s.y = factor;
  s.unit = std::string(unit);
  s.distance_factor = 1.0;
  s.area_factor = 1.0;
  // The suffix counts towards the 24 characters `validate` allows for a label, so a unit passed in
  // here can have at most 22.
  s.area_unit = std::string(unit) + "^2";
  s.precision = precision;
  s.ratio = "1 pt = " + shortest_decimal(factor) + " " + std::string(unit);
  if (auto ok = s.validate(); !ok) return std::unexpected(ok.error());
  return s;
}

// Run both before a scale is written and after one is read, so the same limits hold for files and
// for callers. Zero and negative factors fail the range test too.
std::expected<void, MeasureError> Scale::validate() const {
  for (double f : {x, y, distance_factor, area_factor})
    if (!(std::isfinite(f) && f >= 1e-12 && f <= 1e12))
      return std::unexpected(invalid("scale factors must be finite and between 1e-12 and 1e12"));
  if (precision > 6) return std::unexpected(invalid("precision must be between 0 and 6 decimal places"));
  if (!valid_unit(unit) || !valid_unit(area_unit))
    return std::unexpected(invalid("unit labels must be 1 to 24 printable characters"));
  if (!valid_ratio(ratio)) return std::unexpected(invalid("invalid scale ratio"));
  return {};
}

std::expected<Dict, MeasureError> Scale::dictionary() const {
  if (auto ok = validate(); !ok) return std::unexpected(ok.error());
  Dict d;
  d.set("Type", Object::name("Measure"));
  d.set("Subtype", Object::name("RL"));
  d.set("R", Object(PdfString::text(ratio)));
  d.set("X", number_format(x, unit, precision));
  // A reader uses /X for both axes when /Y is absent. If /Y is written, /CYX has to go with it; it
  // is 1 because both axes are expressed in the same unit.
  if (y != x) {
    d.set("Y", number_format(y, unit, precision));
    d.set("CYX", Object::real(1.0));
  }
  d.set("D", number_format(distance_factor, unit, precision));
  d.set("A", number_format(area_factor, area_unit, precision));
  return d;
}

std::expected<Scale, MeasureError> Scale::read(const Document& document, const Object& object) {
  const auto resolved = document.resolve(object);
  const Dict* measure = resolved->dict_or_stream_dict();
  if (!measure) return std::unexpected(invalid("invalid measure dictionary"));
  // A missing /Subtype is taken as rectilinear; only a different one is refused.
  if (const auto subtype = measure->name("Subtype"); subtype && *subtype != "RL")
    return std::unexpected(invalid("only rectilinear measurement scales are supported"));

  auto X = read_number_format(document, *measure, "X");
  if (!X) return std::unexpected(X.error());
  Scale s;
  s.x = X->factor;
  s.y = s.x;
  if (measure->contains("Y")) {
    auto Y = read_number_format(document, *measure, "Y");
    if (!Y) return std::unexpected(Y.error());
    const Object* cyx = measure->get("CYX");
    // /CYX converts the unit of y into that of x, and lengths and areas mix both axes, so it
    // cannot be done without. If /Y gives 0.5 ft per point and /CYX is 12, then y becomes 6 in per
    // point.
    const auto factor = cyx ? document.resolve(*cyx)->as_f64() : std::nullopt;
    if (!factor) return std::unexpected(invalid("Y scale requires CYX for lengths and areas"));
    s.y = Y->factor * *factor;
  }
  auto D = read_number_format(document, *measure, "D");
  if (!D) return std::unexpected(D.error());
  // A `Scale` has one unit for both the x and y differences and the length, so the two labels must
  // be equal.
  if (D->label != X->label)
    return std::unexpected(invalid("different coordinate and distance units are not supported yet"));
  auto A = read_number_format(document, *measure, "A");
  if (!A) return std::unexpected(A.error());
  if (const Object* r = measure->get("R")) {
    const auto held = document.resolve(*r);
    if (const PdfString* str = held->as_string()) s.ratio = str->to_text();
  }
  s.unit = X->label;
  s.distance_factor = D->factor;
  s.area_factor = A->factor;
  s.area_unit = A->label;
  // The distance format decides the precision for areas as well; the precision of /X and /A is not
  // kept.
  s.precision = D->precision;
  if (auto ok = s.validate(); !ok) return std::unexpected(ok.error());
  return s;
}

// Points (0,0) and (30,40) are 50 apart, so a real distance of 25 m gives a factor of 0.5 m per
// unit, used for both axes.
std::expected<Scale, MeasureError> Scale::calibrate(Point p1, Point p2, double distance,
                                                    std::string_view unit, std::uint8_t precision) {
  if (!valid_point(p1) || !valid_point(p2)) return std::unexpected(geometry_error());
  if (!(std::isfinite(distance) && distance > 0))
    return std::unexpected(invalid("calibration distance must be finite and positive"));
  const double h = std::hypot(p2.x - p1.x, p2.y - p1.y);
  // Keeps the division below away from zero and from tiny lengths that would inflate the factor.
  if (h < 1e-6) return std::unexpected(invalid("calibration needs two distinct points"));
  return make(distance / h, unit, precision);
}

std::expected<Scale, MeasureError> Scale::ratio_of(Point p1, Point p2, double page_distance,
                                                   PageUnit page_unit, double real_distance,
                                                   std::string_view unit, std::uint8_t precision) {
  if (!(std::isfinite(page_distance) && page_distance > 0 && std::isfinite(real_distance) &&
        real_distance > 0))
    return std::unexpected(invalid("both sides of a scale ratio must be finite and positive"));
  auto s = calibrate(p1, p2, real_distance / (page_unit.points_per_unit() * page_distance), unit, precision);
  if (!s) return s;
  // Replaces the "1 pt = ..." text from `make` with the ratio as it was given, such as "1 in = 10
  // ft". The factors are not touched.
  s->ratio = ratio_number(page_distance) + " " + std::string(page_unit.label()) + " = " +
             ratio_number(real_distance) + " " + std::string(unit);
  // The ratio text is new since the scale was last validated, so it is checked again.
  if (auto ok = s->validate(); !ok) return std::unexpected(ok.error());
  return s;
}

std::expected<PageRef, MeasureError> page(const Document& document, std::size_t index) {
  // Walked only as far as the page asked for: conversions run on every
  // pointer move.
  quarn_model::PageTree tree(document);
  // The loop has no bound of its own: it ends when the tree runs out of pages, which means that
  // `index` is too large.
  for (std::size_t i = 0;; ++i) {
    auto next = tree.next();
    if (!next) return std::unexpected(invalid("measurement page does not exist"));
    if (i == index) return PageRef{std::move(next->dict), next->id};
  }
}

// An absent key and a value that is not a string both give an empty text, so callers cannot tell
// them apart.
std::string text(const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return {};
  if (const PdfString* s = v->as_string()) return s->to_text();
  return {};
}

Object nums(double a, double b, double c, double d) {
  return Object(Array{Object::real(a), Object::real(b), Object::real(c), Object::real(d)});
}

// The default applies when no examined viewport covers the point. A covering viewport whose scale
// is missing or unreadable is an error, because falling back would show a wrong value without any
// notice.
std::expected<Scale, MeasureError> scale_at_or(const Document& document, std::size_t page_index, Point point,
                                               double default_factor, std::string_view default_unit) {
  if (!valid_point(point)) return std::unexpected(geometry_error());
  auto p = page(document, page_index);
  if (!p) return std::unexpected(p.error());
  if (const Object* vp = p->dict.get("VP")) {
    const auto value = document.resolve(*vp);
    const Array* viewports = value->as_array();
    if (!viewports) return std::unexpected(invalid("invalid page viewports"));
    std::size_t examined = 0;
    // Searched from the back, so where viewports overlap the last one wins; `set_scale` appends,
    // which makes a new scale override older ones. Entries skipped as malformed still count
    // towards the limit.
    for (auto it = viewports->rbegin(); it != viewports->rend() && examined < kMaxViewports;
         ++it, ++examined) {
      const auto element = document.resolve(*it);
      const Dict* viewport = element->dict_or_stream_dict();
      if (!viewport) continue;
      const auto box = bbox(document, *viewport);
      if (!box) continue;
      const auto [x0, y0, x1, y1] = *box;
      // The corners may be stored in any order, hence the min and max. Points on the border belong
      // to the viewport.
      if (point.x < std::min(x0, x1) || point.x > std::max(x0, x1) || point.y < std::min(y0, y1) ||
          point.y > std::max(y0, y1))
        continue;
      const Object* measure = viewport->get("Measure");
      if (!measure) return std::unexpected(invalid("viewport has no measurement scale"));
      return Scale::read(document, *measure);
    }
  }
  // /UserUnit says how many points one unit of user space stands for, and the default factor is
  // meant per point. With /UserUnit 2 the factor doubles. Missing, unreadable or smaller than 1
  // counts as 1, and large values are capped.
  double u = 1;
  if (const Object* uu = p->dict.get("UserUnit")) {
    if (const auto n = document.resolve(*uu)->as_f64(); n && *n >= 1) u = std::min(*n, 75000.0);
  }
  return Scale::make(default_factor * u, default_unit, 2);
}

// Adds a viewport and never replaces one. Earlier viewports stay in the list and still apply
// wherever the new rectangle does not cover them.
std::expected<void, MeasureError> set_scale(Document& document, std::size_t page_index, double x0, double y0,
                                            double x1, double y1, std::string_view name, const Scale& scale) {
  if (!finite_coords({x0, y0, x1, y1})) return std::unexpected(geometry_error());
  // The corners must be given in ascending order here, although `scale_at_or` reads them in any
  // order.
  if (name.size() > 256 || !(x0 < x1) || !(y0 < y1))
    return std::unexpected(invalid("viewport needs a positive rectangle and a name of at most 256 bytes"));
  auto p = page(document, page_index);
  if (!p) return std::unexpected(p.error());
  Array list;
  std::optional<quarn_cos::object::ObjRef> indirect;
  if (const Object* vp = p->dict.get("VP")) {
    // Remembered because an array stored as an object of its own is rewritten there, while one
    // held directly in the page has to be stored with the page's dictionary.
    indirect = vp->as_ref();
    const auto value = document.resolve(*vp);
    const Array* existing = value->as_array();
    if (!existing) return std::unexpected(invalid("invalid page viewports"));
    // The same bound limits the search in `scale_at_or`, so a viewport added here is always within
    // its reach.
    if (existing->size() >= kMaxViewports)
      return std::unexpected(invalid("page has too many measurement viewports"));
    // The work is done on a copy, so a scale that `dictionary` refuses leaves the document
    // untouched.
    list = *existing;
  }
  auto measure = scale.dictionary();
  if (!measure) return std::unexpected(measure.error());
  Dict viewport;
  viewport.set("Type", Object::name("Viewport"));
  viewport.set("BBox", nums(x0, y0, x1, y1));
  viewport.set("Name", Object(PdfString::text(name)));
  viewport.set("Measure", Object(std::move(*measure)));
  list.push_back(Object(std::move(viewport)));

  if (indirect) {
    auto ok = document.set_existing(indirect->num, indirect->generation, Object(std::move(list)));
    if (!ok) return std::unexpected(invalid(ok.error().message()));
    return {};
  }
  // Changes just the /VP key, leaving the page's other entries as they are.
  auto ok = document.update_dict(p->id.num, p->id.generation,
                                 [&list](Dict& d) { d.set("VP", Object(std::move(list))); });
  if (!ok) return std::unexpected(invalid(ok.error().message()));
  return {};
}

// View coordinates run down from the top edge and the matrix expects y running up, hence `h -
// view.y`. On an unrotated page 792 high with an identity matrix, view (100, 92) is user (100,
// 700).
std::expected<Point, MeasureError> view_to_user(const Document& document, std::size_t page_index,
                                                Point view) {
  if (!valid_point(view)) return std::unexpected(geometry_error());
  auto p = model_page(document, page_index);
  if (!p) return std::unexpected(p.error());
  const double h = p->display_size(document).second;
  const auto m = p->view_matrix(document);
  const Point user{view.x * m.a + (h - view.y) * m.c + m.e, view.x * m.b + (h - view.y) * m.d + m.f};
  // Checked again because the matrix comes from the page and can carry a valid view point out of
  // range.
  if (!valid_point(user)) return std::unexpected(geometry_error());
  return user;
}

// The inverse of `view_to_user`, so the two must change together: with the same page, user (100,
// 700) gives view (100, 92).
std::expected<Point, MeasureError> user_to_view(const Document& document, std::size_t page_index,
                                                Point user) {
  if (!valid_point(user)) return std::unexpected(geometry_error());
  auto p = model_page(document, page_index);
  if (!p) return std::unexpected(p.error());
  const double h = p->display_size(document).second;
  const auto m = p->view_matrix(document);
  const double det = m.a * m.d - m.b * m.c;
  // Besides zero, this refuses a determinant that is tiny compared with the products it is the
  // difference of: such a result is mostly rounding error, and dividing by it would give
  // meaningless positions.
  if (!std::isfinite(det) || det == 0 ||
      !(std::abs(det) > (std::abs(m.b * m.c) + std::abs(m.a * m.d)) * 1e-12))
    return std::unexpected(invalid("invalid page transform"));
  // The inverse's terms, checked before use so that an overflow is refused
  // rather than turned into an infinite view point.
  const double ia = m.d / det, ib = -m.b / det, ic = -m.c / det, id = m.a / det;
  if (!std::isfinite(ia) || !std::isfinite(ib) || !std::isfinite(ic) || !std::isfinite(id))
    return std::unexpected(invalid("invalid page transform"));
  // Undoes the offset first, then the rotation and scaling. The result still has y running up, so
  // the last line flips it back.
  const double x = ((user.x - m.e) * m.d - (user.y - m.f) * m.c) / det;
  const double yu = ((user.y - m.f) * m.a - (user.x - m.e) * m.b) / det;
  return Point{x, h - yu};
}

}  // namespace quarn_measure
