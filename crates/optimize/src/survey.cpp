/*
 * Walks page content to find how large each image is drawn, and from that its lowest effective
 * resolution in pixels per inch. PageSurvey::page notes a page's tree nodes and resource names,
 * then runs its content through an interpreter that reports to Placements, which writes into the
 * shared Walk. Besides resolutions the Walk gathers places, meaning which object names which, and
 * held, the numbers of objects to be left alone. finish() hands all of this out after the last
 * page, and hold_unowned then extends held by comparing the places with the references found in
 * the document.
 */
#include "quarn_optimize/survey.hpp"

#include <bit>
#include <cmath>
#include <limits>
#include <map>

#include "images_util.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_cos/writer.hpp"

namespace quarn_optimize::images {

using quarn_cos::object::ObjectPtr;
using quarn_cos::object::Stream;

namespace {

// Caps the climb through Parent links, so a chain that loops still ends.
constexpr std::size_t kMaxChain = 64;
constexpr std::size_t kMaxFormDepth = 12;
constexpr std::size_t kMaxRewalks = 99'999;
constexpr double kInf = std::numeric_limits<double>::infinity();

// Keys are compared by bit pattern because a NaN among doubles would break the ordering a sorted
// set needs. 0.0 and -0.0 become different keys, which costs at most an extra walk.
std::uint64_t bits(double v) {
  return std::bit_cast<std::uint64_t>(v);
}

}  // namespace

// Climbs from the page to the nearest node with Resources and returns them with the object that
// holds them: the referenced object if Resources is a reference, else the node itself. A Resources
// entry that is not a dictionary ends the search with nullopt instead of passing on to the parent.
std::optional<std::tuple<Dict, std::uint32_t, std::uint16_t>> held_page_resources(const Document& document,
                                                                                  ObjRef page) {
  ObjRef at = page;
  for (std::size_t level = 0; level < kMaxChain; ++level) {
    ObjectPtr node = document.get(at);
    const Dict* d = node->as_dict();
    if (!d) return std::nullopt;
    if (const Object* res = d->get("Resources")) {
      ObjectPtr r = document.resolve(*res);
      const Dict* rd = r->as_dict();
      if (!rd) return std::nullopt;
      if (auto ref = res->as_ref()) return std::make_tuple(*rd, ref->num, ref->generation);
      return std::make_tuple(*rd, at.num, at.generation);
    }
    auto parent = d->reference("Parent");
    if (!parent) return std::nullopt;
    at = *parent;
  }
  return std::nullopt;
}

// One part that fails to decode voids the whole, since operators after a gap would run with the
// wrong graphics state.
std::optional<Buffer> content_bytes(const Document& document, const Object& contents,
                                    quarn_cos::budget::DecodeBudget& budget) {
  auto parts = budget.decode_contents(document, contents);
  Buffer out;
  for (auto& p : parts) {
    if (!p) return std::nullopt;
    out.insert(out.end(), p->begin(), p->end());
    // Keeps the last token of one stream from running into the first of the next.
    out.push_back(' ');
  }
  return out;
}

// True when reading the content could add nothing to the survey: no XObjects are there to be
// drawn, and the content is too short to reach a work limit.
bool nothing_to_walk(const Document& document, const Dict& resources, std::size_t size) {
  // Each operator takes at least a byte and each glyph shown a byte of a
  // string, so content no longer than the smaller limit stays within both.
  const quarn_cos::budget::PageWork work;
  if (size > std::min(work.operators, work.glyphs)) return false;
  const Object* xo = resources.get("XObject");
  if (!xo) return true;
  const quarn_cos::held::HeldDict xobjects = quarn_cos::held::dict_in_place(document, *xo);
  return !xobjects || xobjects->empty();
}

// Records who names each XObject, and returns whether Default colour spaces apply, which stays
// true once it is. With resources held by object 12, XObject 20 0 R and Im1 31 0 R, places gains
// (20, 12) and (31, 20). If the XObject dictionary is direct, the image is named by 12 itself.
bool Walk::names(const Dict& resources, std::uint32_t holder_num, bool default_cs) {
  if (!default_cs) {
    if (const Object* cs = resources.get("ColorSpace")) {
      ObjectPtr csd = document->resolve(*cs);
      if (const Dict* d = csd->as_dict(); d && (d->contains("DefaultGray") || d->contains("DefaultRGB")))
        default_cs = true;
    }
  }
  const Object* xo = resources.get("XObject");
  if (!xo) return default_cs;
  std::uint32_t naming = holder_num;
  if (auto ref = xo->as_ref()) {
    places.insert({ref->num, holder_num, Entry::xobjects()});
    naming = ref->num;
  }
  const quarn_cos::held::HeldDict xobjects = quarn_cos::held::dict_in_place(*document, *xo);
  if (!xobjects) return default_cs;
  for (const auto& [name, value] : *xobjects) {
    if (auto ref = value.as_ref()) {
      places.insert({ref->num, naming, Entry::named(name)});
      if (default_cs) held.insert(ref->num);
    }
  }
  return default_cs;
}

namespace {

// Where each image is drawn, from what the interpreter reports. Each form
// entered opens a frame naming who holds the resources in force and whether
// Default colour spaces apply there; a form's own names are noted once its
// content has decoded (its first operator, or its end when it is empty).
class Placements final : public quarn_content::Device {
 public:
  // The bottom frame stands for the page and is not popped, so frames_.back() is valid throughout
  // the walk.
  Placements(Walk& walk, std::uint32_t holder, bool default_cs) : walk_(walk) {
    frames_.reserve(kMaxFormDepth + 1);
    frames_.push_back({holder, default_cs});
  }

  // The first operator inside a form shows that its content decoded, so its frame is opened now,
  // before that operator can draw anything.
  void before(std::size_t, const quarn_content::Op&, const quarn_content::GraphicsState&) override {
    if (entering_) settle();
  }

  void image(const quarn_content::ImageDraw& draw) override {
    // Inline images and images given directly in the resources have no
    // object of their own to resample.
    if (!draw.ref || !draw.stream) return;
    const Dict& d = draw.stream->dict;
    const Matrix& t = draw.state.ctm;
    const auto w = d.integer("Width").value_or(0);
    const auto h = d.integer("Height").value_or(0);
    // An image fills the unit square, so these are the lengths of its sides on the page in units
    // of 1/72 inch, whatever the rotation.
    const double sx = std::sqrt(t.a * t.a + t.b * t.b);
    const double sy = std::sqrt(t.c * t.c + t.d * t.d);
    if (w > 0 && h > 0 && sx > 0.000001 && sy > 0.000001) {
      // 600 pixels across 144 units is 600 / 2 = 300 per inch. The lower of the two axes is taken,
      // and below it the lowest over all draws seen, so the largest placement decides.
      const double rx = double(w) / (sx / 72.0);
      const double ry = double(h) / (sy / 72.0);
      double r = std::isnan(rx) ? ry : std::isnan(ry) ? rx : std::min(rx, ry);
      auto [it, fresh] = walk_.resolutions.emplace(*draw.ref, kInf);
      (void)fresh;
      if (r < it->second) it->second = r;
    } else {
      walk_.unmeasured.insert(*draw.ref);
    }
    if (frames_.back().default_cs) walk_.held.insert(draw.ref->num);
  }

  // Decides whether a form gets walked; each refusal because of a limit also clears complete. On
  // success the form is parked in entering_, and its frame follows in settle().
  bool enter_form(const quarn_content::FormDraw& draw) override {
    if (!draw.ref) return false;
    const ObjRef self = *draw.ref;
    Entering next{self, {}, std::nullopt, false};
    if (const Object* res = draw.stream->dict.get("Resources")) {
      next.own = quarn_cos::held::dict_in_place(*walk_.document, *res);
      next.own_ref = res->as_ref();
    }
    if (next.own) {
      // A form with resources of its own reads the same wherever it is drawn
      // at the same scale and rotation: walk it once for each.
      const Matrix inner = draw.matrix.then(draw.state.ctm);
      // The offset is left out of the key since moving a form does not alter the scale of its
      // images. The Default colour space flag is part of it because it changes what ends up in
      // held.
      auto key = std::make_tuple(
          self, std::array<std::uint64_t, 4>{bits(inner.a), bits(inner.b), bits(inner.c), bits(inner.d)},
          frames_.back().default_cs);
      if (!walk_.form_scales.insert(key).second) return false;
    }
    // Reached by repeat visits at a new scale and by forms without resources of their own, which
    // read the names in force around them and so cannot be skipped as known. The test precedes the
    // increment, so the counter may reach 100,000.
    if (!walk_.walked_forms.insert(self).second) {
      if (walk_.rewalks > kMaxRewalks) {
        walk_.complete = false;
        return false;
      }
      ++walk_.rewalks;
    }
    // One unit is spent per form entered, from the same budget the page's content was decoded
    // with.
    if (walk_.budget.count == 0) {
      walk_.complete = false;
      return false;
    }
    --walk_.budget.count;
    entering_ = std::move(next);
    return true;
  }

  // A form still pending here ran no operator. If it failed, no frame was pushed, so none may be
  // popped; if it was just empty, settle() notes its names and the pop below balances it.
  void leave_form(const quarn_content::FormDraw&) override {
    if (entering_) {
      const bool failed = entering_->failed;
      if (failed) {
        entering_.reset();
        return;
      }
      settle();
    }
    frames_.pop_back();
  }

  // Faults that leave part of the content unread make the survey incomplete. An unreadable stream
  // matters only while a form is pending, when it must be that form's content; other faults are
  // ignored.
  void fault(const quarn_content::Fault& fault) override {
    using Kind = quarn_content::Fault::Kind;
    if (fault.kind == Kind::FormTooDeep || fault.kind == Kind::TooManyForms || fault.kind == Kind::TooComplex) {
      walk_.complete = false;
    } else if (fault.kind == Kind::Unreadable && entering_) {
      // The form entered could not be decoded.
      entering_->failed = true;
      walk_.complete = false;
    }
  }

 private:
  struct Frame {
    std::uint32_t holder;
    bool default_cs;
  };
  struct Entering {
    ObjRef form;
    quarn_cos::held::HeldDict own;
    std::optional<ObjRef> own_ref;
    bool failed;
  };

  // Turns the pending form into a frame. A form without resources of its own copies the frame
  // around it; one that has them becomes the holder, or hands that role to the object its
  // Resources entry refers to.
  void settle() {
    Frame frame = frames_.back();
    if (entering_->own) {
      frame.holder = entering_->form.num;
      if (entering_->own_ref) {
        walk_.places.insert({entering_->own_ref->num, entering_->form.num, Entry::resources()});
        frame.holder = entering_->own_ref->num;
      }
      frame.default_cs = walk_.names(*entering_->own, frame.holder, frame.default_cs);
    }
    frames_.push_back(frame);
    entering_.reset();
  }

  Walk& walk_;
  std::vector<Frame> frames_;
  std::optional<Entering> entering_;
};

}  // namespace

// Empty content is a way to note the names alone, which PageSurvey::page uses for each node up the
// tree.
void Walk::content(std::span<const std::uint8_t> bytes, const Dict& resources, std::uint32_t holder_num,
                   std::uint16_t holder_gen, const Matrix& matrix, bool default_cs) {
  (void)holder_gen;
  if (bytes.empty()) {
    names(resources, holder_num, default_cs);
    return;
  }
  auto parsed = quarn_content::parse_pieces(bytes, {});
  content_ops(parsed.ops, resources, holder_num, matrix, default_cs);
}

// Names are noted first because their result decides whether the page's own images start out under
// a Default colour space.
void Walk::content_ops(std::span<const quarn_content::Op> ops, const Dict& resources, std::uint32_t holder_num,
                       const Matrix& matrix, bool default_cs) {
  default_cs = names(resources, holder_num, default_cs);
  Placements device(*this, holder_num, default_cs);
  quarn_content::Options options;
  options.max_form_depth = kMaxFormDepth;
  // The interpreter's own count is lifted because enter_form rations forms through the budget and
  // the rewalk counter.
  options.max_forms = std::numeric_limits<std::uint64_t>::max();
  options.read_text = false;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::Interpreter(*document, device, budget, options).run(ops, resources, matrix);
}

// Adds one page to the survey. With read the caller has already decoded and parsed the content,
// and its budget is moved out of read; without it the page gets a fresh budget and is decoded
// here.
void PageSurvey::page(ObjRef page, ReadContent* read) {
  const Document& document = *walk_.document;
  Walk& walk = walk_;
  std::set<std::uint32_t>& nodes = nodes_;
  ObjectPtr pobj = document.get(page);
  const Dict* pd = pobj->as_dict();
  if (!pd) return;
  ObjRef at = page;
  for (std::size_t i = 0; i < kMaxChain; ++i) {
    // A node seen before had its ancestors noted by an earlier page, so the climb stops there. The
    // content below is still walked.
    if (!nodes.insert(at.num).second) break;
    ObjectPtr node = document.get(at);
    const Dict* nd = node->dict_or_stream_dict();
    if (!nd) break;
    if (const Object* res = nd->get("Resources")) {
      ObjectPtr r = document.resolve(*res);
      if (const Dict* rd = r->as_dict()) {
        if (auto ref = res->as_ref()) {
          walk.places.insert({ref->num, at.num, Entry::resources()});
          walk.content({}, *rd, ref->num, ref->generation, Matrix::identity(), false);
        } else {
          walk.content({}, *rd, at.num, at.generation, Matrix::identity(), false);
        }
      }
    }
    auto parent = nd->reference("Parent");
    if (!parent) break;
    at = *parent;
  }
  const Object* contents = pd->get("Contents");
  if (!contents) return;
  Dict resources;
  std::uint32_t hn = page.num;
  std::uint16_t hg = page.generation;
  if (auto held = held_page_resources(document, page)) std::tie(resources, hn, hg) = std::move(*held);
  std::optional<Buffer> bytes;
  if (read) {
    walk.budget = std::move(read->budget);
  } else {
    walk.budget = quarn_cos::budget::DecodeBudget::page();
    bytes = content_bytes(document, *contents, walk.budget);
    if (!bytes) {
      walk.complete = false;
      return;
    }
  }
  const bool unparsed = read ? read->unparsed : nothing_to_walk(document, resources, bytes->size());
  if (unparsed) {
    walk.names(resources, hn, false);
    return;
  }
  // UserUnit enlarges the page: at 2, an image 144 units wide covers 4 inches and 600 pixels drop
  // from 300 to 150 per inch. Values below 1 leave the scale at 1.
  double u = 1;
  if (const Object* uu = pd->get("UserUnit")) {
    ObjectPtr v = document.resolve(*uu);
    if (v->kind() == Object::Kind::Integer || v->kind() == Object::Kind::Real) {
      double x = *v->as_f64();
      if (x >= 75000)
        u = 75000;
      else if (x >= 1)
        u = x;
    }
  }
  const Matrix matrix{u, 0, 0, u, 0, 0};
  if (read)
    walk.content_ops(read->parsed.ops, resources, hn, matrix, false);
  else
    walk.content(*bytes, resources, hn, hg, matrix, false);
}

Survey PageSurvey::finish() && {
  Walk& walk = walk_;
  Survey out;
  // A draw that was not seen might have been larger than those measured, so no minimum can be
  // relied on: each one is reset to infinity and its image is held.
  if (!walk.complete) {
    for (auto& [ref, r] : walk.resolutions) {
      r = kInf;
      walk.held.insert(ref.num);
    }
  }
  out.resolutions = std::move(walk.resolutions);
  out.unmeasured = std::move(walk.unmeasured);
  out.held = std::move(walk.held);
  out.read.places = std::move(walk.places);
  out.read.nodes = std::move(nodes_);
  return out;
}

// One PageSurvey serves all the pages, so an image used on several of them ends up with its lowest
// resolution overall.
Survey walk_pages(const Document& document, std::span<const ObjRef> pages) {
  PageSurvey survey(document);
  for (const ObjRef& page : pages) survey.page(page);
  return std::move(survey).finish();
}

Resolutions effective_resolutions(const Document& document, std::span<const ObjRef> pages) {
  return walk_pages(document, pages).resolutions;
}

namespace {

// Picks images the mono options could touch: 8-bit DeviceRGB without a DCT, JPX or JBIG2 filter
// when compression is to change, or Indexed images when downsampling is on.
bool is_candidate(const Document& document, const MonoOptions& mono, const Stream& s) {
  if (mono.compression != MonoCompression::Retain) {
    bool ok = s.dict.integer("BitsPerComponent") == 8;
    if (ok) {
      for (const auto& [f, p] : s.filters()) {
        auto k = f.kind();
        if (k == quarn_filters::FilterKind::DCT || k == quarn_filters::FilterKind::JPX ||
            k == quarn_filters::FilterKind::JBIG2)
          ok = false;
      }
    }
    if (ok) {
      const Object* cs = s.dict.get("ColorSpace");
      const auto space = cs ? document.resolve(*cs) : nullptr;
      auto n = space ? space->as_name() : std::nullopt;
      ok = n == "RGB" || n == "DeviceRGB";
    }
    if (ok) return true;
  }
  if (mono.downsample) {
    const Object* cs = s.dict.get("ColorSpace");
    if (!cs) return false;
    ObjectPtr r = document.resolve(*cs);
    const auto* arr = r->as_array();
    if (arr && !arr->empty() && document.resolve((*arr)[0])->as_name() == "Indexed") return true;
  }
  return false;
}

void refs_in(const Object& o, const std::function<void(ObjRef)>& fn) {
  quarn_cos::writer::collect_refs(o, [&](ObjRef r) { fn(r); });
}

}  // namespace

// Holds each candidate that is used anywhere outside the places the survey recorded. It counts
// real references from every object it can reach from the trailer, then keeps in A the objects
// whose references are all accounted for; candidates left out of A are held.
void hold_unowned(const Document& document, const MonoOptions& mono, Survey& survey) {
  std::vector<std::uint32_t> candidates;
  for (const auto& [ref, r] : survey.resolutions) {
    ObjectPtr o = document.get(ref);
    if (const Stream* s = o->as_stream(); s && is_candidate(document, mono, *s))
      candidates.push_back(ref.num);
  }
  if (candidates.empty()) return;
  std::set<std::uint32_t> K;
  // Counts entries per pair, so an image named as both Im1 and Im2 in dictionary 20 gets 2 for
  // (image, 20), to match the two references found there.
  std::map<std::pair<std::uint32_t, std::uint32_t>, std::size_t> place_count;
  for (const auto& [n, holder, e] : survey.read.places) {
    K.insert(n);
    ++place_count[{n, holder}];
  }
  // Counted references (n in K, from indirect object m).
  std::map<std::uint32_t, std::map<std::uint32_t, std::size_t>> referrers;  // n -> m -> count
  std::map<std::uint32_t, std::set<std::uint32_t>> refers_to;               // m -> n in K
  std::set<std::uint32_t> seen;
  std::vector<std::uint32_t> todo;
  // The trailer's references start the visit but are not counted.
  auto trailer = document.trailer;
  refs_in(Object(trailer), [&](ObjRef r) {
    if (seen.insert(r.num).second) todo.push_back(r.num);
  });
  while (!todo.empty()) {
    std::uint32_t m = todo.back();
    todo.pop_back();
    auto got = document.try_get(m);
    if (!got) continue;
    refs_in(**got, [&](ObjRef r) {
      if (K.count(r.num)) {
        ++referrers[r.num][m];
        refers_to[m].insert(r.num);
      }
      // Each object is queued once, so its references are counted once and cycles come to an end.
      if (seen.insert(r.num).second) todo.push_back(r.num);
    });
  }
  std::set<std::uint32_t> A;
  for (auto n : K)
    if (referrers.count(n)) A.insert(n);
  std::vector<std::uint32_t> work(A.begin(), A.end());
  // Starts from every referenced place and strikes out those that fail, until nothing changes. A
  // referrer passes if its count equals the recorded one and it is a page tree node or still in A
  // itself. Image 31 named once by dictionary 20 and once by an unrecorded object 40 fails on 40.
  while (!work.empty()) {
    std::uint32_t t = work.back();
    work.pop_back();
    if (!A.count(t)) continue;
    bool all = true;
    for (const auto& [m, k] : referrers[t]) {
      auto pc = place_count.find({t, m});
      bool counted = pc != place_count.end() && pc->second == k;
      if (!counted || !(survey.read.nodes.count(m) || A.count(m))) {
        all = false;
        break;
      }
    }
    if (!all) {
      // Losing t may take away what its own targets relied on, so they are tested again.
      A.erase(t);
      for (auto n : refers_to[t]) work.push_back(n);
    }
  }
  for (auto c : candidates)
    if (!A.count(c)) survey.held.insert(c);
}

}  // namespace quarn_optimize::images
