/*
 * Lists the images a page draws and, when forms are not entered, the forms as whole entries, each
 * with its placement, visible box, clips and layers. The public listing functions all end in
 * read_images, which feeds the page's operators to an interpreter with a Reader as its device. The
 * Reader carries state from callback to callback: pending crop markers, known clips, open marked
 * sections and the forms being read. Each drawn image or form becomes a record of that state at
 * that moment. The first error sticks and replaces the whole list. PageImage::contains later tests
 * points against the recorded boxes, matrix and clips.
 */
#include "quarn_edit/images.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>
#include <map>

#include "images_content.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/text/lines.hpp"

namespace quarn_edit::images {

namespace held = quarn_cos::held;
using quarn_content::Op;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

constexpr double kMaxCoordinate = 1e12;
// An entry beyond this number fails the whole reading; the list is not cut short.
constexpr std::size_t kMaxImages = 100000;
// Stands for a clip that leaves nothing. Since intersection needs a positive width and height, a
// box that has become kZero stays empty however often it is narrowed again.
constexpr Rect kZero{0, 0, 0, 0};

EditError invalid_coordinates() {
  return EditError("the image path contains invalid coordinates");
}
EditError over_budget() {
  return EditError("the image clip or graphics state exceeds its complexity budget");
}
EditError too_many_images() {
  return EditError(fmt::format("the page draws more than {} images", kMaxImages));
}

bool finite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

bool finite(const Rect& r) {
  return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

bool is_number(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

void grow(Rect& r, double x, double y) {
  r[0] = std::min(r[0], x);
  r[1] = std::min(r[1], y);
  r[2] = std::max(r[2], x);
  r[3] = std::max(r[3], y);
}

// At t = 0 this is exactly p0 and at t = 1 exactly p3, so the ends of neighbouring segments meet.
double cubic_at(double p0, double p1, double p2, double p3, double t) {
  double u = 1 - t;
  return u * u * u * p0 + 3 * u * u * t * p1 + 3 * u * t * t * p2 + t * t * t * p3;
}

// The parameters in (0, 1) where one coordinate of the cubic turns.
std::vector<double> turning_points(double p0, double p1, double p2, double p3) {
  // Derivative / 3: a t^2 + b t + c.
  double a = -p0 + 3 * p1 - 3 * p2 + p3;
  double b = 2 * (p0 - 2 * p1 + p2);
  double c = p1 - p0;
  std::vector<double> roots;
  // With almost no quadratic term the derivative is a line, and dividing by 2a would be
  // meaningless. For 0, 1, 1, 0: a = 0, b = -2, c = 1, so the turn is at t = 0.5, where the curve
  // reaches 0.75 although its control points reach 1.
  if (std::fabs(a) < 1e-12) {
    if (std::fabs(b) > 1e-12) roots.push_back(-c / b);
  } else {
    double disc = b * b - 4 * a * c;
    if (disc >= 0) {
      double s = std::sqrt(disc);
      roots.push_back((-b + s) / (2 * a));
      roots.push_back((-b - s) / (2 * a));
    }
  }
  std::vector<double> inside;
  // The ends are left out because path_bbox adds the end point itself and already holds the start.
  for (double t : roots)
    if (t > 0 && t < 1) inside.push_back(t);
  return inside;
}

// The tight box of a path, curves measured by their extrema rather than by
// their control points. An empty path gives an inverted box.
Rect path_bbox(const Path& path) {
  // Starting inverted lets the first point set all four sides. A clip whose path stays empty keeps
  // this box, which intersects nothing, so it hides whatever is drawn under it.
  constexpr double big = std::numeric_limits<double>::max();
  Rect r{big, big, -big, -big};
  Point current{};
  for (const auto& element : path) {
    if (auto m = std::get_if<path::MoveTo>(&element)) {
      grow(r, m->to.x, m->to.y);
      current = m->to;
    } else if (auto l = std::get_if<path::LineTo>(&element)) {
      grow(r, l->to.x, l->to.y);
      current = l->to;
    } else if (auto c = std::get_if<path::CurveTo>(&element)) {
      grow(r, c->to.x, c->to.y);
      // Each axis is handled alone: the other coordinate passed to grow is that of the end point,
      // which the box already holds, so only the turning axis can widen it.
      for (double t : turning_points(current.x, c->c1.x, c->c2.x, c->to.x))
        grow(r, cubic_at(current.x, c->c1.x, c->c2.x, c->to.x, t), c->to.y);
      for (double t : turning_points(current.y, c->c1.y, c->c2.y, c->to.y))
        grow(r, c->to.x, cubic_at(current.y, c->c1.y, c->c2.y, c->to.y, t));
      current = c->to;
    }
  }
  return r;
}

// Adds one edge's part of the winding number; true when the point lies on it.
bool wind(Point a, Point b, Point p, int& winding) {
  // Positive when the point lies to the left of the direction from a to b, negative to the right,
  // and zero on the line through them.
  double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
  double scale = std::fabs(b.x - a.x) + std::fabs(b.y - a.y);
  // The tolerance grows with the edge's length because the cross product does too. The four
  // comparisons then limit the endless line to the edge itself.
  if (std::fabs(cross) <= 1e-9 * std::max(scale, 1.0) && p.x >= std::min(a.x, b.x) - 1e-9 &&
      p.x <= std::max(a.x, b.x) + 1e-9 && p.y >= std::min(a.y, b.y) - 1e-9 &&
      p.y <= std::max(a.y, b.y) + 1e-9)
    return true;
  // The lower end counts and the upper end does not, so a vertex shared by two edges is counted
  // once. For a point at y = 5, an edge from 0 to 5 adds nothing and the next one from 5 to 10
  // does.
  if (a.y <= p.y) {
    if (b.y > p.y && cross > 0) ++winding;
  } else if (b.y <= p.y && cross < 0) {
    --winding;
  }
  return false;
}

// Whether the clip path holds the point; its edges count as inside. A clip
// fills its path, and filling closes every open subpath, so a subpath that
// ends without a close still gets its closing line.
bool clip_contains(const ClipPath& clip, Point p) {
  // A clip without a path limits nothing, unlike one whose path is empty, which holds no point.
  if (!clip.path) return true;
  int winding = 0;
  Point current{}, start{};
  bool open = false;
  // Adds the line back to the subpath's start, but only if something was drawn since the last move
  // or close. It runs at each move, at each close and once after the loop, so that no subpath is
  // left unclosed.
  auto close = [&] {
    const bool on_edge = open && wind(current, start, p, winding);
    current = start;
    open = false;
    return on_edge;
  };
  for (const auto& element : *clip.path) {
    if (auto m = std::get_if<path::MoveTo>(&element)) {
      if (close()) return true;
      current = start = m->to;
    } else if (auto l = std::get_if<path::LineTo>(&element)) {
      if (wind(current, l->to, p, winding)) return true;
      current = l->to;
      open = true;
    } else if (auto c = std::get_if<path::CurveTo>(&element)) {
      // Curves are followed in short chords, fine enough for picking.
      constexpr int kSteps = 64;
      // The curve's start stays in current while prev walks along the chords, since each step
      // evaluates the whole curve again from its start. The last step has t = 1 and lands on the
      // end point, so the next edge joins without a gap.
      Point prev = current;
      for (int i = 1; i <= kSteps; ++i) {
        double t = static_cast<double>(i) / kSteps;
        Point next{cubic_at(current.x, c->c1.x, c->c2.x, c->to.x, t),
                   cubic_at(current.y, c->c1.y, c->c2.y, c->to.y, t)};
        if (wind(prev, next, p, winding)) return true;
        prev = next;
      }
      current = c->to;
      open = true;
    } else if (close()) {
      return true;
    }
  }
  if (close()) return true;
  // Where two loops run the same way around the point, the winding is 2: outside under the
  // even-odd rule, inside under the other.
  return clip.even_odd ? (winding % 2 != 0) : winding != 0;
}

// A missing or negative value gives 0, and a value beyond 32 bits is held at the largest one that
// fits.
std::uint32_t dimension(const Dict& dict, std::string_view key) {
  auto v = dict.integer(key);
  if (!v || *v < 0) return 0;
  return static_cast<std::uint32_t>(std::min<std::int64_t>(*v, 4294967295));
}

// An array of exactly four integers or reals (a reference to one is
// followed).
std::optional<Rect> four_numbers(const quarn_cos::document::Document& document, const Object* value) {
  if (!value) return std::nullopt;
  auto resolved = document.resolve(*value);
  auto array = resolved->as_array();
  if (!array || array->size() != 4) return std::nullopt;
  Rect r{};
  for (std::size_t i = 0; i < 4; ++i) {
    // The array may be reached through a reference, but its elements are taken as they stand, and
    // one that is no number rejects the whole array.
    if (!is_number((*array)[i])) return std::nullopt;
    r[i] = *(*array)[i].as_f64();
  }
  return r;
}

// Copies fields to their second names, so it must run once the first ones are final; Reader::add
// calls it just before storing the record.
void fill_old_names(PageImage& image) {
  image.placement = {image.matrix.a, image.matrix.b, image.matrix.c,
                     image.matrix.d, image.matrix.e, image.matrix.f};
  image.area = image.bbox;
  image.image = image.object;
  image.in_form = image.is_form;
}

// The page's content and crop box as one reading of its images sees them.
struct Listing {
  // Held by reference, so the page content must outlive the listing and the Reader that uses it.
  const text::lines::PageContent& content;
  Rect crop{};
};

Listing listing_of(const quarn_cos::document::Document& document, const text::lines::PageContent& content) {
  auto crop = content.page.crop(document);
  return Listing{content, {crop.x0, crop.y0, crop.x1, crop.y1}};
}

}  // namespace

// ---- PageImage ----

bool PageImage::contains(double x, double y) const {
  // The cheap box test comes first. After it, an image is tested by its true outline, while a form
  // has only its visible box; the clips apply to both.
  if (!std::isfinite(x) || !std::isfinite(y) || !visible) return false;
  const Rect& v = *visible;
  if (x < v[0] || x > v[2] || y < v[1] || y > v[3]) return false;
  if (!is_form) {
    // An image fills the unit square of its own space, so the point is taken back there. With a
    // scale of 100 by 50 at (10, 20), the point (60, 45) becomes (0.5, 0.5). This rejects the
    // corners of the box around a rotated image.
    auto inverse = matrix.invert();
    if (!inverse) return false;
    auto [u, w] = inverse->apply(x, y);
    if (!(u >= 0 && u <= 1 && w >= 0 && w <= 1)) return false;
  }
  for (const auto& clip : clips)
    if (!clip_contains(clip, {x, y})) return false;
  return true;
}

bool PageImage::has_editor_crop() const {
  return std::any_of(clips.begin(), clips.end(), [](const ClipPath& c) { return c.editor_crop; });
}

// ---- helpers ----

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  auto pick = [](double mine, double theirs, bool larger) {
    // A NaN side of b is passed over and a's side kept. A NaN in a survives the comparison and is
    // then refused by the finite test.
    if (std::isnan(theirs)) return mine;
    return larger ? std::max(mine, theirs) : std::min(mine, theirs);
  };
  Rect r{pick(a[0], b[0], true), pick(a[1], b[1], true), pick(a[2], b[2], false), pick(a[3], b[3], false)};
  // Boxes that merely touch do not intersect: 0 to 10 and 10 to 20 give a left and right side of
  // 10, hence no result.
  if (!finite(r) || !(r[0] < r[2]) || !(r[1] < r[3])) return std::nullopt;
  return r;
}

quarn_content::Pieces joined(const std::vector<std::string>& streams) {
  return quarn_content::Pieces::join(streams);
}

// Builds the operator that Reader::before looks for. Placed ahead of a clipping path, it makes
// that clip count as an editor crop.
quarn_content::Op crop_marker() {
  return Op::make("MP", {Object::name("QUARNImageCrop")});
}

// Both names are recognised when reading, though crop_marker writes only the first. Without the
// second, clips marked with it would no longer be reported by has_editor_crop.
bool is_crop_tag(std::string_view name) {
  return name == "QUARNImageCrop" || name == "TessaryImageCrop";
}


// ---- the reader ----

namespace {

using quarn_content::OpCode;

constexpr std::size_t kMaxPathElements = 16384;
constexpr std::size_t kMaxSaved = 4096;
constexpr std::size_t kMaxClips = 256;

std::optional<Point> device_point(const Matrix& ctm, double x, double y) {
  auto [px, py] = ctm.apply(x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
  return Point{px, py};
}

// The path in page space. Lines, curves and closes before any move are
// passed over, and so are points that would not be finite.
Path device_path(const quarn_content::Path& user, const Matrix& ctm) {
  using Kind = quarn_content::Segment::Kind;
  Path out;
  for (const auto& s : user.segments) {
    switch (s.kind) {
      case Kind::Move:
        if (auto p = device_point(ctm, s.p[0][0], s.p[0][1])) {
          out.push_back(path::MoveTo{*p});
        }
        break;
      case Kind::Rect: {
        const double x = s.p[0][0], y = s.p[0][1], w = s.p[1][0], h = s.p[1][1];
        auto p0 = device_point(ctm, x, y), p1 = device_point(ctm, x + w, y), p2 = device_point(ctm, x + w, y + h),
             p3 = device_point(ctm, x, y + h);
        // A rectangle is kept whole or dropped whole: one corner that is not finite removes it, as
        // a partial outline would enclose a different area.
        if (p0 && p1 && p2 && p3) {
          out.push_back(path::MoveTo{*p0});
          out.push_back(path::LineTo{*p1});
          out.push_back(path::LineTo{*p2});
          out.push_back(path::LineTo{*p3});
          out.push_back(path::Close{});
        }
        break;
      }
      case Kind::Line:
        if (!out.empty())
          if (auto p = device_point(ctm, s.p[0][0], s.p[0][1])) out.push_back(path::LineTo{*p});
        break;
      case Kind::Curve:
        if (!out.empty()) {
          // The first control point of v is the current point, which the
          // interpreter has already put in its place.
          auto c1 = device_point(ctm, s.p[0][0], s.p[0][1]);
          auto c2 = device_point(ctm, s.p[1][0], s.p[1][1]);
          auto to = device_point(ctm, s.p[2][0], s.p[2][1]);
          if (c1 && c2 && to) out.push_back(path::CurveTo{*c1, *c2, *to});
        }
        break;
      case Kind::Close:
        if (!out.empty()) out.push_back(path::Close{});
        break;
    }
  }
  return out;
}

// A clip as the listing gives it, with its box, made once per clipping
// operator; `pin` keeps the interpreter's clip alive so its address stays its
// own while it is a key.
struct KnownClip {
  std::shared_ptr<const quarn_content::Clip> pin;
  ClipPath clip;
  Rect box{};
};

// One form being read: its BBox in page space, the marked sections open
// when it was drawn, and the crop marker pending outside it.
struct FormFrame {
  std::optional<Rect> box;
  std::size_t marked = 0;
  bool crop_marker = false;
};

// Collects the images (and, when listing, the forms) a page draws, with the
// clips and layers in force where each is drawn.
class Reader : public quarn_content::Device {
 public:
  Reader(const quarn_cos::document::Document& document, const Listing& listing, bool into_forms,
         bool keep_flat = false)
      : document_(document), listing_(listing), into_forms_(into_forms), keep_flat_(keep_flat) {}

  // Callable only on an expiring Reader, because it moves the list out. After an error the entries
  // gathered so far are not returned.
  std::expected<std::vector<PageImage>, EditError> result() && {
    if (error_) return std::unexpected(*error_);
    return std::move(out_);
  }

  bool done() const override { return error_.has_value(); }

  void before(std::size_t, const Op& op, const quarn_content::GraphicsState& state) override {
    if (error_) return;
    const OpCode code = quarn_content::op_code(op.name);
    switch (code) {
      case OpCode::m:
      case OpCode::l:
      case OpCode::c:
      case OpCode::v:
      case OpCode::y:
      case OpCode::re:
      case OpCode::cm:
        for (const auto& operand : op.operands) {
          // Operands that are not numbers are skipped here; only numeric ones are held to the
          // coordinate limit.
          if (!is_number(operand)) continue;
          double v = *operand.as_f64();
          if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return fail(invalid_coordinates());
        }
        break;
      default:
        break;
    }
    // Checked before the operator, so the one that crosses a limit still runs.
    if (state.depth > kMaxSaved || state.clips.size() > kMaxClips || state.clips_dropped) return fail(over_budget());
    // The marker stays pending until the next path is painted, whatever operators stand between.
    if (code == OpCode::MP && !op.operands.empty())
      if (auto tag = op.operands.front().as_name(); tag && is_crop_tag(*tag)) crop_marker_ = true;
  }

  void path(const quarn_content::PathPaint& paint) override {
    if (error_) return;
    if (device_path(paint.path, paint.state.ctm).size() > kMaxPathElements) return fail(over_budget());
    // The clip is not yet looked up here, so the marker's value waits in new_clip_crop_ for after,
    // which runs with the state that holds the new clip. The marker is then used up, whether or
    // not this path clips.
    if (paint.clip_even_odd) new_clip_crop_ = crop_marker_;
    crop_marker_ = false;
  }

  void after(std::size_t index, const Op&, const quarn_content::GraphicsState& state) override {
    if (!new_clip_crop_) return;
    const bool crop = *new_clip_crop_;
    new_clip_crop_.reset();
    // The newest clip must come from this very operator. Otherwise an older clip would be recorded
    // with a crop flag that belongs to another path.
    if (state.clips.empty() || state.clips.back()->op_index != index) return;
    const auto& clip = state.clips.back();
    if (known_.count(clip.get())) return;
    auto path = std::make_shared<const Path>(device_path(clip->path, clip->ctm));
    Rect box = path_bbox(*path);
    known_.emplace(clip.get(), KnownClip{clip, ClipPath{std::move(path), clip->even_odd, crop}, box});
  }

  void begin_marked(const quarn_content::Marked& marked) override {
    std::optional<std::string> key;
    // Each section pushes an entry, empty if it is no layer, so that end_marked removes the right
    // one. A layer without a properties name gets a key from its operator's position, such as
    // "@12".
    if (marked.bdc && marked.tag == "OC")
      key = marked.properties_name ? *marked.properties_name : fmt::format("@{}", marked.op_index);
    marked_.push_back(std::move(key));
  }

  void end_marked(const quarn_content::Marked&, std::size_t) override {
    if (!marked_.empty()) marked_.pop_back();
  }

  void image(const quarn_content::ImageDraw& draw) override {
    if (error_ || draw.name.empty() || !draw.stream) return;
    if (into_forms_) {
      // When forms are entered, an image needs a reference to be recorded. Flat or fully clipped
      // ones are still recorded here, with visible left empty.
      if (!draw.ref) return;
      PageImage image = record(draw.state, draw.name, draw.op_index, draw.op);
      image.matrix = draw.state.ctm;
      image.bbox = draw.state.ctm.bbox({0, 0, 1, 1});
      // The clip box can be read without a check because record always sets it.
      image.visible = intersection(image.bbox, *image.clip_box);
      image.object = draw.ref;
      auto size = [&](std::string_view key) -> std::uint32_t {
        const Object* v = draw.stream->dict.get(key);
        if (!v) return 0;
        auto n = v->as_int();
        if (!n || *n < 1) return 0;
        return static_cast<std::uint32_t>(std::min<std::int64_t>(*n, 4294967295));
      };
      image.width = size("Width");
      image.height = size("Height");
      add(std::move(image));
      return;
    }
    list(draw.state, draw.name, draw.op_index, draw.op, draw.ref, draw.state.ctm, {0, 0, 1, 1}, false,
         &draw.stream->dict);
  }

  bool enter_form(const quarn_content::FormDraw& draw) override {
    if (error_) return false;
    if (!into_forms_) {
      // Without entering forms, a form is one entry, and false keeps its content from being read.
      // A missing or malformed BBox, or a Matrix that cannot be read, leaves the form out; a
      // missing Matrix keeps the default one.
      auto bbox = four_numbers(document_, draw.stream->dict.get("BBox"));
      if (!bbox) return false;
      Matrix form_matrix;
      if (const Object* m = draw.stream->dict.get("Matrix")) {
        auto array = document_.resolve(*m);
        if (!array->as_array()) return false;
        auto read = Matrix::from_operands(*array->as_array());
        if (!read) return false;
        form_matrix = *read;
      }
      // The form's own matrix applies first and the state's matrix second, which takes the BBox to
      // page space.
      list(draw.state, draw.name, draw.op_index, draw.op, draw.ref, form_matrix.then(draw.state.ctm), *bbox, true,
           nullptr);
      return false;
    }
    if (!draw.ref) return false;
    // Taken before the marker is cleared below, so that leave_form can restore what was pending
    // outside.
    FormFrame frame{std::nullopt, marked_.size(), crop_marker_};
    if (auto bbox = four_numbers(document_, draw.stream->dict.get("BBox")))
      frame.box = draw.matrix.then(draw.state.ctm).bbox(*bbox);
    // Only the outermost form sets this: its operator lies in the page's own streams, while the
    // position of a nested form's operator counts within the form around it.
    if (forms_.empty()) form_stream_ = listing_.content.joined.piece_of(draw.op.start);
    forms_.push_back(frame);
    crop_marker_ = false;
    return true;
  }

  // Needs a matching enter_form that returned true, as it reads the last frame. The min covers a
  // form that ended more sections than it began, where resize would otherwise add empty entries.
  void leave_form(const quarn_content::FormDraw&) override {
    // Sections a form leaves open end with it.
    marked_.resize(std::min(marked_.size(), forms_.back().marked));
    // A marker left pending inside the form is dropped, and one set before the form still applies
    // to the next path after it.
    crop_marker_ = forms_.back().crop_marker;
    forms_.pop_back();
  }

 private:
  void fail(EditError error) {
    if (!error_) error_ = std::move(error);
  }

  void add(PageImage image) {
    if (out_.size() >= kMaxImages) return fail(too_many_images());
    // Done after the limit check and just before storing, when the caller has set all the fields
    // that are copied.
    fill_old_names(image);
    out_.push_back(std::move(image));
  }

  // What every record shares: where it is drawn and what clips it there.
  PageImage record(const quarn_content::GraphicsState& state, std::string_view name, std::size_t op_index,
                   const Op& op) const {
    PageImage image;
    // The box starts as the page's crop box and shrinks by the BBox of each open form, then by the
    // box of each clip in force.
    Rect box = listing_.crop;
    auto narrow = [&box](const Rect& by) {
      auto r = intersection(box, by);
      box = r ? *r : kZero;
    };
    for (const auto& frame : forms_)
      if (frame.box) narrow(*frame.box);
    for (const auto& clip : state.clips) {
      auto known = known_.find(clip.get());
      // A clip that after never recorded neither narrows the box nor appears in the list.
      if (known == known_.end()) continue;
      narrow(known->second.box);
      image.clips.push_back(known->second.clip);
    }
    image.clip_box = box;
    image.name = content_read::lossy_utf8(name);
    // Sections opened outside a form still count inside it. Layers are listed from the outermost
    // in, and one that is nested in itself appears once.
    for (const auto& entry : marked_)
      if (entry && std::find(image.layers.begin(), image.layers.end(), *entry) == image.layers.end())
        image.layers.push_back(*entry);
    image.op_index = op_index;
    image.ctm = state.ctm;
    // Inside a form, this is the page stream that drew the outermost form.
    image.stream = forms_.empty() ? listing_.content.joined.piece_of(op.start) : form_stream_;
    return image;
  }

  // One entry of the page's own listing: an image or a form as a whole.
  void list(const quarn_content::GraphicsState& state, std::string_view name, std::size_t op_index, const Op& op,
            std::optional<ObjRef> ref, const Matrix& placement, const Rect& box, bool form, const Dict* dict) {
    // An empty or reversed BBox, such as one with equal left and right sides, is not listed at
    // all.
    if (!finite(box) || !(box[0] < box[2]) || !(box[1] < box[3])) return;
    Rect placed = placement.bbox(box);
    const bool flat =
        !finite(placement) || !finite(placed) || !(placed[0] < placed[2]) || !(placed[1] < placed[3]);
    // Nothing of a flat placement can be picked or edited; only a reader
    // that counts what is drawn asks for the images among them.
    if (flat && (form || !keep_flat_)) return;
    PageImage image = record(state, name, op_index, op);
    image.bbox = placed;
    // A flat image has no visible box, so contains is false for it at every point.
    image.visible = flat ? std::nullopt : intersection(placed, *image.clip_box);
    image.matrix = placement;
    image.object = ref;
    image.is_form = form;
    if (dict) {
      image.width = dimension(*dict, "Width");
      image.height = dimension(*dict, "Height");
    }
    add(std::move(image));
  }

  const quarn_cos::document::Document& document_;
  const Listing& listing_;
  const bool into_forms_;
  const bool keep_flat_;
  std::optional<EditError> error_;
  std::vector<PageImage> out_;
  // Keyed by address, so states that share a clip share one path and one box, and the path is
  // converted once however many images are drawn under it.
  std::map<const quarn_content::Clip*, KnownClip> known_;
  std::vector<std::optional<std::string>> marked_;
  std::vector<FormFrame> forms_;
  std::size_t form_stream_ = 0;
  bool crop_marker_ = false;
  // Set only between path and the after call that follows it; its value says whether the new clip
  // is an editor crop.
  std::optional<bool> new_clip_crop_;
};

std::expected<std::vector<PageImage>, EditError> read_images(const quarn_cos::document::Document& document,
                                                             const text::lines::PageContent& content,
                                                             bool into_forms, quarn_content::FontStore* fonts = nullptr,
                                                             bool keep_flat = false) {
  // A copy, as content is const here and the interpreter needs a budget it can spend.
  auto budget = content.budget;
  const Listing listing = listing_of(document, content);
  const auto resources = held::dict_entry(document, content.page.dict, "Resources");
  static const Dict kNoResources;
  Reader reader(document, listing, into_forms, keep_flat);
  quarn_content::Options options;
  // One more than the Reader allows. Were the limits equal, the interpreter would stop counting at
  // 4096 and the test for a depth above 4096 in before could not succeed.
  options.max_saved = kMaxSaved + 1;
  options.max_clips = kMaxClips + 1;
  options.max_form_depth = text::lines::kFormNesting;
  options.max_forms = text::lines::kFormsPerReading;
  options.fonts = fonts;
  quarn_content::Interpreter interpreter(document, reader, budget, options);
  // The page's operators as they are read, when its parse is not held.
  quarn_content::Carry carry;
  carry.pieces = true;
  text::lines::each_batch(content, [&](std::span<const Op> batch) {
    // The same carry is passed with each batch, so that the batches are read as one run of content
    // and not as separate pages.
    interpreter.run(batch, resources ? *resources : kNoResources, carry);
    return true;
  });
  return std::move(reader).result();
}

// Reads the page's content first and passes on its error; the overload above does the listing.
std::expected<std::vector<PageImage>, EditError> read_images(const quarn_cos::document::Document& document,
                                                             std::size_t page, bool into_forms,
                                                             bool keep_flat = false) {
  auto content = text::lines::page_content(document, page);
  if (!content) return std::unexpected(content.error());
  return read_images(document, *content, into_forms, nullptr, keep_flat);
}

}  // namespace

// Forms appear as single entries, and placements without width or height are left out.
std::expected<std::vector<PageImage>, EditError> page_images(const quarn_cos::document::Document& document,
                                                             std::size_t page) {
  return read_images(document, page, false);
}

// Differs from page_images only in keeping flat images; flat forms are still left out.
std::expected<std::vector<PageImage>, EditError> drawn_images(const quarn_cos::document::Document& document,
                                                              std::size_t page) {
  return read_images(document, page, false, true);
}

// Enters forms and records the images inside them; the forms themselves get no entry.
std::expected<std::vector<PageImage>, EditError> reading_images(const quarn_cos::document::Document& document,
                                                                std::size_t page) {
  return read_images(document, page, true);
}

// For a caller that already holds the page's content, which is then not read again; fonts is
// handed to the interpreter.
std::expected<std::vector<PageImage>, EditError> reading_images(const quarn_cos::document::Document& document,
                                                                const text::lines::PageContent& content,
                                                                quarn_content::FontStore* fonts) {
  return read_images(document, content, true, fonts);
}

}  // namespace quarn_edit::images
