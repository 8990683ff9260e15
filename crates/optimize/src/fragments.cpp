/*
 * Joins images that a page draws as a stack of touching strips into one image, and rewrites the
 * page's content to draw that instead. merge_page reads and parses the content, uses group_at and
 * fragment_image to collect consecutive drawing groups, and lets stacked decide whether they form
 * one column. paint then composes the strips under the shared image budget, and add_xobject names
 * the result in the page's resources. The operators around a merged run are copied unchanged, and
 * /Contents is replaced only after the whole scan, so the order of drawing is kept.
 */
#include "quarn_optimize/fragments.hpp"

#include <algorithm>
#include <cmath>
#include <limits>

#include "images_util.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/matrix.hpp"
#include "quarn_optimize/recompress.hpp"
#include "quarn_optimize/samples.hpp"
#include "quarn_optimize/survey.hpp"

namespace quarn_optimize::fragments {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_cos::Buffer;
using quarn_cos::CosError;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::Stream;
using namespace quarn_optimize::images::util;

namespace {

// Bounds the merged canvas, whose bytes are this times the components: up to 240,000,000 for
// three.
constexpr std::uint64_t kMaxPixels = 80'000'000;

// Places the unit square in which an image is drawn. It ignores skew and rotation, so callers test
// axis_aligned first. The matrix 200 0 0 50 10 700 gives x from 10 to 210 and y from 700 to 750.
Fragment fragment_of(const Group& g, const FragmentImage& img) {
  const auto& m = g.matrix;
  return Fragment{m[4], m[5], m[4] + m[0], m[5] + m[3], img.image, img.width, img.height};
}

// Positive scales rule out mirrored images as well: paint copies rows from top to bottom and never
// flips them.
bool axis_aligned(const Group& g) {
  const auto& m = g.matrix;
  return std::fabs(m[1]) <= 1e-9 && std::fabs(m[2]) <= 1e-9 && m[0] > 0 && m[3] > 0;
}

// The dictionary to read: a dictionary, or a stream's dictionary.
const Dict* dict_of(const Object& o) {
  return o.dict_or_stream_dict();
}
// Stops a call on a temporary from compiling, as the pointer returned would outlive the object it
// points into.
const Dict* dict_of(const Object&& o) = delete;

}  // namespace

namespace {

// The matrix in force at one operator, as the interpreter has it.
class MatrixAt : public quarn_content::Device {
 public:
  explicit MatrixAt(std::size_t index) : index_(index) {}
  // Called ahead of the operator, so at a Do the state already includes the cm operators before
  // it.
  void before(std::size_t index, const Op&, const quarn_content::GraphicsState& state) override {
    if (index == index_) ctm = state.ctm;
  }
  bool done() const override { return ctm.has_value(); }
  std::optional<Matrix> ctm;

 private:
  std::size_t index_;
};

}  // namespace

// Accepts exactly q, one or more cm, Do and Q, with nothing in between, so that replacing the
// group can't lose another effect. For a q at 5, a cm at 6, a Do at 7 and a Q at 8, the group's
// next is 9.
std::optional<Group> group_at(std::span<const Op> ops, std::size_t index) {
  using quarn_content::OpCode;
  // Past the end this yields Other, which matches no operator sought below, so the steps need no
  // bounds checks of their own.
  auto code = [&](std::size_t at) { return at < ops.size() ? quarn_content::op_code(ops[at].name) : OpCode::Other; };
  if (code(index) != OpCode::q) return std::nullopt;
  std::size_t i = index + 1;
  while (code(i) == OpCode::cm) {
    if (!Matrix::from_operands(ops[i].operands)) return std::nullopt;
    ++i;
  }
  if (i == index + 1 || code(i) != OpCode::Do || ops[i].operands.empty()) return std::nullopt;
  auto name = ops[i].operands.front().as_name();
  if (!name) return std::nullopt;
  if (code(i + 1) != OpCode::Q) return std::nullopt;
  // The group's matrix is the one its Do is drawn under, read in the space
  // the group opens in.
  MatrixAt at(i - index);
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  // The span ends with the Do, whose index within it is i - index. Starting from the identity
  // leaves out the outer matrix, which neighbouring groups share because each restores the state
  // it opened with.
  quarn_content::run_operators(ops.subspan(index, i + 1 - index), at, Matrix{}, options);
  if (!at.ctm) return std::nullopt;
  const Matrix& m = *at.ctm;
  return Group{{m.a, m.b, m.c, m.d, m.e, m.f}, i + 2, std::string(*name)};
}

// Returns the image only if its samples can be copied into a common canvas: 8 bits per component,
// no mask of any kind, decodable, and with a known number of components and size.
std::optional<FragmentImage> fragment_image(const Document& document, const Dict& xobjects,
                                            std::string_view name) {
  const Object* entry = xobjects.get(name);
  if (!entry) return std::nullopt;
  auto ref = entry->as_ref();
  // The entry must be a reference, as the fragment keeps only the object's number and paint
  // fetches the image again by it.
  if (!ref) return std::nullopt;
  ObjectPtr obj = document.get(*ref);
  const Stream* s = obj->as_stream();
  if (!s) return std::nullopt;
  const Dict& d = s->dict;
  if (d.name("Subtype") != "Image") return std::nullopt;
  const Object* bpc = d.get("BitsPerComponent");
  if (!bpc || bpc->is_ref() || bpc->as_int() != 8) return std::nullopt;
  // The merged image is written without a mask, so one that has a mask would lose its
  // transparency.
  if (d.contains("Mask") || d.contains("SMask")) return std::nullopt;
  if (const Object* im = d.get("ImageMask"); im && im->as_bool() == true) return std::nullopt;
  if (images::decodable(document, *s) != images::Answer::Yes) return std::nullopt;
  const Object* cs = d.get("ColorSpace");
  if (!cs) return std::nullopt;
  auto comps = images::components(document, *cs);
  if (!comps) return std::nullopt;
  auto w = dim(d, "Width"), h = dim(d, "Height");
  if (!w || !h) return std::nullopt;
  return FragmentImage{*cs, *ref, *w, *h, *comps};
}

// Tells whether the fragments form one column without gaps, and leaves them sorted from top to
// bottom, the order paint relies on. The sorting is done in place and may have happened even when
// the answer is false, so a caller that still needs the drawing order passes a copy.
bool stacked(std::vector<Fragment>& f) {
  if (f.empty()) return false;
  const double w = f[0].x1 - f[0].x0;
  if (!(w > 0) || !std::isfinite(w)) return false;
  // The side edges may differ by a thousandth of the first width, taken as at least 1: 0.2 for a
  // width of 200. Written as a negated test, the check below also fails on values that are not
  // numbers.
  const double tx = std::max(w, 1.0) * 0.001;
  for (const auto& g : f)
    if (!(std::fabs(g.x0 - f[0].x0) <= tx && std::fabs(g.x1 - f[0].x1) <= tx && g.y1 > g.y0)) return false;
  std::stable_sort(f.begin(), f.end(), [](const Fragment& a, const Fragment& b) { return a.y1 > b.y1; });
  for (std::size_t i = 0; i + 1 < f.size(); ++i) {
    const auto& up = f[i];
    const auto& lo = f[i + 1];
    // Neighbours may miss or overlap each other by a hundredth of the shorter one's height: 0.2
    // for strips of 50 and 20.
    const double tol = 0.01 * std::min(up.y1 - up.y0, lo.y1 - lo.y0);
    if (!(std::fabs(up.y0 - lo.y1) <= tol)) return false;
  }
  return true;
}

// Enters the image under `name` at the place the page's resources live: in the referenced
// dictionary, in the page's own one, or, if the page has neither, in a copy of `effective` placed
// on the page. The copy keeps an inherited dictionary, which other pages use too, unchanged. The
// page is read afresh on each call, so a second merge finds the copy made by the first.
std::expected<void, CosError> add_xobject(Document& document, ObjRef page, const Dict& effective,
                                          const std::string& name, ObjRef image) {
  // Adds the entry to an /XObject value held by `holder`: a referenced
  // dictionary is changed under its own number; otherwise the holder gets a
  // direct /XObject dictionary. Returns whether the holder itself changed.
  auto into = [&](Dict& holder) -> std::expected<bool, CosError> {
    if (const Object* xo = holder.get("XObject"); xo && xo->is_ref()) {
      const ObjRef xr = *xo->as_ref();
      ObjectPtr target = document.get(xr);
      if (!dict_of(*target)) return std::unexpected(CosError::not_dictionary(xr));
      Object next = *target;
      // A shared /XObject dictionary gains the name for its other users too, which is harmless to
      // them only while the name is new; merge_page picks one not yet in the table.
      next.dict_or_stream_dict_mut()->set(name, Object(image));
      auto r = document.set_existing(xr.num, xr.generation, std::move(next));
      if (!r) return std::unexpected(r.error());
      return false;
    }
    Dict table;
    if (const Object* xo = holder.get("XObject"))
      if (const Dict* d = dict_of(*xo)) table = *d;
    table.set(name, Object(image));
    holder.set("XObject", Object(std::move(table)));
    return true;
  };
  ObjectPtr pobj = document.get(page);
  if (!dict_of(*pobj)) return std::unexpected(CosError::not_dictionary(page));
  Object pnext = *pobj;
  Dict& pd = *pnext.dict_or_stream_dict_mut();
  const Object* res = pd.get("Resources");
  if (res && res->is_ref()) {
    const ObjRef rr = *res->as_ref();
    ObjectPtr robj = document.get(rr);
    if (!dict_of(*robj)) return std::unexpected(CosError::not_dictionary(rr));
    Object rnext = *robj;
    auto changed = into(*rnext.dict_or_stream_dict_mut());
    if (!changed) return std::unexpected(changed.error());
    if (*changed) return document.set_existing(rr.num, rr.generation, std::move(rnext));
    return {};
  }
  if (res && res->is_dict()) {
    auto changed = into(*pd.get_mut("Resources")->as_dict_mut());
    if (!changed) return std::unexpected(changed.error());
    // Written back only when the page itself changed. If the entry went into a referenced /XObject
    // dictionary, that object is already stored and pnext is dropped.
    if (*changed) return document.set_existing(page.num, page.generation, std::move(pnext));
    return {};
  }
  Dict copy = effective;
  // The table is copied into the page as well; adding to it through the reference would change the
  // inherited one.
  if (const Object* xo = copy.get("XObject"); xo && xo->is_ref()) {
    ObjectPtr t = document.get(*xo->as_ref());
    const Dict* td = dict_of(*t);
    copy.set("XObject", Object(td ? *td : Dict{}));
  }
  Dict table;
  if (const Object* xo = copy.get("XObject"))
    if (const Dict* d = dict_of(*xo)) table = *d;
  table.set(name, Object(image));
  copy.set("XObject", Object(std::move(table)));
  pd.set("Resources", Object(std::move(copy)));
  return document.set_existing(page.num, page.generation, std::move(pnext));
}

namespace {

// Once a run is sorted, `fragments` goes from top to bottom while `images` stays in drawing order,
// so the two must not be paired by index. Only the first image's colour space and components are
// used, and joins has made those equal across the run.
struct Run {
  std::vector<Fragment> fragments;
  std::vector<FragmentImage> images;
  std::size_t end = 0;  // operator index after the run's last group
};

// Paints the sorted fragments into one image; none to give up.
std::optional<std::pair<Buffer, std::array<std::uint32_t, 2>>> paint(const Document& document,
                                                                     const std::vector<Fragment>& f,
                                                                     std::size_t comps, double& R,
                                                                     quarn_cos::budget::ImageBudget& budget) {
  std::uint32_t W = 0;
  R = 0;
  for (const auto& g : f) {
    W = std::max(W, g.width);
    // Keeps the finest vertical density so that no strip loses rows. Strips of 50 units with 100
    // and 50 rows give R = 2 and a canvas 200 rows high, where the second strip is stretched to
    // 100 rows.
    R = std::max(R, double(g.height) / (g.y1 - g.y0));
  }
  const double top = f.front().y1, bottom = f.back().y0;
  const double hd = std::round(R * (top - bottom));
  if (!std::isfinite(hd) || hd < 1 || hd > 4294967295.0) return std::nullopt;
  const auto H = std::uint32_t(hd);
  if (std::uint64_t(W) * H > kMaxPixels) return std::nullopt;
  const std::uint64_t bytes = std::uint64_t(W) * comps * H;
  if (budget.remaining < bytes) {
    // A canvas that doesn't fit uses up what is left, so later work on the same budget is refused
    // as well instead of trying smaller images.
    budget.remaining = 0;
    ++budget.refused;
    return std::nullopt;
  }
  budget.remaining -= bytes;
  Buffer canvas(bytes, 255);
  const std::size_t stride = std::size_t(W) * comps;
  for (const auto& g : f) {
    auto clampr = [&](double v) { return std::clamp(std::round(v), 0.0, double(H)); };
    // Both edges are rounded from the same top, so strips that share an edge meet on the same row.
    // Clamping keeps the copy inside the canvas when the tolerances add up.
    const auto r0 = std::uint32_t(clampr(R * (top - g.y1)));
    const auto r1 = std::uint32_t(clampr(R * (top - g.y0)));
    // A strip too thin to reach one row is left out.
    if (r0 >= r1) continue;
    ObjectPtr obj = document.get(g.image);
    const Stream* s = obj->as_stream();
    if (!s) return std::nullopt;
    auto px = images::pixels(document, *s, comps, budget);
    if (!px) return std::nullopt;
    if (g.width != W || g.height != r1 - r0) {
      auto r = images::resample(*px, comps, g.width, g.height, W, r1 - r0);
      if (!r) return std::nullopt;
      px = std::move(r);
    }
    // Goes row for row, as the samples now have the canvas width. Where strips overlap by a row
    // the lower one wins, and rows left between strips keep the fill of 255.
    std::copy(px->begin(), px->begin() + std::size_t(r1 - r0) * stride,
              canvas.begin() + std::size_t(r0) * stride);
  }
  return std::make_pair(std::move(canvas), std::array<std::uint32_t, 2>{W, H});
}

}  // namespace

// Returns how many fragments were replaced, 0 when the page stays as it is. `read`, if given, is
// filled only for unchanged content that could be read; after a merge it is left alone, since the
// parse no longer matches the page.
std::expected<std::uint64_t, OptimizeError> merge_page(Document& document, ObjRef page,
                                                       OptimizeReport& report, const Progress& progress,
                                                       quarn_cos::budget::ImageBudget& budget,
                                                       std::optional<images::ReadContent>* read) {
  ObjectPtr pobj = document.get(page);
  const Dict* pd = dict_of(*pobj);
  if (!pd) return 0;
  const Object* contents = pd->get("Contents");
  if (!contents) return 0;
  auto page_budget = quarn_cos::budget::DecodeBudget::page();
  auto bytes = images::content_bytes(document, *contents, page_budget);
  if (!bytes) return 0;
  Dict effective;
  if (auto held = images::held_page_resources(document, page)) effective = std::get<0>(*held);
  // Most pages draw no XObject at all: such content has no fragments and
  // nothing the survey would note, so it is not parsed.
  if (images::nothing_to_walk(document, effective, bytes->size())) {
    if (read) *read = images::ReadContent{{}, std::move(page_budget), true};
    return 0;
  }
  auto parsed = quarn_content::parse_pieces(*bytes, {});
  // The content as read, for the caller's next pass, when it stays as it is.
  auto keep = [&] {
    // Moves the parse away and empties `ops` with it, so nothing may use them afterwards; the
    // calls stand directly before a return.
    if (read) *read = images::ReadContent{std::move(parsed), std::move(page_budget)};
  };
  // Content that was skipped in parsing would be missing when the operators are written out again,
  // so such a page is not rewritten.
  if (parsed.skipped > 0) {
    keep();
    return 0;
  }
  const auto& ops = parsed.ops;

  Dict table;
  if (const Object* xo = effective.get("XObject")) {
    ObjectPtr x = document.resolve(*xo);
    if (const Dict* d = dict_of(*x)) table = *d;
  }

  // The new content, written once a run is merged: the operators before it
  // unchanged (from `pending` on), then the merged image's.
  std::vector<Op> out;
  // Index of the first operator not yet copied to `out`. It moves only on a successful merge, so a
  // run that is given up is later copied as it stood.
  std::size_t pending = 0;
  // Bounds the groups looked at, because a long run that can't be merged is collected again from
  // each later group in it. A page of 10,000 operators gets 160,000. When the limit is passed, the
  // merges made so far stand and the rest is copied.
  const std::uint64_t limit = std::max<std::uint64_t>(65536, sat_mul(16, ops.size()));
  std::uint64_t counter = 0;
  std::uint64_t replaced = 0;
  std::uint64_t names_tried = 0;
  bool merged_any = false;
  std::size_t i = 0;

  auto joins = [&](const Group& g, const FragmentImage& img, const std::vector<FragmentImage>& imgs) {
    if (!axis_aligned(g)) return false;
    if (!imgs.empty() &&
        (!(img.color_space == imgs.front().color_space) || img.components != imgs.front().components))
      return false;
    return true;
  };

  auto copy_range = [&](std::size_t from, std::size_t to) {
    for (std::size_t k = from; k < to; ++k) out.push_back(ops[k]);
  };

  // Joins a sorted run; false when the run is given up.
  auto merge = [&](Run& run) -> std::expected<bool, OptimizeError> {
    // Asked before the costly painting. Cancelling ends the page with an error, its /Contents
    // still the old one.
    if (progress && !progress(Stage(Stage::Fragments{}))) return std::unexpected(OptimizeError::cancelled());
    const std::size_t comps = run.images.front().components;
    double R = 0;
    auto painted = paint(document, run.fragments, comps, R, budget);
    if (!painted) return false;
    const auto [W, H] = painted->second;
    Dict d;
    d.set("Type", Object::name("XObject"));
    d.set("Subtype", Object::name("Image"));
    d.set("Width", Object(std::int64_t(W)));
    d.set("Height", Object(std::int64_t(H)));
    d.set("ColorSpace", run.images.front().color_space);
    d.set("BitsPerComponent", Object(8));
    ObjRef image = document.add(Object(Stream::flate(std::move(d), painted->first)));
    std::string name;
    // The counter goes on across the merges of a page, and `table` holds the names already given,
    // so both old and new names are avoided. The first one tried is TQMerged1.
    do {
      ++names_tried;
      name = "TQMerged" + std::to_string(names_tried);
    } while (table.contains(name));
    table.set(name, Object(image));
    if (auto r = add_xobject(document, page, effective, name, image); !r)
      return std::unexpected(OptimizeError::cos(r.error()));
    const auto& first = run.fragments.front();
    const double top = first.y1, bottom = run.fragments.back().y0;
    // Relies on `i` still standing at the run's first operator; the loop moves it to the run's end
    // only after this returns.
    copy_range(pending, i);
    pending = run.end;
    out.push_back(Op::make("q", {}));
    // Maps the unit square to the whole column: for x from 10 to 210 and y from 500 to 750 the
    // operands are 200 0 0 250 10 500.
    out.push_back(Op::make("cm", {Object::real(first.x1 - first.x0), Object(0), Object(0),
                                  Object::real(top - bottom), Object::real(first.x0), Object::real(bottom)}));
    out.push_back(Op::make("Do", {Object::name(name)}));
    out.push_back(Op::make("Q", {}));
    ++report.merged_images;
    replaced += run.fragments.size();
    merged_any = true;
    return true;
  };

  while (i < ops.size() && counter <= limit) {
    // Strict run.
    Run run;
    run.end = i;
    // Takes groups as long as they follow one another directly and fit the first in colour;
    // position is judged afterwards by stacked, so the strips may be drawn in any order.
    for (std::size_t at = i;;) {
      auto g = group_at(ops, at);
      if (!g) break;
      auto img = fragment_image(document, table, g->name);
      if (!img || !joins(*g, *img, run.images)) break;
      run.fragments.push_back(fragment_of(*g, *img));
      run.images.push_back(*img);
      at = g->next;
      run.end = at;
    }
    counter = sat_add(counter, run.fragments.size() + 1);
    if (run.fragments.size() >= 4) {
      auto sorted = run.fragments;
      // Sorted as a copy. Whether merge succeeds or gives up, the scan goes on behind the run, so
      // it is not painted twice.
      if (stacked(sorted)) {
        run.fragments = std::move(sorted);
        auto m = merge(run);
        if (!m) return std::unexpected(m.error());
        i = run.end;
        continue;
      }
      // Chained run.
      Run chain;
      // The run may hold several columns side by side. Starting over from the same group, the
      // chain ends at the first strip that doesn't touch the one before. With six strips on the
      // left followed by four on the right, the chain takes the six and the next round finds the
      // four.
      chain.end = i;
      int direction = 0;  // 1 downward, -1 upward
      for (std::size_t at = i;;) {
        auto g = group_at(ops, at);
        if (!g) break;
        auto img = fragment_image(document, table, g->name);
        if (!img || !joins(*g, *img, chain.images)) break;
        Fragment f = fragment_of(*g, *img);
        if (!chain.fragments.empty()) {
          const Fragment& p = chain.fragments.back();
          const double tol = std::max(std::fabs(g->matrix[0]), 1.0) * 0.001;
          if (!(std::fabs(p.x0 - f.x0) <= tol && std::fabs(p.x1 - f.x1) <= tol)) break;
          const double ty = 0.01 * std::min(p.y1 - p.y0, f.y1 - f.y0);
          const bool below = std::fabs(p.y0 - f.y1) <= ty;
          const bool above = std::fabs(f.y0 - p.y1) <= ty;
          // The second strip fixes the direction and the rest must keep to it; a turn would lay a
          // strip over one already taken.
          if (direction == 0) {
            if (below)
              direction = 1;
            else if (above)
              direction = -1;
            else
              break;
          } else if ((direction == 1 && !below) || (direction == -1 && !above)) {
            break;
          }
        }
        chain.fragments.push_back(f);
        chain.images.push_back(*img);
        at = g->next;
        chain.end = at;
      }
      // Counted after the strict run's share, since the same groups were read a second time.
      counter = sat_add(counter, sat_add(sat_mul(2, chain.fragments.size()), 2));
      if (chain.fragments.size() >= 4 && stacked(chain.fragments)) {
        auto m = merge(chain);
        if (!m) return std::unexpected(m.error());
        i = chain.end;
        continue;
      }
    }
    // Also reached when the chain was too short, so the next try starts one operator further on.
    ++i;
  }
  if (!merged_any) {
    keep();
    return 0;
  }
  copy_range(pending, ops.size());

  Buffer content = quarn_content::serialize_ops(out);
  // The content goes into a new object instead of the old one, which another page might use too.
  ObjRef cref = document.add(Object(Stream::flate(Dict{}, content)));
  // Fetched again because add_xobject may have stored a new version of the page; building on
  // `pobj` would lose the resources it added.
  ObjectPtr now = document.get(page);
  if (!dict_of(*now)) return std::unexpected(OptimizeError::cos(CosError::not_dictionary(page)));
  Object next = *now;
  next.dict_or_stream_dict_mut()->set("Contents", Object(cref));
  if (auto r = document.set_existing(page.num, page.generation, std::move(next)); !r)
    return std::unexpected(OptimizeError::cos(r.error()));
  return replaced;
}

}  // namespace quarn_optimize::fragments
