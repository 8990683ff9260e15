/*
 * Finds the colour that a page's first painting lays over the whole crop box, or reports that
 * there is none. page_background feeds the operators batch by batch to an interpreter whose
 * device, Judge, waits for the first one that paints. A stroke, text, image, form or shading ends
 * the search without a colour. A fill is turned into a Shape and a State, and decide judges the
 * two. Judge sees an operator in before ahead of the path callback, which is how path operators
 * the interpreter drops still count against the shape.
 */
#include <algorithm>
#include <cmath>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/background.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/colour.hpp"

namespace quarn_edit::background {

namespace held = quarn_cos::held;
using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::Rect;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

namespace {

constexpr std::size_t kMaxSaved = 64;
// Tested with > before a quad is pushed: with 63 held the next one still goes in and makes 64, and
// one more clip makes the whole clip unknown.
constexpr std::size_t kMaxClipQuads = 63;  // before another is added

bool is_number(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

// A name must be Normal or Compatible. For an array the first element alone counts, so [/Multiply
// /Normal] is not normal, and an empty array or a value of another kind gives false. element is
// declared outside the block so that the object name was taken from lives until the comparison.
bool blend_is_normal(const quarn_cos::document::Document& document, const Object& value) {
  auto resolved = document.resolve(value);
  ObjectPtr element;
  auto name = resolved->as_name();
  if (!name) {
    auto array = resolved->as_array();
    if (!array || array->empty()) return false;
    element = document.resolve(array->front());
    name = element->as_name();
  }
  return name == "Normal" || name == "Compatible";
}

Colour from_cmyk(double c, double m, double y, double k) {
  return quarn_model::colour::from_cmyk(c, m, y, k);
}

struct Rectangle {
  Quad quad;
  // The sign of determinant times width times height: a width of -10 and a height of 5 under the
  // identity give -50, so false. A rectangle without area is false as well.
  bool positive = false;  // orientation under the CTM
};

// A painted path as the test sees it: its rectangles, and whether it has
// any other kind of segment.
struct Shape {
  std::vector<Rectangle> rects;
  bool other_segments = false;
};

Shape shape_of(const quarn_content::Path& path, const Matrix& ctm) {
  Shape out;
  for (const auto& segment : path.segments) {
    if (segment.kind != quarn_content::Segment::Kind::Rect) {
      out.other_segments = true;
      continue;
    }
    const double x = segment.p[0][0], y = segment.p[0][1], wd = segment.p[1][0], h = segment.p[1][1];
    double det = ctm.a * ctm.d - ctm.b * ctm.c;
    out.rects.push_back({quad(ctm, {x, y, x + wd, y + h}), det * wd * h > 0});
  }
  return out;
}

// Gives no colour on the first condition that fails. Under the even-odd rule two overlapping
// rectangles would cancel, so there must be exactly one; under the nonzero rule several may stand
// if they all run the same way round and so cannot cancel. One rectangle must cover the crop box
// alone: two halves that cover it together are refused.
std::optional<Colour> decide(const State& s, const Shape& shape, bool pending, const Rect& crop, bool even_odd) {
  bool opaque = s.fill_alpha >= 0.999;
  if (even_odd) {
    if (shape.rects.size() != 1) return std::nullopt;
  } else {
    if (shape.rects.empty()) return std::nullopt;
    bool first = shape.rects.front().positive;
    for (const auto& r : shape.rects)
      if (r.positive != first) return std::nullopt;
  }
  if (shape.other_segments || !s.clip) return std::nullopt;
  for (const auto& q : *s.clip)
    if (!covers(q, crop)) return std::nullopt;
  if (!std::any_of(shape.rects.begin(), shape.rects.end(), [&](const Rectangle& r) { return covers(r.quad, crop); }))
    return std::nullopt;
  if (!opaque || !s.plain || !s.colour_known || pending) return std::nullopt;
  Colour c = s.colour;
  // clamp works by comparison, in which NaN has no order, so NaN is turned into 0 first.
  for (double& v : c) v = std::isnan(v) ? 0 : std::clamp(v, 0.0, 1.0);
  return c;
}

Space space_named(const Op& select) {
  auto name = select.operands.empty() ? std::nullopt : select.operands.front().as_name();
  if (name == "G" || name == "DeviceGray") return Space::Gray;
  if (name == "RGB" || name == "DeviceRGB") return Space::Rgb;
  if (name == "CMYK" || name == "DeviceCMYK") return Space::Cmyk;
  return Space::Other;
}

// v must hold one, three or four values; the last branch reads v[3] unchecked. Gray is spread over
// the three channels: 0.5 becomes 0.5, 0.5, 0.5.
void set_colour(State& s, const std::vector<double>& v) {
  if (v.size() == 1)
    s.colour = {v[0], v[0], v[0]};
  else if (v.size() == 3)
    s.colour = {v[0], v[1], v[2]};
  else
    s.colour = from_cmyk(v[0], v[1], v[2], v[3]);
}

// The fill colour as the content last set it, in its space.
void fill_colour(const quarn_content::Colour& colour, State& s) {
  using quarn_content::OpCode;
  if (colour.ops.empty()) return;  // the initial black
  const Op& last = colour.ops.back();
  const OpCode code = quarn_content::op_code(last.name);
  if (code == OpCode::g || code == OpCode::rg || code == OpCode::k) {
    std::size_t want = code == OpCode::g ? 1 : code == OpCode::rg ? 3 : 4;
    s.space = code == OpCode::g ? Space::Gray : code == OpCode::rg ? Space::Rgb : Space::Cmyk;
    auto v = last.nums(want);
    s.colour_known = v.has_value();
    if (v) set_colour(s, *v);
    return;
  }
  // Selecting a space sets no known colour here, so a fill made before the next sc or scn is
  // refused by decide.
  if (code == OpCode::cs) {
    s.space = space_named(last);
    s.colour_known = false;
    return;
  }
  // sc or scn: in the space cs selected before it, else in the one the last
  // g, rg or k implied.
  if (colour.ops.size() > 1)
    s.space = space_named(colour.ops.front());
  else
    s.space = colour.space == "DeviceRGB" ? Space::Rgb : colour.space == "DeviceCMYK" ? Space::Cmyk : Space::Gray;
  // want is 0 for Other, which keeps the colour unknown. In Rgb exactly three numbers are taken; a
  // pattern name among the operands fails the number test.
  std::size_t want = s.space == Space::Gray ? 1 : s.space == Space::Rgb ? 3 : s.space == Space::Cmyk ? 4 : 0;
  bool numeric = std::all_of(last.operands.begin(), last.operands.end(), is_number);
  s.colour_known = want > 0 && last.operands.size() == want && numeric;
  if (s.colour_known) set_colour(s, *last.nums(want));
}

// The clip as an intersection of quads: each clipping path one rectangle,
// at most 64 of them; none when it is anything else. `odd` lists the clips
// whose path had a segment the interpreter could not record.
std::optional<std::vector<Quad>> clip_quads(const quarn_content::GraphicsState& gs,
                                            const std::vector<std::size_t>& odd) {
  // An empty optional means the clip is unknown and decide refuses it, while an empty vector means
  // that nothing clips.
  if (gs.clips_dropped) return std::nullopt;
  std::vector<Quad> quads;
  for (const auto& c : gs.clips) {
    const auto& segments = c->path.segments;
    if (segments.size() != 1 || segments[0].kind != quarn_content::Segment::Kind::Rect ||
        quads.size() > kMaxClipQuads || std::find(odd.begin(), odd.end(), c->op_index) != odd.end())
      return std::nullopt;
    const auto& p = segments[0].p;
    // Uses the matrix stored with the clip, since the CTM may have changed by the time of the
    // fill.
    quads.push_back(quad(c->ctm, {p[0][0], p[0][1], p[0][0] + p[1][0], p[0][1] + p[1][1]}));
  }
  return quads;
}

// Reads the content up to its first painting and judges that.
class Judge : public quarn_content::Device {
 public:
  Judge(const quarn_cos::document::Document& document, const Dict* gstates, const Rect& crop)
      : document_(document), gstates_(gstates), crop_(crop) {}

  bool decided = false;
  std::optional<Colour> colour;

  bool done() const override { return decided; }
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  void before(std::size_t, const Op& op, const quarn_content::GraphicsState&) override {
    using quarn_content::OpCode;
    switch (quarn_content::op_code(op.name)) {
      // The interpreter drops a path operator it cannot read (and h with
      // nothing to close); the path is still not a plain set of rectangles.
      case OpCode::m:
      case OpCode::l:
      case OpCode::c:
      case OpCode::v:
      case OpCode::y:
      case OpCode::h:
        odd_path_ = true;
        break;
      case OpCode::re:
        if (!op.nums(4)) odd_path_ = true;
        break;
      case OpCode::quote:
      case OpCode::dquote:
      case OpCode::S:
      case OpCode::s:
      case OpCode::b:
      case OpCode::b_star:
      case OpCode::Tj:
      case OpCode::TJ:
      case OpCode::BI:
      case OpCode::Do:
      case OpCode::sh:
        // Stops before the operator runs and leaves colour empty, so for Do it does not matter
        // whether an image or a form would follow.
        decided = true;
        break;
      default:
        break;
    }
  }

  void path(const quarn_content::PathPaint& paint) override {
    // f, F, f*, B and B* are left: every other painting ended the walk.
    if (decided) return;
    if (!paint.fill) {
      // n: a clip from this path is no rectangle.
      if (paint.clip_even_odd && odd_path_) odd_clips_.push_back(paint.op_index);
      // The path is finished, so what was odd about it must not count against the next one.
      odd_path_ = false;
      return;
    }
    decided = true;
    Shape shape = shape_of(paint.path, paint.state.ctm);
    shape.other_segments = shape.other_segments || odd_path_;
    colour = decide(state_of(paint.state), shape, paint.clip_even_odd.has_value(), crop_, paint.even_odd);
  }

 private:
  // The test's view of the interpreter's state; the ExtGStates in force
  // are applied again in the order they were selected.
  State state_of(const quarn_content::GraphicsState& gs) const {
    State s;
    s.ctm = gs.ctm;
    s.clip = clip_quads(gs, odd_clips_);
    fill_colour(gs.fill, s);
    if (gstates_)
      for (const auto& use : gs.ext)
        if (const auto d = held::dict_entry(document_, *gstates_, use.name)) apply_gstate(document_, *d, s);
    return s;
  }

  const quarn_cos::document::Document& document_;
  const Dict* gstates_;
  const Rect crop_;
  bool odd_path_ = false;
  std::vector<std::size_t> odd_clips_;  // by the index of their n
};

}  // namespace

// Corners go round the perimeter in order, because covers takes neighbours in the array as the
// ends of an edge.
Quad quad(const Matrix& m, const Rect& r) {
  auto p = [&](double x, double y) {
    auto [u, v] = m.apply(x, y);
    return std::array<double, 2>{u, v};
  };
  return {p(r[0], r[1]), p(r[2], r[1]), p(r[2], r[3]), p(r[0], r[3])};
}

// Tests whether the convex quad q holds all four corners of rect, after rect is pulled in by 0.5%
// of its size on each side. A crop box of 0 0 600 800 is tested as 3 4 597 796, so a fill from 2 2
// to 598 798 covers it and one that ends at x = 590 does not.
bool covers(const Quad& q, const Rect& rect) {
  for (const auto& p : q)
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return false;
  double area2 = 0;
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& a = q[i];
    const auto& b = q[(i + 1) % 4];
    area2 += a[0] * b[1] - b[0] * a[1];
  }
  // area2 is twice the signed area. Without this test a quad collapsed to a point would pass,
  // because each cross product below would be zero.
  if (!std::isfinite(area2) || std::fabs(area2) < 2.220446049250313e-16) return false;
  // Makes the inside of either orientation give positive cross products; a corner right on an edge
  // gives zero and passes.
  double sign = area2 < 0 ? -1 : 1;
  double dx = 0.005 * std::fabs(rect[2] - rect[0]);
  double dy = 0.005 * std::fabs(rect[3] - rect[1]);
  double x0 = std::min(rect[0], rect[2]) + dx, x1 = std::max(rect[0], rect[2]) - dx;
  double y0 = std::min(rect[1], rect[3]) + dy, y1 = std::max(rect[1], rect[3]) - dy;
  const std::array<double, 2> corners[4] = {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
  for (const auto& c : corners) {
    for (std::size_t i = 0; i < 4; ++i) {
      const auto& a = q[i];
      const auto& b = q[(i + 1) % 4];
      double cross = (b[0] - a[0]) * (c[1] - a[1]) - (b[1] - a[1]) * (c[0] - a[0]);
      if (cross * sign < 0) return false;
    }
  }
  return true;
}

void apply_gstate(const quarn_cos::document::Document& document, const Dict& gstate, State& state) {
  if (const Object* ca = gstate.get("ca")) {
    auto v = document.resolve(*ca);
    if (is_number(*v)) {
      double a = *v->as_f64();
      // An alpha that is not finite becomes 0, which decide refuses as not opaque.
      state.fill_alpha = std::isfinite(a) ? a : 0;
    }
  }
  // None is the one value that keeps plain, and it does not restore a plain already lost to a
  // state applied earlier.
  if (const Object* smask = gstate.get("SMask"))
    state.plain = state.plain && document.resolve(*smask)->as_name() == "None";
  if (const Object* bm = gstate.get("BM")) state.plain = state.plain && blend_is_normal(document, *bm);
}

std::expected<std::optional<Colour>, EditError> page_background(const quarn_cos::document::Document& document,
                                                                std::size_t index) {
  auto content = text::lines::page_content(document, index);
  if (!content) return std::unexpected(content.error());
  return page_background(document, *content);
}

std::expected<std::optional<Colour>, EditError> page_background(const quarn_cos::document::Document& document,
                                                                const text::lines::PageContent& content,
                                                                quarn_content::FontStore* fonts) {
  auto box = content.page.crop(document);
  Rect crop{box.x0, box.y0, box.x1, box.y1};
  const auto resources = held::dict_entry(document, content.page.dict, "Resources");
  const auto gstates = held::dict_entry(document, resources.get(), "ExtGState");

  auto budget = content.budget;
  Judge judge(document, gstates.get(), crop);
  quarn_content::Options options;
  options.max_saved = kMaxSaved;
  options.fonts = fonts;
  quarn_content::Interpreter interpreter(document, judge, budget, options);
  static const Dict kNoResources;
  // The page's operators as they are read, when its parse is not held,
  // up to the painting judged: the rest is not parsed.
  quarn_content::Carry carry;
  carry.pieces = true;
  // The same carry goes to each run, and returning false ends the reading once the judge has
  // decided.
  text::lines::each_batch(content, [&](std::span<const Op> batch) {
    interpreter.run(batch, resources ? *resources : kNoResources, carry);
    return !judge.decided;
  });
  // Empty both when the first painting was refused and when the content paints nothing.
  return judge.colour;
}

}  // namespace quarn_edit::background
