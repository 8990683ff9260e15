#include "quarn_edit/backdrop.hpp"

#include "quarn_edit/backdrop_page.hpp"

#include <algorithm>
#include <cmath>
#include <memory>
#include <mutex>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/images.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/page_tree.hpp"

namespace quarn_edit::backdrop {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::Rect;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;
using quarn_cos::object::ObjRef;

namespace {

// A scan reads little so that many pages can be checked at once.
constexpr std::uint64_t kMaxBytes = 65536;
constexpr std::size_t kMaxContents = 4096;
constexpr std::size_t kMaxOperators = 4096;
constexpr std::size_t kMaxSaved = 64;
constexpr double kWhite = 0.98;
constexpr double kNoInk = 1 - 0.98;  // 0.020000000000000018

bool is_number(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

bool axis_aligned(const Matrix& m) {
  return (std::fabs(m.b) < 1e-9 && std::fabs(m.c) < 1e-9) || (std::fabs(m.a) < 1e-9 && std::fabs(m.d) < 1e-9);
}

bool finite(const Rect& r) {
  return std::isfinite(r[0]) && std::isfinite(r[1]) && std::isfinite(r[2]) && std::isfinite(r[3]);
}

// Whether the box reaches every side of the crop box to within one unit.
bool reaches(const Rect& box, const Rect& crop) {
  return box[0] - 1 <= crop[0] && box[1] - 1 <= crop[1] && crop[2] <= box[2] + 1 && crop[3] <= box[3] + 1;
}

// The numbers among the operands; other kinds are passed over.
std::vector<double> numbers(const Op& op) {
  std::vector<double> out;
  for (const auto& o : op.operands)
    if (is_number(o)) out.push_back(*o.as_f64());
  return out;
}

bool all_at_least(const std::vector<double>& v, double floor) {
  return std::all_of(v.begin(), v.end(), [floor](double x) { return x >= floor; });
}

bool all_at_most(const std::vector<double>& v, double ceiling) {
  return std::all_of(v.begin(), v.end(), [ceiling](double x) { return x <= ceiling; });
}

bool flag_true(const Dict& dict, std::string_view key) {
  const Object* v = dict.get(key);
  return v && v->as_bool() == true;
}

bool is_name(const Op& op) {
  return !op.operands.empty() && op.operands.front().as_name().has_value();
}

std::optional<double> fill_number(const quarn_cos::document::Document& document, const Dict& dict,
                                  std::string_view key) {
  const Object* v = dict.get(key);
  if (!v) return std::nullopt;
  auto resolved = document.resolve(*v);
  return is_number(*resolved) ? resolved->as_f64() : std::nullopt;
}

// Applies one ExtGState dictionary's opacity, soft mask, blend and transfer.
void apply_ext(const quarn_cos::document::Document& document, const Dict& dict, WalkState& s) {
  if (auto ca = fill_number(document, dict, "ca")) s.alpha = *ca >= 0.999;
  if (const Object* m = dict.get("SMask")) s.no_smask = document.resolve(*m)->as_name() == "None";
  if (const Object* bm = dict.get("BM")) {
    // The name is copied: the resolved object goes at the end of the line.
    std::string v(document.resolve(*bm)->as_name().value_or(""));
    s.blend = v == "Normal" || v == "Compatible";
  }
  if (const Object* tr2 = dict.get("TR2")) {
    std::string v(document.resolve(*tr2)->as_name().value_or(""));
    s.transfer = v == "Default" || v == "Identity";
  } else if (const Object* tr = dict.get("TR")) {
    s.transfer = document.resolve(*tr)->as_name() == "Identity";
  }
}

// The number of components of a colour space named by cs; 0 for any other.
int components_of(const Op& select) {
  auto name = select.operands.empty() ? std::nullopt : select.operands.front().as_name();
  if (!name) return 0;
  return *name == "DeviceGray" ? 1 : *name == "DeviceRGB" ? 3 : *name == "DeviceCMYK" ? 4 : 0;
}

// Whether the fill colour as the content last set it is white (or, in CMYK,
// without ink), and how many components its space has.
void fill_colour(const quarn_content::Colour& colour, WalkState& s) {
  s.components = 1;
  s.white = false;
  if (colour.ops.empty()) return;
  const Op& last = colour.ops.back();
  const auto code = quarn_content::op_code(last.name);
  if (code == quarn_content::OpCode::g || code == quarn_content::OpCode::rg || code == quarn_content::OpCode::k) {
    std::size_t want = code == quarn_content::OpCode::g ? 1 : code == quarn_content::OpCode::rg ? 3 : 4;
    s.components = static_cast<int>(want);
    auto v = numbers(last);
    bool exact = v.size() == want && last.operands.size() == want;
    s.white = exact && (want == 4 ? all_at_most(v, kNoInk) : all_at_least(v, kWhite));
    return;
  }
  if (code == quarn_content::OpCode::cs) {
    s.components = components_of(last);
    return;
  }
  // sc or scn: in the space cs selected before it, else in the one the last
  // g, rg or k implied.
  if (colour.ops.size() > 1)
    s.components = components_of(colour.ops.front());
  else
    s.components = colour.space == "DeviceRGB" ? 3 : colour.space == "DeviceCMYK" ? 4 : 1;
  auto v = numbers(last);
  bool count = s.components > 0 && v.size() == static_cast<std::size_t>(s.components);
  if (!count)
    s.white = false;
  else if (s.components == 1 || s.components == 3)
    s.white = all_at_least(v, kWhite);
  else
    s.white = all_at_most(v, kNoInk);
}

// The clip as one known rectangle: each clipping path one rectangle under
// an axis-aligned CTM. None when any is some other shape.
std::optional<Rect> clip_rect(const quarn_content::GraphicsState& gs) {
  std::optional<Rect> clip = WalkState{}.clip;
  if (gs.clips_dropped) return std::nullopt;
  for (const auto& c : gs.clips) {
    const auto& segments = c->path.segments;
    if (segments.size() != 1 || segments[0].kind != quarn_content::Segment::Kind::Rect || !axis_aligned(c->ctm))
      return std::nullopt;
    const auto& p = segments[0].p;
    const double x = p[0][0], y = p[0][1], wd = p[1][0], h = p[1][1];
    if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(wd) || !std::isfinite(h)) return std::nullopt;
    const Rect b = c->ctm.bbox({std::min(x, x + wd), std::min(y, y + h), std::max(x, x + wd), std::max(y, y + h)});
    const Rect& a = *clip;
    Rect r{std::max(a[0], b[0]), std::max(a[1], b[1]), std::min(a[2], b[2]), std::min(a[3], b[3])};
    clip = finite(r) && r[0] < r[2] && r[1] < r[3] ? r : Rect{0, 0, 0, 0};
  }
  return clip;
}

enum class Outcome { Go, Stop, Fill, Image };

// Reads the content up to its first painting operator and judges it.
class Scan : public quarn_content::Device {
 public:
  Scan(const quarn_cos::document::Document& document, const Dict& resources, const Rect& crop)
      : document_(document), resources_(resources), crop_(crop) {}

  Outcome outcome = Outcome::Go;
  std::size_t at = 0;  // the operator that decided

  bool done() const override { return outcome != Outcome::Go; }
  bool enter_form(const quarn_content::FormDraw&) override { return false; }

  void before(std::size_t index, const Op& op, const quarn_content::GraphicsState& gs) override {
    if (done()) return;
    using quarn_content::OpCode;
    const OpCode code = quarn_content::op_code(op.name);
    switch (code) {
      case OpCode::quote:
      case OpCode::dquote:
      case OpCode::Tj:
      case OpCode::TJ:
      case OpCode::S:
      case OpCode::s:
      case OpCode::B:
      case OpCode::B_star:
      case OpCode::b:
      case OpCode::b_star:
      case OpCode::sh:
      case OpCode::d0:
      case OpCode::d1:
        return decide(index, Outcome::Stop);
      case OpCode::q:
        // Deeper nesting than a page's start plausibly needs.
        if (gs.depth >= kMaxSaved) return decide(index, Outcome::Stop);
        break;
      case OpCode::Q:
        if (gs.depth == 0) return decide(index, Outcome::Stop);
        break;
      case OpCode::cm: {
        auto v = op.nums(6);
        if (!v || !std::all_of(v->begin(), v->end(), [](double x) { return std::isfinite(x); }))
          return decide(index, Outcome::Stop);
        break;
      }
      case OpCode::gs: {
        if (!is_name(op)) return decide(index, Outcome::Stop);
        auto gs_object = sub(document_, resources_, "ExtGState", *op.operands.front().as_name());
        const Dict* dict = gs_object ? gs_object->dict_or_stream_dict() : nullptr;
        if (!dict || (dict->get("ca") && !fill_number(document_, *dict, "ca"))) return decide(index, Outcome::Stop);
        break;
      }
      case OpCode::cs:
        if (!is_name(op)) return decide(index, Outcome::Stop);
        break;
      case OpCode::re:
        if (!op.nums(4)) return decide(index, Outcome::Stop);
        break;
      case OpCode::Do: {
        if (!is_name(op)) return decide(index, Outcome::Stop);
        auto xobject = sub(document_, resources_, "XObject", *op.operands.front().as_name());
        auto stream = xobject ? xobject->as_stream() : nullptr;
        if (!stream) return decide(index, Outcome::Stop);
        const Dict& d = stream->dict;
        bool opaque = !d.contains("SMask") && !d.contains("Mask") && !flag_true(d, "ImageMask") &&
                      d.name("Subtype") == "Image";
        return decide(index, covers_unit_square(state_of(gs), crop_, opaque) ? Outcome::Image : Outcome::Stop);
      }
      case OpCode::BI: {
        bool opaque = true;
        if (op.inline_image) {
          const Dict& d = op.inline_image->first;
          opaque = !flag_true(d, "IM") && !flag_true(d, "ImageMask");
        }
        return decide(index, covers_unit_square(state_of(gs), crop_, opaque) ? Outcome::Image : Outcome::Stop);
      }
      default:
        // A stray EI, left when an inline image could not be read.
        if (op.name == "EI") return decide(index, Outcome::Stop);
        break;
    }
  }

  void path(const quarn_content::PathPaint& paint) override {
    // Only a fill is left here: every other painting stopped the scan.
    if (done() || !paint.fill || paint.stroke) return;
    const auto& segments = paint.path.segments;
    const WalkState s = state_of(paint.state);
    bool usable = segments.size() == 1 && segments[0].kind == quarn_content::Segment::Kind::Rect &&
                  axis_aligned(s.ctm);
    if (!usable || !s.clip || paint.clip_even_odd) return decide(paint.op_index, Outcome::Stop);
    const auto& p = segments[0].p;
    const double x = p[0][0], y = p[0][1], wd = p[1][0], h = p[1][1];
    Rect box = s.ctm.bbox({std::min(x, x + wd), std::min(y, y + h), std::max(x, x + wd), std::max(y, y + h)});
    auto covered = images::intersection(box, *s.clip);
    if (!covered || !reaches(*covered, crop_) || !s.white || !s.alpha || !s.no_smask || !s.blend || !s.transfer)
      return decide(paint.op_index, Outcome::Stop);
    decide(paint.op_index, Outcome::Fill);
  }

 private:
  void decide(std::size_t index, Outcome o) {
    outcome = o;
    at = index;
  }

  // The walk's view of the interpreter's state: each ExtGState in force is
  // applied again in the order it was selected.
  WalkState state_of(const quarn_content::GraphicsState& gs) const {
    WalkState s;
    s.ctm = gs.ctm;
    s.clip = clip_rect(gs);
    fill_colour(gs.fill, s);
    for (const auto& use : gs.ext) {
      auto object = sub(document_, resources_, "ExtGState", use.name);
      if (const Dict* dict = object ? object->dict_or_stream_dict() : nullptr) apply_ext(document_, *dict, s);
    }
    return s;
  }

  const quarn_cos::document::Document& document_;
  const Dict& resources_;
  const Rect crop_;
};

}  // namespace

std::optional<std::pair<std::size_t, std::uint64_t>> Found::place() const {
  if (ends.empty()) return std::nullopt;
  std::size_t i = static_cast<std::size_t>(
      std::count_if(ends.begin(), ends.end(), [&](std::uint64_t e) { return e <= start; }));
  i = std::min(i, ends.size() - 1);
  if (i < starts.size() && starts[i] <= start) return std::pair(i, start - starts[i]);
  return std::nullopt;
}

ObjectPtr sub(const quarn_cos::document::Document& document, const Dict& resources, std::string_view category,
              std::string_view name) {
  const auto group = quarn_cos::held::dict_entry(document, resources, category);
  if (!group) return nullptr;
  const Object* entry = group->get(name);
  if (!entry) return nullptr;
  auto resolved = document.resolve(*entry);
  if (!resolved->dict_or_stream_dict()) return nullptr;
  return resolved;
}

bool covers_unit_square(const WalkState& s, const Rect& crop, bool opaque) {
  if (!opaque || !s.alpha || !s.no_smask || !s.blend || !s.transfer) return false;
  if (!s.clip || !axis_aligned(s.ctm)) return false;
  Rect placed = s.ctm.bbox({0, 0, 1, 1});
  const Rect& c = *s.clip;
  Rect r{std::max(placed[0], c[0]), std::max(placed[1], c[1]), std::min(placed[2], c[2]),
         std::min(placed[3], c[3])};
  return finite(r) && r[0] < r[2] && r[1] < r[3] && reaches(r, crop);
}

namespace {

using Override = std::optional<std::pair<ObjRef, std::span<const std::uint8_t>>>;

// The operators at which the scan always decides: every way of painting or
// showing text, and a stray inline-image end.
bool paints_or_shows(std::string_view name) {
  using quarn_content::OpCode;
  const OpCode code = quarn_content::op_code(name);
  return quarn_content::is_marking(code) || code == OpCode::d0 || code == OpCode::d1 || name == "EI";
}

std::optional<Backdrop> scan_page(const quarn_cos::document::Document& document,
                                  const quarn_model::Page* page, const Override& override) {
  auto crop_box = page->crop(document);
  Rect crop{crop_box.x0, crop_box.y0, crop_box.x1, crop_box.y1};
  const Object* contents = page->dict.get("Contents");
  if (!contents) return std::nullopt;
  std::vector<Object> entries;
  auto resolved = document.resolve(*contents);
  if (auto array = resolved->as_array()) {
    if (array->size() > kMaxContents) return std::nullopt;
    entries = *array;
  } else {
    entries.push_back(*contents);
  }
  std::vector<ObjRef> refs;
  for (const auto& e : entries) {
    auto ref = e.as_ref();
    if (!ref) return std::nullopt;
    refs.push_back(*ref);
  }

  Found found;
  std::vector<std::string> pieces;
  std::uint64_t total = 0;
  auto budget = quarn_cos::budget::DecodeBudget::new_(kMaxBytes, kMaxContents);
  for (std::size_t i = 0; i < refs.size() && total < kMaxBytes; ++i) {
    auto object = document.get(refs[i]);
    auto stream = object->as_stream();
    if (!stream || stream->dict.contains("TQMark")) continue;
    if (stream->dict.contains("F")) return std::nullopt;
    std::string bytes;
    if (override && override->first == refs[i]) {
      bytes.assign(override->second.begin(), override->second.end());
    } else {
      auto data = budget.decode_strict(*stream);
      if (!data) return std::nullopt;
      bytes.assign(data->begin(), data->end());
    }
    if (total + bytes.size() + 1 > kMaxBytes) return std::nullopt;
    found.starts.push_back(total);
    total += bytes.size() + 1;
    found.streams.emplace_back(i, refs[i]);
    pieces.push_back(std::move(bytes));
  }
  auto joined = quarn_content::Pieces::join(pieces);
  found.ends = joined.bounds;
  // The walk decides at the first painting operator (or sooner) and never
  // looks past kMaxOperators, so only the operators up to that one are
  // parsed, not the whole of the content.
  std::vector<Op> ops;
  quarn_content::Ops reader(joined.span(), joined.bounds);
  while (ops.size() < kMaxOperators) {
    auto op = reader.next();
    if (!op) break;
    const bool paints = paints_or_shows(op->name);
    ops.push_back(std::move(*op));
    if (paints) break;
  }

  const auto held_resources = quarn_cos::held::dict_entry(document, page->dict, "Resources");
  const Dict empty;
  const Dict* resources = held_resources ? held_resources.get() : &empty;

  Scan walk(document, *resources, crop);
  quarn_content::Options options;
  options.max_saved = kMaxSaved;
  quarn_content::Interpreter interpreter(document, walk, budget, options);
  interpreter.run(std::span<const Op>(ops), *resources, Matrix{});
  switch (walk.outcome) {
    case Outcome::Go:
    case Outcome::Stop:
      return std::nullopt;
    case Outcome::Image:
      return Backdrop{true, std::nullopt};
    case Outcome::Fill: {
      const Op& op = ops[walk.at];
      // A fill carrying stray operands (possibly left over from an earlier
      // stream) can't be switched off and back on as its bare keyword.
      if (!op.operands.empty()) return std::nullopt;
      found.start = op.start;
      found.end = op.end;
      std::size_t at = joined.piece_of(op.start);
      if (at >= found.streams.size()) return std::nullopt;
      // A stream drawn twice can't have its fill switched off for one use.
      ObjRef holder_ref = found.streams[at].second;
      if (std::count(refs.begin(), refs.end(), holder_ref) != 1) return std::nullopt;
      found.joined = std::move(joined.bytes);
      return Backdrop{false, std::move(found)};
    }
  }
  return std::nullopt;
}

}  // namespace

std::optional<Backdrop> scan(const quarn_cos::document::Document& document, std::size_t index,
                             std::optional<std::pair<ObjRef, std::span<const std::uint8_t>>> override) {
  auto page = text::lines::page_dict(document, index);
  if (!page) return std::nullopt;
  return scan_page(document, &*page, override);
}

std::optional<Backdrop> scan(const quarn_cos::document::Document& document, const quarn_model::Page& page,
                             std::optional<std::pair<ObjRef, std::span<const std::uint8_t>>> override) {
  return scan_page(document, &page, override);
}

namespace {

const quarn_cos::object::Array* kids_of(const quarn_cos::document::Document& document, const Dict& node,
                                       ObjectPtr& holder) {
  const Object* kids = node.get("Kids");
  if (!kids) return nullptr;
  if (const auto* array = kids->as_array()) return array;
  auto ref = kids->as_ref();
  if (!ref) return nullptr;
  auto read = document.try_get_reference(ref->num, ref->generation);
  if (!read || !*read) return nullptr;
  holder = std::move(*read);
  return holder->as_array();
}

// The page `ref` with what it inherits, found by climbing its /Parent links
// to the root instead of walking every page before it. Only for a tree read
// as opened (read whole, nothing listed twice, so each page has one way
// down), and only while every link is confirmed by the parent's /Kids; none
// otherwise, and the caller walks the tree.
std::optional<quarn_model::Page> page_by_parents(const quarn_cos::document::Document& document,
                                                 const quarn_cos::document::page_tree::PageList& list,
                                                 ObjRef ref) {
  auto read = document.try_get_reference(ref.num, ref.generation);
  if (!read || !*read) return std::nullopt;
  ObjectPtr node = std::move(*read);
  const Dict* own = node->dict_or_stream_dict();
  if (!own) return std::nullopt;
  quarn_model::Page page{*own, ref};
  std::array<bool, quarn_model::kInheritable.size()> has{};
  for (std::size_t i = 0; i < has.size(); ++i) has[i] = own->contains(quarn_model::kInheritable[i]);
  ObjRef at = ref;
  for (std::size_t level = 0; at != list.root; ++level) {
    if (level > list.depth) return std::nullopt;
    const Dict* dict = node->dict_or_stream_dict();
    auto parent_ref = dict ? dict->reference("Parent") : std::nullopt;
    if (!parent_ref) return std::nullopt;
    auto parent = document.try_get_reference(parent_ref->num, parent_ref->generation);
    if (!parent || !*parent) return std::nullopt;
    const Dict* up = (*parent)->dict_or_stream_dict();
    if (!up) return std::nullopt;
    ObjectPtr holder;
    const auto* kids = kids_of(document, *up, holder);
    if (!kids || std::none_of(kids->begin(), kids->end(), [&](const Object& kid) {
          auto r = kid.as_ref();
          return r && *r == at;
        }))
      return std::nullopt;
    for (std::size_t i = 0; i < has.size(); ++i) {
      if (has[i]) continue;
      if (const Object* value = up->get(quarn_model::kInheritable[i])) {
        page.dict.set(quarn_model::kInheritable[i], *value);
        has[i] = true;
      }
    }
    node = std::move(*parent);
    at = *parent_ref;
  }
  return page;
}

std::uint8_t code_of(const std::optional<Backdrop>& found) {
  return !found ? kNone : found->image ? kImage : kWhiteFill;
}

// A page the walk passed: its object's reference, and per inheritable
// attribute the nearest ancestor that defines it, shared with the walk and
// copied only when the page is checked.
struct WalkedPage {
  ObjRef ref;
  std::array<std::optional<std::pair<ObjectPtr, std::size_t>>, quarn_model::kInheritable.size()> inherited;
};

// A walk of one document state's page tree, paused after the furthest page
// asked for so far. A dialog asks a batch at a time; once the document has
// been edited its tree no longer reads as opened, and walking it again from
// the start for every batch made each one cost the whole document.
struct PausedWalk {
  quarn_cos::document::state::ReadState state;
  std::uint64_t stream_limit = 0;
  quarn_model::PageTree tree;  // reads through `document` only while in use
  std::vector<WalkedPage> pages;
  bool ended = false;

  explicit PausedWalk(const quarn_cos::document::Document& document)
      : state(document.read_state()), stream_limit(document.stream_limit), tree(document) {
    tree.document = nullptr;
  }

  bool reads_as(const quarn_cos::document::Document& document) const {
    return stream_limit == document.stream_limit && state.matches(document);
  }

  // Walks on until page `index` has been passed or the walk is over.
  void reach(const quarn_cos::document::Document& document, std::size_t index) {
    tree.document = &document;
    while (!ended && pages.size() <= index) {
      auto ref = tree.next_id();
      if (!ref) {
        ended = true;
        break;
      }
      // The level the page was found in: what its ancestors define.
      pages.push_back(WalkedPage{*ref, tree.stack.back().inherited});
    }
    tree.document = nullptr;
  }
};

// The walk of the state last asked about, lent to one request at a time: a
// request on another thread meanwhile walks on its own. It holds what that
// state's overlay held until a request about another state replaces it.
std::mutex paused_lock;
std::unique_ptr<PausedWalk> paused;

std::unique_ptr<PausedWalk> borrow_walk(const quarn_cos::document::Document& document) {
  {
    std::lock_guard lock(paused_lock);
    if (paused && paused->reads_as(document)) return std::move(paused);
  }
  return std::make_unique<PausedWalk>(document);
}

void return_walk(std::unique_ptr<PausedWalk> walk) {
  std::lock_guard lock(paused_lock);
  paused = std::move(walk);
}

// The page as a walk's next() copies it out, charging the same budget for
// what it inherits; none when the budget is spent (the walk would stop
// there) or the page's object can no longer be read.
std::optional<quarn_model::Page> page_of(const quarn_cos::document::Document& document, const WalkedPage& walked,
                                         std::size_t& budget, bool& spent) {
  auto read = document.try_get_reference(walked.ref.num, walked.ref.generation);
  if (!read || !*read) return std::nullopt;
  const Dict* own = (*read)->dict_or_stream_dict();
  if (!own) return std::nullopt;
  quarn_model::Page page{*own, walked.ref};
  for (std::size_t i = 0; i < quarn_model::kInheritable.size(); ++i) {
    if (page.dict.contains(quarn_model::kInheritable[i]) || !walked.inherited[i]) continue;
    const auto& [node, cost] = *walked.inherited[i];
    if (budget < cost) {
      spent = true;
      return std::nullopt;
    }
    budget -= cost;
    const Dict* source = node->dict_or_stream_dict();
    if (const Object* value = source ? source->get(quarn_model::kInheritable[i]) : nullptr)
      page.dict.set(quarn_model::kInheritable[i], *value);
  }
  return page;
}

}  // namespace

std::vector<std::uint8_t> page_backdrops(const quarn_cos::document::Document& document,
                                         const std::vector<std::size_t>& pages) {
  // A dialog checks a long document a batch at a time: each page asked for
  // is reached from its own object where the tree allows, so a batch near
  // the end costs no more than one at the start.
  if (const auto* list = document.pages_as_opened()) {
    std::vector<std::uint8_t> out;
    out.reserve(pages.size());
    for (std::size_t page : pages) {
      if (page >= list->pages.size()) {
        out.push_back(kNone);
        continue;
      }
      auto found = page_by_parents(document, *list, list->pages[page]);
      if (!found) break;
      out.push_back(code_of(scan_page(document, &*found, std::nullopt)));
    }
    if (out.size() == pages.size()) return out;
  }
  // Otherwise the tree is walked once per document state, as far as the
  // furthest page asked for, and the walk is kept for the next request.
  // Only the pages asked for are copied out with what they inherit, within
  // a budget of their own as a fresh walk would give them.
  std::vector<std::size_t> wanted(pages);
  std::sort(wanted.begin(), wanted.end());
  wanted.erase(std::unique(wanted.begin(), wanted.end()), wanted.end());
  std::vector<std::uint8_t> codes(wanted.size(), kNone);
  if (!wanted.empty()) {
    auto walk = borrow_walk(document);
    walk->reach(document, wanted.back());
    std::size_t budget = quarn_model::kInheritBudget;
    bool spent = false;
    for (std::size_t w = 0; w < wanted.size() && wanted[w] < walk->pages.size() && !spent; ++w) {
      auto page = page_of(document, walk->pages[wanted[w]], budget, spent);
      if (page) codes[w] = code_of(scan_page(document, &*page, std::nullopt));
    }
    return_walk(std::move(walk));
  }
  std::vector<std::uint8_t> out;
  out.reserve(pages.size());
  for (std::size_t page : pages)
    out.push_back(codes[std::lower_bound(wanted.begin(), wanted.end(), page) - wanted.begin()]);
  return out;
}

std::vector<std::size_t> backdrops_left_off(const quarn_cos::document::Document& document) {
  std::vector<std::size_t> out;
  auto pages = quarn_model::pages(document);
  for (std::size_t i = 0; i < pages.size(); ++i) {
    const Object* contents = pages[i].dict.get("Contents");
    if (!contents) continue;
    std::vector<Object> entries;
    auto resolved = document.resolve(*contents);
    if (auto array = resolved->as_array())
      entries = *array;
    else
      entries.push_back(*contents);
    bool kept_off = false, background = false;
    for (const auto& entry : entries) {
      auto object = document.resolve(entry);
      const Dict* dict = object->dict_or_stream_dict();
      if (!dict) continue;
      if (dict->contains("TQBackdrop")) kept_off = true;
      if (dict->name("TQMark") == "Background") background = true;
    }
    if (kept_off && !background) out.push_back(i);
  }
  return out;
}

}  // namespace quarn_edit::backdrop
