#include "quarn_edit/images.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <limits>

#include "images_content.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/held.hpp"
#include "quarn_edit/text/lines.hpp"

namespace quarn_edit::images {

namespace held = quarn_cos::held;
using quarn_content::Op;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

namespace {

constexpr double kMaxCoordinate = 1e12;
constexpr std::size_t kMaxImages = 100000;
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

bool is_path_or_cm(std::string_view name) {
  return name == "c" || name == "l" || name == "m" || name == "v" || name == "y" || name == "re" ||
         name == "cm";
}

bool ends_path(std::string_view name) {
  return name == "B" || name == "B*" || name == "F" || name == "S" || name == "b" || name == "b*" ||
         name == "f" || name == "f*" || name == "n" || name == "s";
}

void grow(Rect& r, double x, double y) {
  r[0] = std::min(r[0], x);
  r[1] = std::min(r[1], y);
  r[2] = std::max(r[2], x);
  r[3] = std::max(r[3], y);
}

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
  for (double t : roots)
    if (t > 0 && t < 1) inside.push_back(t);
  return inside;
}

// The tight box of a path, curves measured by their extrema rather than by
// their control points. An empty path gives an inverted box.
Rect path_bbox(const Path& path) {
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
  double cross = (b.x - a.x) * (p.y - a.y) - (p.x - a.x) * (b.y - a.y);
  double scale = std::fabs(b.x - a.x) + std::fabs(b.y - a.y);
  if (std::fabs(cross) <= 1e-9 * std::max(scale, 1.0) && p.x >= std::min(a.x, b.x) - 1e-9 &&
      p.x <= std::max(a.x, b.x) + 1e-9 && p.y >= std::min(a.y, b.y) - 1e-9 &&
      p.y <= std::max(a.y, b.y) + 1e-9)
    return true;
  if (a.y <= p.y) {
    if (b.y > p.y && cross > 0) ++winding;
  } else if (b.y <= p.y && cross < 0) {
    --winding;
  }
  return false;
}

// Whether the clip path holds the point; its edges count as inside.
bool clip_contains(const ClipPath& clip, Point p) {
  if (!clip.path) return true;
  int winding = 0;
  Point current{}, start{};
  for (const auto& element : *clip.path) {
    if (auto m = std::get_if<path::MoveTo>(&element)) {
      current = start = m->to;
    } else if (auto l = std::get_if<path::LineTo>(&element)) {
      if (wind(current, l->to, p, winding)) return true;
      current = l->to;
    } else if (auto c = std::get_if<path::CurveTo>(&element)) {
      // Curves are followed in short chords, fine enough for picking.
      constexpr int kSteps = 64;
      Point prev = current;
      for (int i = 1; i <= kSteps; ++i) {
        double t = static_cast<double>(i) / kSteps;
        Point next{cubic_at(current.x, c->c1.x, c->c2.x, c->to.x, t),
                   cubic_at(current.y, c->c1.y, c->c2.y, c->to.y, t)};
        if (wind(prev, next, p, winding)) return true;
        prev = next;
      }
      current = c->to;
    } else {
      if (wind(current, start, p, winding)) return true;
      current = start;
    }
  }
  return clip.even_odd ? (winding % 2 != 0) : winding != 0;
}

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
    if (!is_number((*array)[i])) return std::nullopt;
    r[i] = *(*array)[i].as_f64();
  }
  return r;
}

void fill_old_names(PageImage& image) {
  image.placement = {image.matrix.a, image.matrix.b, image.matrix.c,
                     image.matrix.d, image.matrix.e, image.matrix.f};
  image.area = image.bbox;
  image.image = image.object;
  image.in_form = image.is_form;
}

PageImage record(const ImageState& state, std::string_view name, std::size_t op_index) {
  PageImage image;
  image.clip_box = state.clip_box;
  image.name = content_read::lossy_utf8(name);
  image.clips = state.clips;
  image.layers = state.marked_layers();
  image.op_index = op_index;
  image.ctm = state.ctm;
  return image;
}

struct Listing {
  quarn_content::Pieces pieces;
  quarn_content::Parsed parsed;
  Rect crop{};
  quarn_model::Page page;
};

std::expected<Listing, EditError> read_page(const quarn_cos::document::Document& document, std::size_t index,
                                            quarn_cos::budget::DecodeBudget& budget) {
  auto page = text::lines::page_dict(document, index);
  if (!page) return std::unexpected(page.error());
  auto streams = text::lines::content_streams_within(document, page->dict, budget);
  if (!streams) return std::unexpected(streams.error());
  Listing listing;
  std::vector<std::string> bytes;
  bytes.reserve(streams->size());
  for (const auto& [entry, data] : *streams) bytes.emplace_back(data.begin(), data.end());
  listing.pieces = joined(bytes);
  listing.parsed = listing.pieces.parse();
  auto crop = page->crop(document);
  listing.crop = {crop.x0, crop.y0, crop.x1, crop.y1};
  listing.page = std::move(*page);
  return listing;
}

}  // namespace

// ---- PageImage ----

bool PageImage::contains(double x, double y) const {
  if (!std::isfinite(x) || !std::isfinite(y) || !visible) return false;
  const Rect& v = *visible;
  if (x < v[0] || x > v[2] || y < v[1] || y > v[3]) return false;
  if (!is_form) {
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

// ---- ImageState ----

std::optional<Point> ImageState::point(double x, double y) const {
  auto [px, py] = ctm.apply(x, y);
  if (!std::isfinite(px) || !std::isfinite(py)) return std::nullopt;
  return Point{px, py};
}

std::optional<Point> ImageState::current_point() const {
  if (path.empty()) return std::nullopt;
  const auto& last = path.back();
  if (auto m = std::get_if<path::MoveTo>(&last)) return m->to;
  if (auto l = std::get_if<path::LineTo>(&last)) return l->to;
  if (auto c = std::get_if<path::CurveTo>(&last)) return c->to;
  return subpath_start;
}

std::expected<void, EditError> ImageState::apply(const Op& op) {
  const std::string& name = op.name;
  if (is_path_or_cm(name)) {
    for (const auto& operand : op.operands) {
      if (!is_number(operand)) continue;
      double v = *operand.as_f64();
      if (!std::isfinite(v) || std::fabs(v) > kMaxCoordinate) return std::unexpected(invalid_coordinates());
    }
  }
  // Checked before the operator, so the one that crosses a limit still runs.
  if (path.size() > kMaxPathElements || saved.size() > kMaxSaved || clips.size() > kMaxClips)
    return std::unexpected(over_budget());

  auto can_continue = [&] {
    return !path.empty() && (!std::holds_alternative<path::Close>(path.back()) || subpath_start.has_value());
  };

  if (name == "q") {
    saved.push_back({clips, ctm, clip_box});
  } else if (name == "Q") {
    if (!saved.empty()) {
      clips = std::move(saved.back().clips);
      ctm = saved.back().ctm;
      clip_box = saved.back().clip_box;
      saved.pop_back();
    }
  } else if (name == "cm") {
    if (auto n = op.nums(6)) {
      Matrix m{(*n)[0], (*n)[1], (*n)[2], (*n)[3], (*n)[4], (*n)[5]};
      Matrix next = m.then(ctm);
      if (finite(next)) ctm = next;
    }
  } else if (name == "m") {
    if (auto n = op.nums(2))
      if (auto p = point((*n)[0], (*n)[1])) {
        path.push_back(path::MoveTo{*p});
        subpath_start = *p;
      }
  } else if (name == "re") {
    if (auto n = op.nums(4)) {
      double x = (*n)[0], y = (*n)[1], w = (*n)[2], h = (*n)[3];
      auto p0 = point(x, y), p1 = point(x + w, y), p2 = point(x + w, y + h), p3 = point(x, y + h);
      if (p0 && p1 && p2 && p3) {
        path.push_back(path::MoveTo{*p0});
        path.push_back(path::LineTo{*p1});
        path.push_back(path::LineTo{*p2});
        path.push_back(path::LineTo{*p3});
        path.push_back(path::Close{});
        subpath_start = *p0;
      }
    }
  } else if (name == "l") {
    if (auto n = op.nums(2); n && can_continue())
      if (auto p = point((*n)[0], (*n)[1])) path.push_back(path::LineTo{*p});
  } else if (name == "c") {
    if (auto n = op.nums(6); n && can_continue()) {
      auto c1 = point((*n)[0], (*n)[1]), c2 = point((*n)[2], (*n)[3]), to = point((*n)[4], (*n)[5]);
      if (c1 && c2 && to) path.push_back(path::CurveTo{*c1, *c2, *to});
    }
  } else if (name == "v") {
    if (auto n = op.nums(4); n && can_continue()) {
      auto c1 = current_point();
      auto c2 = point((*n)[0], (*n)[1]), to = point((*n)[2], (*n)[3]);
      if (c1 && c2 && to) path.push_back(path::CurveTo{*c1, *c2, *to});
    }
  } else if (name == "y") {
    if (auto n = op.nums(4); n && can_continue()) {
      auto c1 = point((*n)[0], (*n)[1]), to = point((*n)[2], (*n)[3]);
      if (c1 && to) path.push_back(path::CurveTo{*c1, *to, *to});
    }
  } else if (name == "h") {
    if (can_continue()) path.push_back(path::Close{});
  } else if (name == "W") {
    pending = PendingClip::NonZero;
  } else if (name == "W*") {
    pending = PendingClip::EvenOdd;
  } else if (name == "MP") {
    if (!op.operands.empty())
      if (auto tag = op.operands.front().as_name(); tag && is_crop_tag(*tag)) crop_marker = true;
  } else if (ends_path(name)) {
    if (pending != PendingClip::None) {
      auto box = intersection(clip_box, path_bbox(path));
      clip_box = box ? *box : kZero;
      clips.push_back(
          ClipPath{std::make_shared<const Path>(path), pending == PendingClip::EvenOdd, crop_marker});
    }
    path.clear();
    subpath_start.reset();
    crop_marker = false;
    pending = PendingClip::None;
  }
  return {};
}

void ImageState::mark(const Op& op, std::size_t index) {
  if (op.name == "BMC") {
    marked.emplace_back();
  } else if (op.name == "BDC") {
    std::optional<std::string> key;
    auto tag = op.operands.empty() ? std::nullopt : op.operands.front().as_name();
    if (tag && *tag == "OC") {
      auto layer = op.operands.size() >= 2 ? op.operands[1].as_name() : std::nullopt;
      key = layer ? std::string(*layer) : fmt::format("@{}", index);
    }
    marked.push_back(std::move(key));
  } else if (op.name == "EMC") {
    if (!marked.empty()) marked.pop_back();
  }
}

std::vector<std::string> ImageState::marked_layers() const {
  std::vector<std::string> out;
  for (const auto& entry : marked)
    if (entry && std::find(out.begin(), out.end(), *entry) == out.end()) out.push_back(*entry);
  return out;
}

// ---- helpers ----

std::optional<Rect> intersection(const Rect& a, const Rect& b) {
  auto pick = [](double mine, double theirs, bool larger) {
    if (std::isnan(theirs)) return mine;
    return larger ? std::max(mine, theirs) : std::min(mine, theirs);
  };
  Rect r{pick(a[0], b[0], true), pick(a[1], b[1], true), pick(a[2], b[2], false), pick(a[3], b[3], false)};
  if (!finite(r) || !(r[0] < r[2]) || !(r[1] < r[3])) return std::nullopt;
  return r;
}

quarn_content::Pieces joined(const std::vector<std::string>& streams) {
  return quarn_content::Pieces::join(streams);
}

quarn_content::Op crop_marker() {
  return Op::make("MP", {Object::name("QUARNImageCrop")});
}

bool is_crop_tag(std::string_view name) {
  return name == "QUARNImageCrop" || name == "TessaryImageCrop";
}

// ---- page_images ----

std::expected<std::vector<PageImage>, EditError> page_images(const quarn_cos::document::Document& document,
                                                             std::size_t page) {
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto listing = read_page(document, page, budget);
  if (!listing) return std::unexpected(listing.error());
  const auto resources = held::dict_entry(document, listing->page.dict, "Resources");
  const auto xobjects = held::dict_entry(document, resources.get(), "XObject");

  std::vector<PageImage> out;
  ImageState state(listing->crop);
  const auto& ops = listing->parsed.ops;
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (auto applied = state.apply(op); !applied) return std::unexpected(applied.error());
    state.mark(op, i);
    if (op.name != "Do" || op.operands.empty() || !xobjects) continue;
    auto name = op.operands.front().as_name();
    if (!name) continue;
    const Object* entry = xobjects->get(*name);
    if (!entry) continue;
    auto resolved = document.resolve(*entry);
    auto stream = resolved->as_stream();
    if (!stream) continue;
    auto subtype = stream->dict.name("Subtype");
    Matrix placement = state.ctm;
    Rect box{0, 0, 1, 1};
    bool form = false;
    if (subtype == "Form") {
      auto bbox = four_numbers(document, stream->dict.get("BBox"));
      if (!bbox) continue;
      Matrix form_matrix;
      if (const Object* m = stream->dict.get("Matrix")) {
        auto array = document.resolve(*m);
        if (!array->as_array()) continue;
        auto read = Matrix::from_operands(*array->as_array());
        if (!read) continue;
        form_matrix = *read;
      }
      placement = form_matrix.then(state.ctm);
      box = *bbox;
      form = true;
    } else if (subtype != "Image") {
      continue;
    }
    if (!finite(placement) || !finite(box) || !(box[0] < box[2]) || !(box[1] < box[3])) continue;
    Rect placed = placement.bbox(box);
    if (!finite(placed) || !(placed[0] < placed[2]) || !(placed[1] < placed[3])) continue;
    if (out.size() >= kMaxImages) return std::unexpected(too_many_images());

    PageImage image = record(state, *name, i);
    image.bbox = placed;
    image.visible = intersection(placed, state.clip_box);
    image.matrix = placement;
    image.stream = listing->pieces.piece_of(op.start);
    image.object = entry->as_ref();
    image.is_form = form;
    if (!form) {
      image.width = dimension(stream->dict, "Width");
      image.height = dimension(stream->dict, "Height");
    }
    fill_old_names(image);
    out.push_back(std::move(image));
  }
  return out;
}

// ---- reading_images ----

namespace {

struct FormContext {
  std::vector<ObjRef> in_progress;
  text::lines::FormBudget budget;
};

using StreamFinder = std::function<std::size_t(const Op&)>;

std::expected<void, EditError> walk(const quarn_cos::document::Document& document, const std::vector<Op>& ops,
                                    const Dict* resources, ImageState& state, const StreamFinder& stream_of,
                                    FormContext& context, std::vector<PageImage>& out) {
  const auto xobjects = held::dict_entry(document, resources, "XObject");
  for (std::size_t i = 0; i < ops.size(); ++i) {
    const Op& op = ops[i];
    if (auto applied = state.apply(op); !applied) return applied;
    state.mark(op, i);
    if (op.name != "Do" || op.operands.empty()) continue;
    auto name = op.operands.front().as_name();
    if (!name) continue;
    static const Dict kNoResources;
    auto call = text::lines::form_call(document, resources ? *resources : kNoResources, *name, state.ctm,
                                       context.in_progress, context.budget);
    if (call && call->reference && call->form && call->form->as_stream()) {
      const auto& form = *call->form->as_stream();
      context.in_progress.push_back(*call->reference);
      Rect clip_box = state.clip_box;
      if (auto bbox = four_numbers(document, form.dict.get("BBox"))) {
        auto box = intersection(state.clip_box, call->matrix.bbox(*bbox));
        clip_box = box ? *box : kZero;
      }
      ImageState inner(clip_box);
      inner.ctm = call->matrix;
      inner.clips = state.clips;
      inner.marked = state.marked;
      auto parsed = quarn_content::parse(call->data);
      auto own_resources = held::dict_of(call->resources);
      if (!own_resources) own_resources = held::dict_entry(document, form.dict, "Resources");
      const Dict* inner_resources = own_resources ? own_resources.get() : resources;
      std::size_t here = stream_of(op);
      auto done = walk(
          document, parsed.ops, inner_resources, inner, [here](const Op&) { return here; }, context, out);
      if (!done) return done;
      context.in_progress.pop_back();
      continue;
    }
    const Object* entry = xobjects ? xobjects->get(*name) : nullptr;
    if (!entry || !entry->is_ref()) continue;
    auto object = document.resolve(*entry);
    auto stream = object->as_stream();
    if (!stream || stream->dict.name("Subtype") != "Image") continue;
    if (out.size() >= kMaxImages) return std::unexpected(too_many_images());
    PageImage image = record(state, *name, i);
    image.matrix = state.ctm;
    image.bbox = state.ctm.bbox({0, 0, 1, 1});
    image.visible = intersection(image.bbox, state.clip_box);
    image.stream = stream_of(op);
    image.object = entry->as_ref();
    auto size = [&](std::string_view key) -> std::uint32_t {
      const Object* v = stream->dict.get(key);
      if (!v) return 0;
      auto n = v->as_int();
      if (!n || *n < 1) return 0;
      return static_cast<std::uint32_t>(std::min<std::int64_t>(*n, 4294967295));
    };
    image.width = size("Width");
    image.height = size("Height");
    fill_old_names(image);
    out.push_back(std::move(image));
  }
  return {};
}

}  // namespace

std::expected<std::vector<PageImage>, EditError> reading_images(const quarn_cos::document::Document& document,
                                                                std::size_t page) {
  FormContext context;
  auto listing = read_page(document, page, context.budget.budget);
  if (!listing) return std::unexpected(listing.error());
  const auto resources = held::dict_entry(document, listing->page.dict, "Resources");
  ImageState state(listing->crop);
  std::vector<PageImage> out;
  const auto& pieces = listing->pieces;
  auto done = walk(
      document, listing->parsed.ops, resources.get(), state,
      [&pieces](const Op& op) { return pieces.piece_of(op.start); }, context, out);
  if (!done) return std::unexpected(done.error());
  return out;
}

}  // namespace quarn_edit::images
