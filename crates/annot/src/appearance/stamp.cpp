// Stamp appearances: vector outlines, pictures, Fill & Sign marks and the
// standard stamps. A stamp this program did not make gets none.

#include <algorithm>
#include <string>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_cos/private_keys.hpp"

namespace quarn_annot::appearance {

namespace private_keys = quarn_cos::private_keys;

using modify::n;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using types::FillMark;
using types::StampKind;

namespace {

constexpr Rgb kBlack{0, 0, 0};

// Accepts integers and reals only, so any other object gives no value.
std::optional<double> number_of(const Object& o) {
  auto k = o.kind();
  if (k == Object::Kind::Integer || k == Object::Kind::Real) return o.as_f64();
  return std::nullopt;
}

// A whole number of degrees, turned down to a quarter turn in 0..270; a
// value with a fraction or of another type counts as no turn.
int quarter_turn_of(const Dict& d, std::string_view key) {
  auto degrees = d.integer(key).value_or(0);
  // The remainder keeps the sign of its input, hence the correction below: -90 becomes 270.
  // Likewise 450 gives 90, and 100 is turned down to 90.
  int turn = static_cast<int>(degrees % 360);
  if (turn < 0) turn += 360;
  return turn - turn % 90;
}

void set_matrix(Stream& stream, std::array<double, 6> m) {
  Array values;
  for (double v : m) values.push_back(Object::real(v));
  stream.dict.set("Matrix", Object(std::move(values)));
}

// Turns a stream drawn over the box 0 0 W' H' counter-clockwise so that it
// lands on the annotation rectangle.
void quarter_turn(int turn, const std::array<double, 4>& rect, Stream& stream) {
  auto [x0, y0, x1, y1] = rect;
  // For a rectangle 100 200 140 300 the drawn box is 0 0 100 40. Its corner (0, 0) lands on (140,
  // 200) and (100, 40) on (100, 300), so the box covers the rectangle exactly. Turn 0 sets no
  // matrix.
  if (turn == 90) set_matrix(stream, {0, 1, -1, 0, x1, y0});
  if (turn == 180) set_matrix(stream, {-1, 0, 0, -1, x1, y1});
  if (turn == 270) set_matrix(stream, {0, -1, 1, 0, x0, y1});
}

// Joins all strokes of a mark into one path, painted by a single "S" at the end. The caller must
// have set colour and width before.
std::string mark_path(const std::array<double, 4>& box, FillMark mark) {
  std::string out;
  for (const auto& stroke : types::strokes(mark, box)) {
    for (std::size_t i = 0; i < stroke.size(); ++i) {
      if (!out.empty()) out += ' ';
      out += n(stroke[i][0]) + " " + n(stroke[i][1]) + (i == 0 ? " m" : " l");
    }
  }
  return out + " S\n";
}


// The stored points are fractions of the rectangle, so the outline scales with it. In the
// rectangle 100 200 300 240 the pair 0.5 0.25 becomes (200, 210).
Stream outline(const AppearanceContext& cx, const Array& polylines, AppearanceDrawing drawing) {
  auto [x0, y0, x1, y1] = cx.rect;
  std::string content = std::move(drawing.content) + rg(cx.colour.value_or(kBlack));
  for (const Object& polyline : polylines) {
    const Array* items = polyline.as_array();
    if (!items) continue;
    std::vector<double> values;
    for (const Object& item : *items) {
      if (auto v = number_of(item)) values.push_back(*v);
    }
    for (std::size_t i = 0; i + 1 < values.size(); i += 2) {
      double x = x0 + values[i] * (x1 - x0);
      double y = y0 + values[i + 1] * (y1 - y0);
      content += n(x) + " " + n(y) + (i == 0 ? " m\n" : " l\n");
    }
    // More than five values means at least three points, the fewest that enclose an area.
    if (values.size() > 5) content += "h\n";
  }
  // One fill paints all polylines together under the nonzero winding rule, so an inner contour
  // running the other way cuts a hole.
  content += "f\n";
  return form(cx.rect, content, std::move(drawing.resources));
}

std::optional<Stream> picture(const AppearanceContext& cx, quarn_cos::object::ObjRef ref,
                              AppearanceDrawing drawing) {
  const Dict& d = *cx.dict;
  const Object* image_flag = d.get(private_keys::kPictureImage);
  bool is_image = image_flag && image_flag->as_bool() == std::optional<bool>(true);
  std::optional<std::pair<double, double>> natural;
  // The size is optional here; picture_place() decides whether it is needed.
  if (auto size = nums(d, private_keys::kPictureSize); size && size->size() == 2) {
    natural = std::pair{(*size)[0], (*size)[1]};
  }
  auto place = picture_place(cx.rect, is_image, natural);
  if (!place) return std::nullopt;
  // The q and Q pair confines the scaling to the picture. The name Pic must match the key in the
  // XObject dictionary below.
  std::string content = std::move(drawing.content) + "q " + *place + " /Pic Do Q\n";
  Dict xobjects;
  xobjects.set("Pic", Object(ref));
  drawing.resources.set("XObject", Object(std::move(xobjects)));
  Stream stream = form(cx.rect, content, std::move(drawing.resources));
  // An image fills a unit square, so turning the form about the origin is
  // enough: the viewer fits the turned box onto the rectangle.
  int turn = is_image ? quarter_turn_of(d, private_keys::kPictureRotate) : 0;
  if (turn == 90) set_matrix(stream, {0, 1, -1, 0, 0, 0});
  if (turn == 180) set_matrix(stream, {-1, 0, 0, -1, 0, 0});
  if (turn == 270) set_matrix(stream, {0, -1, 1, 0, 0, 0});
  return stream;
}

// Handles both the fill marks and the standard stamps. Either is drawn upright over a box and then
// turned into place by quarter_turn().
std::optional<Stream> named(const AppearanceContext& cx, std::string_view name, AppearanceDrawing drawing) {
  const Dict& d = *cx.dict;
  auto [x0, y0, x1, y1] = cx.rect;
  int turn = quarter_turn_of(d, private_keys::kStampRotate);
  std::array<double, 4> box = cx.rect;
  if (turn != 0) {
    double w = x1 - x0;
    double h = y1 - y0;
    // A quarter turn swaps the sides: a rectangle 40 wide and 100 high is drawn over 0 0 100 40.
    // Without a turn the box is the rectangle itself, at its place on the page.
    box = turn == 180 ? std::array{0.0, 0.0, w, h} : std::array{0.0, 0.0, h, w};
    if (box[2] < 1 || box[3] < 1) return std::nullopt;
  }
  double bw = box[2] - box[0];
  double bh = box[3] - box[1];
  double smaller = std::min(bw, bh);
  Rgb colour = cx.colour.value_or(kBlack);

  std::optional<Stream> stream;
  // Fill marks are recognised by name alone and are tried first; the standard stamps also need the
  // private flag checked below.
  if (auto mark = types::fill_mark_from_name(name)) {
    std::string content = std::move(drawing.content);
    switch (*mark) {
      case FillMark::Line:
        // The stroke follows the box height within 0.5 to 2, whereas the cross and the check scale
        // with the shorter side.
        content += rg_stroke(colour) + n(std::clamp(bh, 0.5, 2.0)) + " w 1 J\n" + mark_path(box, *mark);
        break;
      case FillMark::Cross:
        content += rg_stroke(colour) + n(0.12 * smaller) + " w 1 J\n" + mark_path(box, *mark);
        break;
      case FillMark::Check:
        content += rg_stroke(colour) + n(0.12 * smaller) + " w 1 J 1 j\n" + mark_path(box, *mark);
        break;
      case FillMark::Dot: {
        double cxm = (box[0] + box[2]) / 2;
        double cym = (box[1] + box[3]) / 2;
        // The radius, so the dot spans 60 percent of the shorter side.
        double s = 0.3 * smaller;
        content += rg(colour) + symbols::ellipse(cxm - s, cym - s, cxm + s, cym + s) + "f\n";
        break;
      }
    }
    stream = form(box, content, std::move(drawing.resources));
  } else {
    const Object* made = d.get(private_keys::kStamp);
    auto kind = types::stamp_kind_from_name(name);
    // The flag must be exactly true and the name must be known, otherwise no appearance is made.
    if (!made || made->as_bool() != std::optional<bool>(true) || !kind) return std::nullopt;
    std::optional<std::string> by_line;
    if (const Object* v = d.get(private_keys::kByLine); v && v->as_string())
      by_line = v->as_string()->to_text();
    stream = symbols::stamp(types::label(*kind), by_line, types::icon_kind(*kind), box,
                            cx.colour.value_or(stamp_colour(*kind)), cx.opacity, std::move(drawing));
  }
  // Both branches have filled the stream by now. The turn comes last because the matrix belongs to
  // the finished form.
  quarter_turn(turn, cx.rect, *stream);
  return stream;
}

}  // namespace

// The order sets the priority: a stored outline wins over a picture, and a picture over the name.
// An entry of the wrong type is passed over and the next source is tried.
std::optional<Stream> draw_stamp(const AppearanceContext& cx, AppearanceDrawing drawing) {
  const Dict& d = *cx.dict;
  if (const Object* o = d.get(private_keys::kOutline); o && o->as_array()) {
    return outline(cx, *o->as_array(), std::move(drawing));
  }
  if (const Object* o = d.get(private_keys::kPicture); o && o->as_ref()) {
    return picture(cx, *o->as_ref(), std::move(drawing));
  }
  auto name = d.name("Name");
  if (!name) return std::nullopt;
  return named(cx, *name, std::move(drawing));
}

std::optional<std::string> picture_place(const std::array<double, 4>& rect, bool is_image,
                                         std::optional<std::pair<double, double>> natural_size) {
  auto [x0, y0, x1, y1] = rect;
  double w = x1 - x0;
  double h = y1 - y0;
  // An image fills a unit square, so the width and height of the rectangle are themselves the
  // scale factors.
  double sx = w;
  double sy = h;
  if (!is_image) {
    // A form is drawn at its natural size, so it needs one to be scaled.
    if (!natural_size || !(natural_size->first > 0) || !(natural_size->second > 0)) return std::nullopt;
    // A form of 200 by 50 in the rectangle 10 20 110 70 is scaled by 0.5 and 1 and moved to 10 20.
    // The test above also stops NaN, zero and negative sizes, so the division is sound.
    sx = w / natural_size->first;
    sy = h / natural_size->second;
  }
  return n(sx) + " 0 0 " + n(sy) + " " + n(x0) + " " + n(y0) + " cm";
}

// Gives the colour for stamps that carry none of their own: green, red, orange, or blue for the
// kinds that break out of the switch. There is no default label, so a compiler that warns about
// unhandled enumerators can point out a new kind.
Rgb stamp_colour(StampKind kind) {
  switch (kind) {
    case StampKind::Approved:
    case StampKind::Completed:
    case StampKind::Final:
    case StampKind::Accepted:
    case StampKind::DynApproved:
    case StampKind::DynReceived:
    case StampKind::DynReviewed:
      return {0.13, 0.55, 0.13};
    case StampKind::Confidential:
    case StampKind::NotApproved:
    case StampKind::NotForPublicRelease:
    case StampKind::Void:
    case StampKind::Rejected:
    case StampKind::DynConfidential:
      return {0.8, 0.1, 0.1};
    case StampKind::InitialHere:
    case StampKind::SignHere:
    case StampKind::Witness:
      return {0.85, 0.35, 0.05};
    case StampKind::Draft:
    case StampKind::ForComment:
    case StampKind::ForPublicRelease:
    case StampKind::InformationOnly:
    case StampKind::PreliminaryResults:
    case StampKind::DynRevised:
      break;
  }
  return {0.1, 0.3, 0.7};
}

}  // namespace quarn_annot::appearance
