// Text-box appearances: plain boxes, oval and circle outlines, boxes turned
// in quarter turns, and callouts with their leader line.

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "quarn_annot/appearance.hpp"
#include "quarn_annot/modify.hpp"
#include "quarn_annot/symbols.hpp"
#include "quarn_annot/types.hpp"
#include "quarn_cos/private_keys.hpp"
#include "quarn_fonts/win_ansi.hpp"
#include "quarn_platform/utf8.hpp"

namespace quarn_annot::appearance {

using modify::n;
using quarn_cos::object::Array;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::Stream;
using types::BorderShape;

namespace {

using Box = std::array<double, 4>;

double width_of(const Box& b) {
  return b[2] - b[0];
}
double height_of(const Box& b) {
  return b[3] - b[1];
}

// 0, 90, 180 or 270. A callout never turns; a fractional or non-finite
// value counts as no turn.
int rotation_of(const Dict& annotation) {
  if (annotation.contains("CL")) return 0;
  auto r = annotation.integer(quarn_cos::private_keys::kTextRotate);
  if (!r) return 0;
  // The remainder keeps the sign of its operand, hence the correction below. -90 becomes 270, 450
  // becomes 90, and a value between quarter turns drops to the lower one, so 100 also becomes 90.
  std::int64_t turn = *r % 360;
  if (turn < 0) turn += 360;
  return static_cast<int>(turn / 90 * 90);
}

// Writes only the path. The caller adds the painting or clipping operator, with a space in front.
std::string re(const Box& b) {
  return n(b[0]) + " " + n(b[1]) + " " + n(width_of(b)) + " " + n(height_of(b)) + " re";
}

// The text area of an oval or circle outline over `box` when /RD does not
// give it: the rectangle inscribed in the ellipse.
Box inscribed(BorderShape shape, const Box& box, double w) {
  if (shape == BorderShape::Oval) return types::inside(box, w);
  const double cx = (box[0] + box[2]) / 2, cy = (box[1] + box[3]) / 2;
  const double hx = width_of(box) / 2, hy = height_of(box) / 2;
  const double m = std::max(w, 0.0) + 1;
  // Scales the half sides so that the corners lie on a circle that clears the border. For a 200 by
  // 100 box with border 1, m is 2 and k is 48 / 111.8 = 0.429, giving half sides of about 42.9 and
  // 21.5. The tiny divisor guards against an empty box.
  const double k = (std::min(hx, hy) - m) / std::max(std::hypot(hx, hy), 0.000001);
  // The floor keeps a very small box from producing an inverted area.
  const double ax = std::max(hx * k, 0.5), ay = std::max(hy * k, 0.5);
  return {cx - ax, cy - ay, cx + ax, cy + ay};
}

// The leader line of a callout, with its ending at the tip; the text box it
// points from is the rectangle reduced by /RD.
std::optional<Box> callout(const AppearanceContext& cx, const Rgb& border, double w, std::string& content) {
  const Dict& dict = *cx.dict;
  auto cl = nums(dict, "CL");
  // Four numbers make a straight leader and six add a knee. Either way there are at least two
  // points, which the line ending below relies on.
  if (!cl || (cl->size() != 4 && cl->size() != 6)) return std::nullopt;
  auto rd = nums(dict, "RD");
  if (!rd || rd->size() != 4) return std::nullopt;
  for (double v : *rd) {
    // Written as a negated comparison so that NaN is rejected along with negative values. The size
    // test below works the same way.
    if (!(v >= 0)) return std::nullopt;
  }
  const Box& r = cx.rect;
  // The insets run left, bottom, right, top. A rectangle of [0 0 200 100] with /RD [50 10 0 0]
  // leaves [50 10 200 100] as the text box.
  Box inner{r[0] + (*rd)[0], r[1] + (*rd)[1], r[2] - (*rd)[2], r[3] - (*rd)[3]};
  if (!(width_of(inner) >= 1 && height_of(inner) >= 1)) return std::nullopt;
  std::string_view ending = "None";
  // A missing ending means none, but one that is present and unknown fails the whole callout.
  if (dict.contains("LE")) {
    auto le = dict.name("LE");
    if (!le || !types::parse_line_ending(*le)) return std::nullopt;
    ending = *le;
  }
  for (double v : *cl) {
    if (!std::isfinite(v)) return std::nullopt;
  }
  // The leader stays visible at 0.5 even when the box has no border.
  const double line_width = std::max(w, 0.5);
  content += rg_stroke(border) + rg(cx.colour.value_or(Rgb{1, 1, 1})) + n(line_width) + " w 1 J 1 j\n";
  std::vector<Point> points;
  for (std::size_t i = 0; i + 1 < cl->size(); i += 2) points.push_back({(*cl)[i], (*cl)[i + 1]});
  for (std::size_t i = 0; i < points.size(); ++i) {
    content += n(points[i].x) + " " + n(points[i].y) + (i == 0 ? " m\n" : " l\n");
  }
  content += "S\n";
  // The first point is the tip, and the second gives the ending its direction. By now `content`
  // already holds the leader, so on failure the caller has to abandon the drawing, as it does.
  if (!line_end(content, ending, points[0], points[1], line_width)) return std::nullopt;
  return inner;
}

}  // namespace

// Paints in order the leader, the background, the border and the clipped text. Later paint covers
// earlier paint, so the order matters. Gives nothing if a box or text area is under 1 unit on a
// side, or if the callout is malformed.
std::optional<Stream> draw_free_text_with(const AppearanceContext& cx, AppearanceDrawing drawing,
                                          const EmbeddedFace* face) {
  const Dict& dict = *cx.dict;
  const auto da = parse_da(dict);
  const Rgb border = da_border(dict).value_or(da.colour);
  const double s = da.size;
  // Without /BS or /Border the box has no border at all, whatever width `border_width` would fall
  // back to.
  const double w = dict.contains("BS") || dict.contains("Border") ? border_width(dict) : 0.0;
  const double pad = w + 2;

  const int turn = rotation_of(dict);
  const Box& r = cx.rect;
  Box drawing_box = r;
  if (turn != 0) {
    if (!(width_of(r) >= 1 && height_of(r) >= 1)) return std::nullopt;
    const bool sideways = turn == 90 || turn == 270;
    // A turned box is drawn upright at the origin and put in place by the /Matrix at the end. For
    // a quarter turn the sides swap: a rectangle 100 wide and 40 high is drawn as 40 wide and 100
    // high.
    drawing_box = {0, 0, sideways ? height_of(r) : width_of(r), sideways ? width_of(r) : height_of(r)};
  }

  std::string& content = drawing.content;
  Box box = drawing_box;
  // Callouts have a turn of 0, so `box` is in page coordinates here, like the leader's points.
  if (dict.contains("CL")) {
    auto inner = callout(cx, border, w, content);
    if (!inner) return std::nullopt;
    box = *inner;
  }

  const BorderShape shape = types::border_shape_of(dict);
  const std::string dashes = dash(dict);
  Box area = box;
  if (shape != BorderShape::Rectangle) {
    if (auto rd = inset(dict)) {
      const bool sideways = turn == 90 || turn == 270;
      // Only the first two insets are used, each for both opposite sides. A quarter turn swaps
      // them, because /RD refers to the page while `area` is in the upright drawing: /RD [10 5 10
      // 5] at 90 gives 5 across and 10 up.
      const double across = sideways ? (*rd)[1] : (*rd)[0];
      const double up = sideways ? (*rd)[0] : (*rd)[1];
      area = {box[0] + across, box[1] + up, box[2] - across, box[3] - up};
    } else {
      area = inscribed(shape, box, w);
    }
    if (!(width_of(area) >= 1 && height_of(area) >= 1)) return std::nullopt;
    // A stroke straddles its path, so moving the path in by half the width keeps the border inside
    // the box. The background ignores this for rectangles and fills the full box.
    Box outline{box[0] + w / 2, box[1] + w / 2, box[2] - w / 2, box[3] - w / 2};
    if (shape == BorderShape::Circle) {
      // The largest circle that fits, centred in the box.
      const double half = std::min(width_of(outline), height_of(outline)) / 2;
      const double mx = (outline[0] + outline[2]) / 2, my = (outline[1] + outline[3]) / 2;
      outline = {mx - half, my - half, mx + half, my + half};
    }
    const std::string path = symbols::ellipse(outline[0], outline[1], outline[2], outline[3]);
    if (cx.colour) content += rg(*cx.colour) + path + "f\n";
    // The dash pattern is reset after the stroke so that it cannot affect later drawing.
    if (w > 0) content += rg_stroke(border) + n(w) + " w\n" + dashes + path + "S\n[] 0 d\n";
  } else {
    if (cx.colour) content += rg(*cx.colour) + re(box) + " f\n";
    if (w > 0) {
      Box edge{box[0] + w / 2, box[1] + w / 2, box[2] - w / 2, box[3] - w / 2};
      content += rg_stroke(border) + n(w) + " w\n" + dashes + re(edge) + " S\n[] 0 d\n";
    }
  }

  if (cx.parts.fill != cx.parts.text) content += "/GS1 gs\n";
  // The clip has to be set before BT, since path operators are not allowed inside a text object.
  // It is never undone, because only text follows.
  content += re(area) + " W n\nBT\n/" + (face ? face->name : std::string("Helv")) + " " + n(s) + " Tf\n" +
             rg(da.colour);

  std::string text;
  if (const Object* contents = dict.get("Contents"); contents && contents->as_string()) {
    text = contents->as_string()->to_text();
  }
  // Kept at 1 or more so that wrapping still has a usable width when the padding exceeds the area.
  const double available = std::max(width_of(area) - 2 * pad, 1.0);
  const auto lines = face ? face->wrap(text, s, available) : quarn_fonts::wrap(text, s, available);

  const bool shaped = shape != BorderShape::Rectangle;
  // Shapes centre their text both ways; rectangles hang it from the top.
  const auto q = dict.integer("Q");
  // Any /Q other than 1 or 2 means left aligned.
  const int align = shaped ? 1 : (q == 1 || q == 2 ? static_cast<int>(*q) : 0);
  // The first baseline sits 0.9 of the font size under the padded top. With a top of 100, pad 3
  // and size 10 it is at 88, and the next line is at 76.
  double y = area[3] - pad - 0.9 * s;
  // Moves the text down by half the spare height. Three lines at size 10 in an area 100 high with
  // pad 2 leave 100 - 4 - 36 = 60, so they drop by 30. Text that is too tall starts at the top.
  if (shaped)
    y -= std::max((height_of(area) - 2 * pad - static_cast<double>(lines.size()) * 1.2 * s) / 2, 0.0);
  for (const auto& line : lines) {
    // A line partly below the area is still written and gets clipped. Once the baseline is more
    // than one font size below the bottom, the remaining lines are dropped.
    if (!(y >= area[1] - s)) break;
    const double length = face ? face->width(line, s) : quarn_fonts::helvetica_width(line, s);
    double x = area[0] + pad;
    if (align == 1) x = (available - length) * 0.5 + area[0] + pad;
    if (align == 2) x = area[2] - pad - length;
    // Sets an absolute position, so no line depends on where the previous one ended.
    content += "1 0 0 1 " + n(x) + " " + n(y) + " Tm ";
    if (face) {
      static constexpr char kHex[] = "0123456789ABCDEF";
      content += "<";
      for (char32_t c : quarn_platform::utf8::decode_lossy(line)) {
        auto it = face->glyphs.find(c);
        const std::uint16_t id = it == face->glyphs.end() ? 0 : it->second.first;
        // Each glyph is written as four hex digits, high digit first: 300 becomes 012C. A
        // character without an entry becomes 0000.
        for (int shift = 12; shift >= 0; shift -= 4) content += kHex[(id >> shift) & 0xF];
      }
      content += "> Tj\n";
    } else {
      auto literal = quarn_fonts::literal(quarn_fonts::win_ansi(line));
      content.append(literal.begin(), literal.end());
      content += " Tj\n";
    }
    y -= 1.2 * s;
  }
  content += "ET\n";

  if (face) {
    drawing.resources.set("Font", Object(Dict(face->fonts)));
  } else {
    Dict fonts;
    fonts.set("Helv", helvetica_resource());
    drawing.resources.set("Font", Object(std::move(fonts)));
  }
  Stream stream = form(drawing_box, content, std::move(drawing.resources));
  if (turn != 0) {
    // `a` serves as both the first and fourth matrix terms, which are equal in any rotation. At
    // turn 90 a rectangle [10 20 110 60] maps (x, y) to (110 - y, 20 + x), so the drawing's
    // corners (0, 0) and (40, 100) land on (110, 20) and (10, 60).
    double a = 0, b = 0, c = 0, e = 0, f = 0;
    if (turn == 90) {
      b = 1, c = -1, e = r[2], f = r[1];
    } else if (turn == 180) {
      a = -1, e = r[2], f = r[3];
    } else {
      b = -1, c = 1, e = r[0], f = r[3];
    }
    stream.dict.set("Matrix", Object(Array{Object::real(a), Object::real(b), Object::real(c), Object::real(a),
                                           Object::real(e), Object::real(f)}));
  }
  return stream;
}

}  // namespace quarn_annot::appearance
