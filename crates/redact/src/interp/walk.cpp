// The redaction walk: a device of the content interpreter that records, per
// content (the page's joined streams, or one form), byte-range edits of the
// operators to cut, so that everything it leaves stays byte for byte.
//
// Forms are walked by the device itself (enter_form answers false) with a
// nested interpreter run from the drawing state: it needs each form's
// decoded bytes to splice, the parser's damage report for them, and its own
// limits on nesting (a deeper form goes) and on form count (charged to the
// page decode budget, whose exhaustion fails the run).

#include "quarn_redact/interp.hpp"

#include <fmt/format.h>

#include <algorithm>
#include <atomic>
#include <array>
#include <cmath>
#include <deque>
#include <limits>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "extract.hpp"
#include "numbers.hpp"
#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_model/read.hpp"
#include "quarn_redact/image.hpp"
#include "quarn_redact/prune.hpp"
#include "quarn_redact/tags.hpp"
#include "quarn_redact/type3.hpp"
#include "text_cut.hpp"

namespace quarn_redact::interp {

namespace {

using quarn_content::Carry;
using quarn_content::GraphicsState;
using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::OpCode;
using quarn_content::Rect;
using quarn_cos::document::Document;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjRef;

// Forms within forms one walk follows; a deeper form is removed.
constexpr std::size_t kMaxFormDepth = 50;
// Form draws one page walk follows, each one unit of the page decode
// budget's count (forms that each draw the next twice would otherwise be
// walked 2^50 times). The sentence names this figure, whatever the budget.
constexpr std::uint64_t kMaxForms = 50000;
// Operators one parse of a content holds.
constexpr std::size_t kMaxOps = 2000000;
// q operators open at once that the interpreter saves.
constexpr std::size_t kMaxSaved = 4096;
// How far outside the marks the shading fence's outer square reaches.
constexpr double kFenceLimit = 1e6;
constexpr double kFenceOuter = 1000010;
// Verification's allowance for the rounding of rewritten adjustments.
constexpr double kVerifySlack = 1e-5;
// Operators looked through after a text that lost every glyph, for where
// the text position it moved is set afresh; past them it is taken as used.
constexpr std::size_t kTextLookahead = 4096;

// A rebuilt form leaves these behind: its data is new (filters, lengths,
// external data), and the private, editing and print-production entries
// describe content that may be gone.
constexpr std::string_view kDroppedFormKeys[] = {"Length", "Filter",   "DecodeParms", "DL",  "F",   "FFilter",
                                                 "FDecodeParms", "TQAdded", "PieceInfo", "Metadata", "OPI", "Ref"};
// Property-list entries that may spell out cut content.
constexpr std::string_view kTextKeys[] = {"ActualText", "Alt", "E", "T"};
constexpr double kSqrt2 = 1.4142135623730951;
constexpr double kInf = std::numeric_limits<double>::infinity();

std::atomic<std::uint64_t> g_leave_next{0};

// Whether the test hook keeps this item.
bool left_for_test() {
  std::uint64_t n = g_leave_next.load();
  while (n > 0)
    if (g_leave_next.compare_exchange_weak(n, n - 1)) return true;
  return false;
}

std::string written(const Op& op) {
  quarn_cos::Buffer out;
  quarn_content::write_op(op, out);
  return std::string(out.begin(), out.end());
}

Dict res_dict(const Document& document, const Dict& resources, std::string_view key) {
  return prune::category(document, resources, key);
}

std::vector<std::string> keys_of(const Dict& dict) {
  std::vector<std::string> out;
  out.reserve(dict.size());
  for (const auto& entry : dict) out.push_back(entry.first);
  return out;
}

// The content's operators; none when there are more than one parse holds.
std::optional<quarn_content::Parsed> parse_capped(const quarn_content::Pieces& pieces) {
  return pieces.parse_at_most(kMaxOps);
}

void widen(Rect& box, std::array<double, 2> p) {
  box.x0 = std::fmin(box.x0, p[0]);
  box.y0 = std::fmin(box.y0, p[1]);
  box.x1 = std::fmax(box.x1, p[0]);
  box.y1 = std::fmax(box.y1, p[1]);
}

Rect empty_box() { return {kInf, kInf, -kInf, -kInf}; }

Rect intersect(const Rect& a, const Rect& b) {
  return {std::fmax(a.x0, b.x0), std::fmax(a.y0, b.y0), std::fmin(a.x1, b.x1), std::fmin(a.y1, b.y1)};
}

// A path's subpaths as point lists in user space: curves with their control
// points (a curve lies within their hull), a rectangle as its four corners.
struct Subpath {
  std::vector<std::array<double, 2>> points;
  bool closed = false;
};

std::vector<Subpath> subpaths(const quarn_content::Path& path) {
  using Kind = quarn_content::Segment::Kind;
  std::vector<Subpath> out;
  auto open = [&]() -> Subpath& {
    if (out.empty() || out.back().closed) out.emplace_back();
    return out.back();
  };
  for (const auto& s : path.segments) {
    switch (s.kind) {
      case Kind::Move:
        if (out.empty() || !out.back().points.empty() || out.back().closed) out.emplace_back();
        out.back().points.push_back(s.p[0]);
        break;
      case Kind::Line:
        open().points.push_back(s.p[0]);
        break;
      case Kind::Curve: {
        Subpath& sub = open();
        for (const auto& p : s.p) sub.points.push_back(p);
        break;
      }
      case Kind::Close:
        if (!out.empty()) out.back().closed = true;
        break;
      case Kind::Rect: {
        const double x = s.p[0][0], y = s.p[0][1], w = s.p[1][0], h = s.p[1][1];
        out.push_back({{{x, y}, {x + w, y}, {x + w, y + h}, {x, y + h}}, true});
        break;
      }
    }
  }
  return out;
}

// Where an operator's name ends: the content stream holding its name holds
// the operator.
std::uint64_t last_byte(const Op& op) { return op.end == 0 ? 0 : op.end - 1; }

Rect page_box(const std::vector<Subpath>& subs, const Matrix& ctm) {
  Rect box = empty_box();
  for (const auto& sub : subs)
    for (const auto& p : sub.points) widen(box, ctm.apply(p[0], p[1]));
  return box;
}

// How far, in line widths, a stroke can reach past the path's points: half
// a width, more at square caps and at miter joins below the miter limit.
double stroke_reach(const std::vector<Subpath>& subs, const GraphicsState& gs) {
  double factor = gs.line_cap == 2 ? kSqrt2 : 1.0;
  if (gs.line_join != 0) return factor / 2;
  const double limit = gs.miter_limit;
  for (const auto& sub : subs) {
    std::vector<std::array<double, 2>> p;
    for (const auto& q : sub.points)
      if (p.empty() || p.back() != q) p.push_back(q);
    if (sub.closed && p.size() > 1 && p.front() == p.back()) p.pop_back();
    const std::size_t n = p.size();
    if (n < 3 && !(sub.closed && n >= 2)) continue;
    for (std::size_t i = 0; i < n; ++i) {
      if (!sub.closed && (i == 0 || i + 1 == n)) continue;
      const auto& v = p[i];
      const auto& a = p[(i + n - 1) % n];
      const auto& b = p[(i + 1) % n];
      const double ux = a[0] - v[0], uy = a[1] - v[1], wx = b[0] - v[0], wy = b[1] - v[1];
      const double lu = std::hypot(ux, uy), lw = std::hypot(wx, wy);
      if (!(lu > 0) || !(lw > 0)) continue;
      const double cosine = std::clamp((ux * wx + uy * wy) / (lu * lw), -1.0, 1.0);
      const double half_sine = std::sqrt((1 - cosine) / 2);
      const double miter = half_sine > 0 ? 1 / half_sine : kInf;
      // Past the limit the join is bevelled, within half a width.
      if (miter <= limit) factor = std::max(factor, miter);
    }
  }
  return factor / 2;
}

// Which way round a rectangle's outline runs from its lower-left corner:
// along the bottom edge first, or up the left edge first.
enum class Turn { BottomFirst, LeftFirst };

// The page-space rectangle `box` as a closed path in the user space of
// `ctm`: none when that space can't be inverted. Under the even-odd rule
// either turn clips the same; the fence around a mark runs up its left
// edge first, opposite to the outer square.
std::optional<std::string> rect_path(const Rect& box, const Matrix& inverse, Turn turn = Turn::BottomFirst) {
  const std::array<std::array<double, 2>, 4> corners =
      turn == Turn::BottomFirst
          ? std::array<std::array<double, 2>, 4>{{{box.x0, box.y0}, {box.x1, box.y0}, {box.x1, box.y1}, {box.x0, box.y1}}}
          : std::array<std::array<double, 2>, 4>{{{box.x0, box.y0}, {box.x0, box.y1}, {box.x1, box.y1}, {box.x1, box.y0}}};
  std::string out;
  for (std::size_t i = 0; i < 4; ++i) {
    auto p = inverse.apply(corners[i][0], corners[i][1]);
    if (!std::isfinite(p[0]) || !std::isfinite(p[1])) return std::nullopt;
    out += written(Op::make(i == 0 ? "m" : "l", {content_number(p[0]), content_number(p[1])}));
  }
  out += written(Op::make("h", {}));
  return out;
}

bool type3_without_resources(const Document& document, const quarn_content::Font& font) {
  if (!font.found || !font.dict || font.dict->name("Subtype") != "Type3") return false;
  const Object* resources = font.dict->get("Resources");
  if (!resources) return true;
  return document.resolve(*resources)->is_null();
}

// Items found in verify mode, by kind, for the refusal's log line.
struct Found {
  std::uint64_t glyphs = 0, inline_images = 0, xobjects = 0, forms = 0;
};

// One content being walked: the page's, or a form's.
struct Frame {
  std::span<const Op> ops;
  // The page's content streams the operators come from; none for a form,
  // whose content is one stream.
  const quarn_content::Pieces* pieces = nullptr;
  Dict resources;
  // The resources' XObject dictionary, with the names drawn anew entered.
  Dict xobjects;
  std::vector<std::string> pattern_names;
  // Its pattern names are the page's (the page itself, or forms that read
  // the page's resources): only those join the output's pattern lists.
  bool page_patterns = true;
  // Where a form's BBox clips its drawing, in page space.
  Rect clip = {-kInf, -kInf, kInf, kInf};
  // Operator index -> replacement text (a space for an operator dropped).
  std::map<std::size_t, std::string> edits;
  std::vector<std::pair<std::string, ObjRef>> new_xobjects;
  std::vector<std::string> removed_names;
  // Path-construction operators since the last painting operator.
  std::vector<std::size_t> path_ops;
  struct Section {
    std::size_t op = 0;
    bool touched = false;
  };
  std::vector<Section> open;
  // Marked-content operators whose sections lost something.
  std::vector<std::size_t> touched;
  // The Tf whose font is in use, per q level of this content; none where
  // the font came with the content's state or from an ExtGState.
  std::vector<std::optional<std::size_t>> selectors{std::nullopt};
  // Tf operators whose font something still shows, or may show.
  std::set<std::size_t> shown_fonts;
  // Texts that lost every glyph, with the Tf their font came from and what
  // the operator does before showing (the new line of ' and ").
  struct Emptied {
    std::size_t op = 0;
    std::optional<std::size_t> selector;
    std::string line_start;
  };
  std::vector<Emptied> emptied;
};

class Walker final : public quarn_content::Device {
 public:
  Walker(Document& document, Scope& scope, Output& out) : doc_(document), scope_(scope), out_(out) {}

  void walk_page(std::span<const Op> ops, const quarn_content::Pieces& pieces, const Dict& resources);
  Frame& page_frame() { return frames_.front(); }
  void describe_found();

  void before(std::size_t index, const Op& op, const GraphicsState& gs) override;
  void after(std::size_t index, const Op& op, const GraphicsState& gs) override;
  void text(const quarn_content::TextRun& run) override;
  void path(const quarn_content::PathPaint& paint) override;
  void image(const quarn_content::ImageDraw& draw) override;
  void shading(const quarn_content::ShadingDraw& draw) override;
  bool enter_form(const quarn_content::FormDraw& draw) override {
    walk_form(draw);
    return false;
  }
  void unsaved(std::size_t, const Op&) override {
    refuse(fmt::format("{} nests q operators more than {} deep, more than a redaction walk follows", where(),
                       kMaxSaved));
  }
  void begin_marked(const quarn_content::Marked& marked) override { frame().open.push_back({marked.op_index}); }
  void end_marked(const quarn_content::Marked&, std::size_t) override {
    Frame& f = frame();
    if (f.open.empty()) return;
    if (f.open.back().touched) f.touched.push_back(f.open.back().op);
    f.open.pop_back();
  }
  void fault(const quarn_content::Fault& fault) override;
  bool done() const override { return out_.refused.has_value(); }

 private:
  Frame& frame() { return frames_.back(); }
  bool page_level() const { return frames_.size() == 1; }
  std::string where() const {
    return scope_.page ? fmt::format("page {}", *scope_.page + 1) : std::string("a marked page");
  }
  void refuse(const std::string& what) {
    if (!out_.refused) out_.refused = RedactError(what + ", so nothing was changed");
  }
  // A failure that fails the run; the latest one is the one reported.
  void note_error(quarn_cos::CosError error) { out_.error = std::move(error); }
  void run(Carry& carry);
  // Records an edit of the current content; the marked-content sections
  // open around it lose something.
  void edit(std::size_t index, std::string replacement, bool touches = true);
  void drop(std::size_t index) { edit(index, " "); }
  void remove_xobject(std::size_t index, std::string name, std::optional<ObjRef> ref);
  void redraw(std::size_t index, std::string old_name, std::optional<ObjRef> old_ref, ObjRef fresh);
  void uses_patterns(const GraphicsState& gs, bool fill, bool stroke);
  void other_xobject(std::size_t index, const Op& op, const GraphicsState& gs);
  void ext_gstate(const Op& op, const GraphicsState& gs);
  void walk_form(const quarn_content::FormDraw& draw);
  void unreadable_form(const quarn_content::FormDraw& draw);
  // The form has no box, or its box in page space meets a mark.
  bool form_may_reach_mark(const quarn_content::FormDraw& draw) const;
  void rebuild_form(const quarn_content::FormDraw& draw, Frame& done, const quarn_content::Pieces& pieces,
                    const std::string& old_bytes);
  void close_sections(Frame& f);
  void scrub_sections(Frame& f);
  // Whether the text's glyphs were all cut (as opposed to kept, or some).
  bool cut_text(const quarn_content::TextRun& run);
  void drop_unshown_fonts(Frame& f);

  Document& doc_;
  Scope& scope_;
  Output& out_;
  // References into a frame stay valid while nested forms push theirs.
  std::deque<Frame> frames_;
  Found found_;
  // The text font before the gs operator being run.
  std::shared_ptr<const quarn_content::Font> font_before_gs_;
  double size_before_gs_ = 0;
};

void Walker::run(Carry& carry) {
  quarn_content::Options options;
  options.max_saved = kMaxSaved;
  // Text shown before any Tf still shows its bytes to a reader.
  options.fallback_before_tf = true;
  // Hidden optional content stays in the file: it is walked as if visible.
  options.skip_hidden = false;
  options.fonts = scope_.fonts;
  // Glyphs are placed where a viewer draws them: an ExtGState's font, a
  // font held in a stream and Tr as a number are followed.
  options.as_drawn = true;
  quarn_content::Interpreter interpreter(doc_, *this, scope_.budget(), options);
  interpreter.run(frame().ops, frame().resources, carry);
}

void Walker::walk_page(std::span<const Op> ops, const quarn_content::Pieces& pieces, const Dict& resources) {
  Frame& f = frames_.emplace_back();
  f.ops = ops;
  f.pieces = &pieces;
  f.resources = resources;
  f.xobjects = res_dict(doc_, resources, "XObject");
  f.pattern_names = keys_of(res_dict(doc_, resources, "Pattern"));
  Carry carry;
  run(carry);
  close_sections(f);
  if (scope_.verify()) return;
  drop_unshown_fonts(f);
  scrub_sections(f);
}

void Walker::edit(std::size_t index, std::string replacement, bool touches) {
  Frame& f = frame();
  f.edits[index] = std::move(replacement);
  if (touches)
    for (auto& section : f.open) section.touched = true;
}

void Walker::remove_xobject(std::size_t index, std::string name, std::optional<ObjRef> ref) {
  frame().removed_names.push_back(std::move(name));
  if (ref) out_.removed_refs.push_back(*ref);
  drop(index);
}

void Walker::redraw(std::size_t index, std::string old_name, std::optional<ObjRef> old_ref, ObjRef fresh) {
  Frame& f = frame();
  std::string name = scope_.fresh_name(f.xobjects);
  f.xobjects.set(name, Object(fresh));
  f.new_xobjects.emplace_back(name, fresh);
  f.removed_names.push_back(std::move(old_name));
  if (old_ref) out_.removed_refs.push_back(*old_ref);
  edit(index, " " + written(Op::make("Do", {Object::name(name)})) + " ");
}

void Walker::uses_patterns(const GraphicsState& gs, bool fill, bool stroke) {
  if (!frame().page_patterns) return;
  if (fill && gs.fill.pattern) out_.painted_patterns.push_back(*gs.fill.pattern);
  if (stroke && gs.stroke.pattern) out_.painted_patterns.push_back(*gs.stroke.pattern);
}

void Walker::close_sections(Frame& f) {
  for (const auto& section : f.open)
    if (section.touched) f.touched.push_back(section.op);
  f.open.clear();
}

// A section that lost content keeps no text describing it: its property
// list is written inline without those entries (a shared Properties entry
// stays as it is for whoever else names it).
void Walker::scrub_sections(Frame& f) {
  std::sort(f.touched.begin(), f.touched.end());
  f.touched.erase(std::unique(f.touched.begin(), f.touched.end()), f.touched.end());
  for (std::size_t index : f.touched) {
    if (index >= f.ops.size() || f.edits.contains(index)) continue;
    const Op& op = f.ops[index];
    if (quarn_content::op_code(op.name) != OpCode::BDC || op.operands.size() < 2) continue;
    Dict properties;
    if (auto name = op.operands[1].as_name()) {
      auto category = quarn_cos::held::dict_entry(doc_, f.resources, "Properties");
      if (!category) continue;
      auto entry = quarn_cos::held::dict_entry(doc_, *category, *name);
      if (!entry) continue;
      properties = *entry;
    } else {
      auto entry = quarn_cos::held::dict_in_place(doc_, op.operands[1]);
      if (!entry) continue;
      properties = *entry;
    }
    bool removed = false;
    for (std::string_view key : kTextKeys) removed = properties.remove(key).has_value() || removed;
    if (!removed) continue;
    Op scrubbed = Op::make("BDC", {op.operands[0], Object(std::move(properties))});
    f.edits[index] = " " + written(scrubbed) + " ";
    ++scope_.counters().marked_content;
  }
}

void Walker::before(std::size_t index, const Op& op, const GraphicsState& gs) {
  const OpCode code = quarn_content::op_code(op.name);
  if (quarn_content::is_path_construction(code) || quarn_content::is_clipping(code)) {
    frame().path_ops.push_back(index);
    return;
  }
  switch (code) {
    case OpCode::cm:
    case OpCode::Tm:
      // Readers disagree on a matrix given more than six operands (some take
      // the first six, some the last), so where the text and paint after it
      // show, and so what a mark drawn over them covers, can't be told.
      if (op.operands.size() > 6)
        refuse(fmt::format("{} sets a {} matrix with {} operands, which readers place differently, so what lies "
                           "under a redaction mark can't be told",
                           where(), op.name, op.operands.size()));
      break;
    case OpCode::scn:
    case OpCode::SCN:
      // Forms' selections are not candidates: their names may be their own.
      if (page_level() && !op.operands.empty())
        if (auto name = op.operands.back().as_name()) out_.colour_patterns.emplace_back(*name);
      break;
    case OpCode::Do:
      // A form may show text in the font it inherits.
      if (const auto& selector = frame().selectors.back()) frame().shown_fonts.insert(*selector);
      uses_patterns(gs, true, true);
      other_xobject(index, op, gs);
      break;
    case OpCode::gs:
      font_before_gs_ = gs.text.font;
      size_before_gs_ = gs.text.size;
      break;
    default:
      break;
  }
}

void Walker::after(std::size_t index, const Op& op, const GraphicsState& gs) {
  // The font selections follow q and Q as the interpreter's state does.
  auto& selectors = frame().selectors;
  while (selectors.size() < gs.depth + 1) selectors.push_back(selectors.back());
  while (selectors.size() > gs.depth + 1) selectors.pop_back();
  switch (quarn_content::op_code(op.name)) {
    case OpCode::Tf:
      selectors.back() = index;
      break;
    case OpCode::gs:
      if (gs.text.font != font_before_gs_ || gs.text.size != size_before_gs_) selectors.back() = std::nullopt;
      font_before_gs_.reset();
      ext_gstate(op, gs);
      break;
    default:
      break;
  }
}

void Walker::ext_gstate(const Op& op, const GraphicsState& gs) {
  if (op.operands.empty()) return;
  auto name = op.operands[0].as_name();
  if (!name) return;
  auto category = quarn_cos::held::dict_entry(doc_, frame().resources, "ExtGState");
  if (!category) return;
  auto dict = quarn_cos::held::dict_entry(doc_, *category, *name);
  if (!dict) return;
  if (!dict->contains("SMask") || !gs.soft_mask || scope_.marks().empty()) return;
  // The mask's group draws content of its own, which the walk can't cut.
  auto mask = quarn_cos::held::dict_in_place(doc_, *gs.soft_mask);
  if (!mask) return;
  auto group = quarn_cos::held::stream_entry(doc_, *mask, "G");
  if (!group) return;
  bool under = true;
  auto box = verify::extract::bbox_of(doc_, group->dict);
  auto matrix = verify::extract::matrix_of(doc_, group->dict);
  if (const auto* rect = std::get_if<Rect>(&box); rect && matrix)
    under = scope_.meets(matrix->then(gs.soft_mask_ctm.value_or(gs.ctm)).bbox(*rect));
  if (under) refuse(fmt::format("{} paints through a soft mask whose group lies under a redaction mark, and what "
                                "the mask draws can't be cut from it",
                                where()));
}

// XObjects that are neither images nor forms (the interpreter draws none
// of them): removed when they may reach a mark, which an unusable box or
// matrix can't rule out.
void Walker::other_xobject(std::size_t index, const Op& op, const GraphicsState& gs) {
  if (op.operands.empty()) return;
  auto name = op.operands.back().as_name();
  if (!name) return;
  const Object* value = frame().xobjects.get(*name);
  if (!value) return;
  auto held = quarn_model::read(doc_, *value);
  if (!held) {
    // What can't be loaded may draw anything.
    out_.unreadable = true;
    return;
  }
  const auto* stream = (*held)->as_stream();
  if (!stream) return;
  auto subtype = stream->dict.name("Subtype");
  if (subtype == "Image" || subtype == "Form") return;
  auto box = verify::extract::bbox_of(doc_, stream->dict);
  auto matrix = verify::extract::matrix_of(doc_, stream->dict);
  bool under = std::holds_alternative<verify::extract::Invalid>(box) || !matrix ||
               scope_.meets(gs.ctm.bbox({0, 0, 1, 1}));
  if (const auto* rect = std::get_if<Rect>(&box); !under && rect)
    under = scope_.meets(matrix->then(gs.ctm).bbox(*rect));
  if (!under) return;
  if (scope_.verify()) {
    ++out_.found;
    ++found_.xobjects;
    return;
  }
  ++scope_.counters().xobjects_removed;
  remove_xobject(index, std::string(*name), value->as_ref());
}

void Walker::fault(const quarn_content::Fault& fault) {
  using Kind = quarn_content::Fault::Kind;
  // Forms are walked here, so the interpreter's own form limits are never
  // reached; should they be, nothing past them was walked.
  if (fault.kind == Kind::FormCycle || fault.kind == Kind::FormTooDeep || fault.kind == Kind::TooManyForms)
    refuse(fmt::format("{} draws forms that a redaction walk can't follow completely", where()));
  else if (fault.kind == Kind::TooComplex)
    refuse(fmt::format("{} is too complex for a redaction walk ({})", where(), fault.message));
}

void Walker::text(const quarn_content::TextRun& run) {
  Frame& f = frame();
  const std::optional<std::size_t> selector = f.selectors.back();
  if (cut_text(run))
    f.emptied.push_back({run.op_index, selector, text::line_start(run)});
  else if (selector)
    f.shown_fonts.insert(*selector);
}

bool Walker::cut_text(const quarn_content::TextRun& run) {
  const auto& gs = run.state;
  const auto mode = gs.text.render_mode;
  uses_patterns(gs, mode == 0 || mode == 2 || mode == 4 || mode == 6, mode == 1 || mode == 2 || mode == 5 || mode == 6);
  const quarn_content::Font* font = run.font;
  if (!font) return false;
  if (type3_without_resources(doc_, *font)) {
    // Its glyph procedures paint with whatever patterns the content has.
    out_.type3_drew = true;
    if (frame().page_patterns)
      out_.painted_patterns.insert(out_.painted_patterns.end(), frame().pattern_names.begin(),
                                   frame().pattern_names.end());
  }
  if (scope_.marks().empty()) return false;
  const bool shows = std::any_of(run.items.begin(), run.items.end(), [](const Object& item) {
    const auto* s = item.as_string();
    return s && !s->bytes.empty();
  });
  if (run.vertical() || font->writing_mode_error) {
    // Vertical glyph boxes are not told here; the page is refused.
    if (shows && !scope_.verify()) out_.vertical = true;
    return false;
  }
  const auto& metrics = *font->metrics;
  const double slack = scope_.verify() ? kVerifySlack : 0;
  std::vector<bool> doomed(run.glyphs.size(), false);
  std::uint64_t cut = 0;
  for (std::size_t g = 0; g < run.glyphs.size(); ++g) {
    const auto& glyph = run.glyphs[g];
    if (text::covered(text::rendering(run, glyph), glyph.width, metrics.ascent, metrics.descent, scope_.marks(),
                      slack)) {
      doomed[g] = true;
      ++cut;
    }
  }
  if (cut == 0) return false;
  if (scope_.verify()) {
    out_.found += cut;
    found_.glyphs += cut;
    return false;
  }
  if (left_for_test()) return false;
  auto replacement = text::without(run, doomed);
  if (!replacement) {
    refuse(fmt::format("{} shows text under a redaction mark whose spacing can't be kept when its glyphs are cut",
                       where()));
    return false;
  }
  edit(run.op_index, " " + *replacement + " ");
  scope_.counters().glyphs_cut += cut;
  return cut == run.glyphs.size();
}

void Walker::path(const quarn_content::PathPaint& paint) {
  Frame& f = frame();
  const std::vector<std::size_t> ops = std::move(f.path_ops);
  f.path_ops.clear();
  const GraphicsState& gs = paint.state;
  const bool painted = paint.stroke || paint.fill;
  const bool clip = paint.clip_even_odd.has_value();
  const auto subs = subpaths(paint.path);
  const Rect box = page_box(subs, gs.ctm);
  const bool has_points = box.x0 <= box.x1 && box.y0 <= box.y1;
  // One box of all the path's points decides for the whole path, whichever
  // subpath lies where; an unpainted path (n) is never cut. A stroke's ink
  // reaches past its points, so a stroked path's box takes in its width:
  // a bar of a chart drawn as one thick line, or a rule straight through a
  // mark (whose points alone make a box with no area), would otherwise stay
  // readable under the mark.
  const bool under = has_points && scope_.meets(box);
  bool inked = under;
  if (paint.stroke && has_points && !inked) {
    const double width = std::fabs(gs.line_width.value_or(1.0));
    const double reach = (std::isfinite(width) ? width * stroke_reach(subs, gs) : kInf) + 0.01;
    Rect ink = empty_box();
    for (const auto& sub : subs)
      for (const auto& p : sub.points)
        for (double dx : {-reach, reach})
          for (double dy : {-reach, reach}) widen(ink, gs.ctm.apply(p[0] + dx, p[1] + dy));
    inked = scope_.meets(ink);
  }
  const bool meets = painted && inked;
  // The check counts what stays readable under a mark: a path the rewrite
  // kept there is a clip fenced off, or paint that shows nothing of the text.
  if (scope_.verify()) return;
  // A clip under a mark that covers it keeps only its box: its outline may
  // trace what lies under the mark (text turned into clipping paths, say).
  // A single rectangle tells no more than a box: it stays as it is written.
  std::optional<std::string> as_box;
  const bool single_rect =
      paint.path.segments.size() == 1 && paint.path.segments[0].kind == quarn_content::Segment::Kind::Rect;
  if (clip && under && !single_rect && scope_.covered(box))
    if (auto inverse = gs.ctm.invert())
      if (auto outline = rect_path(box, *inverse))
        as_box = *outline + written(Op::make(*paint.clip_even_odd ? "W*" : "W", {})) + written(Op::make("n", {}));
  if (meets && left_for_test()) return;
  if (meets) ++scope_.counters().paths_dropped;
  if (as_box) {
    for (std::size_t i : ops) drop(i);
    edit(paint.op_index, " " + *as_box + " ");
    return;
  }
  if (!meets) {
    uses_patterns(gs, paint.fill, paint.stroke);
    return;
  }
  // A clip that one mark covers stays in force for what follows; only the
  // paint goes.
  if (clip && has_points && scope_.covered(box)) {
    edit(paint.op_index, " n ");
    return;
  }
  // Otherwise the path goes whole with its paint, a clip among it: cut down
  // to some subpaths, a fill would change shape and a clip would hide what
  // it let through elsewhere. Operators an earlier content stream holds
  // stay in it; when they build more than a start point, an n ends the path
  // in their place, so that the next painting operator does not paint them.
  bool carried = false;
  for (std::size_t i : ops) {
    if (f.pieces && i < f.ops.size() && paint.op_index < f.ops.size() &&
        f.pieces->piece_of(last_byte(f.ops[i])) < f.pieces->piece_of(last_byte(f.ops[paint.op_index]))) {
      carried = carried || quarn_content::op_code(f.ops[i].name) != OpCode::m;
      continue;
    }
    drop(i);
  }
  if (carried)
    edit(paint.op_index, " n ");
  else
    drop(paint.op_index);
}

void Walker::image(const quarn_content::ImageDraw& draw) {
  const Rect box = draw.state.ctm.bbox({0, 0, 1, 1});
  if (draw.inline_dict) {
    uses_patterns(draw.state, true, false);
    if (!scope_.meets(box)) return;
    if (scope_.verify()) {
      ++out_.found;
      ++found_.inline_images;
      return;
    }
    ++scope_.counters().images_removed;
    drop(draw.op_index);
    return;
  }
  // Image samples under a mark were cleared in place: the check does not
  // count images.
  if (!draw.stream || !scope_.meets(box) || scope_.verify()) return;
  if (left_for_test()) return;
  if (scope_.covered(box)) {
    ++scope_.counters().images_removed;
    remove_xobject(draw.op_index, draw.name, draw.ref);
    return;
  }
  auto result = image::clear(doc_, *draw.stream, draw.state.ctm, scope_.marks(), scope_.images());
  if (std::holds_alternative<image::NotClearable>(result)) {
    ++scope_.counters().images_removed;
    remove_xobject(draw.op_index, draw.name, draw.ref);
  } else if (!std::holds_alternative<image::Unchanged>(result)) {
    auto& cleared = std::get<image::Cleared>(result);
    ObjRef fresh = doc_.add(Object(std::move(cleared.stream)));
    ++scope_.counters().images_cleared;
    redraw(draw.op_index, draw.name, draw.ref, fresh);
  }
}

// A shading paints the whole clip (its BBox bounding it further). Every
// shading of a marked page is fenced off from every mark by even-odd clips,
// whether or not it reaches one, so that it paints everywhere but there.
void Walker::shading(const quarn_content::ShadingDraw& draw) {
  // A shading carries no text: the check keeps it uncounted.
  if (scope_.verify()) return;
  const GraphicsState& gs = draw.state;
  Rect extent = frame().clip;
  for (const auto& clip : gs.clips) extent = intersect(extent, page_box(subpaths(clip->path), clip->ctm));
  const Dict* dict = draw.shading ? draw.shading->dict_or_stream_dict() : nullptr;
  if (dict)
    if (auto box = verify::extract::bbox_of(doc_, *dict); std::holds_alternative<Rect>(box))
      extent = intersect(extent, gs.ctm.bbox(std::get<Rect>(box)));
  // All a shading one mark covers can paint lies under it: fenced, it would
  // paint nothing and still be read from the file, so it goes whole.
  if (scope_.covered(extent)) {
    ++scope_.counters().shadings_dropped;
    drop(draw.op_index);
    return;
  }
  // A space that can't be inverted places no point of the shading: it
  // stays as it is.
  auto inverse = gs.ctm.invert();
  if (!inverse) return;
  std::string fenced = written(Op::make("q", {}));
  const Rect outer{-kFenceOuter, -kFenceOuter, kFenceOuter, kFenceOuter};
  for (const Area& mark : scope_.marks()) {
    if (!(std::fmax(mark[0], -kFenceLimit) < std::fmin(mark[2], kFenceLimit)) ||
        !(std::fmax(mark[1], -kFenceLimit) < std::fmin(mark[3], kFenceLimit)))
      continue;
    auto a = rect_path(outer, *inverse);
    auto b = rect_path({mark[0], mark[1], mark[2], mark[3]}, *inverse, Turn::LeftFirst);
    if (!a || !b) {
      // A mark whose corners have no place in user space can't be fenced.
      ++scope_.counters().shadings_dropped;
      drop(draw.op_index);
      return;
    }
    fenced += *a + *b + written(Op::make("W*", {})) + written(Op::make("n", {}));
  }
  fenced += written(draw.op) + written(Op::make("Q", {}));
  edit(draw.op_index, " " + fenced + " ");
}

// Whether what the text at `index` moved the text position by is lost
// before any later text is placed from it: a new line or text object sets
// the position afresh (one inside a later q ... Q does not count, Q may
// bring the moved position back). Texts that lost every glyph themselves
// are looked through.
bool moves_nothing_later(const Frame& f, std::size_t index, const std::set<std::size_t>& emptied) {
  std::size_t depth = 0;
  const std::size_t end = std::min(f.ops.size(), index + 1 + kTextLookahead);
  for (std::size_t j = index + 1; j < end; ++j) {
    switch (quarn_content::op_code(f.ops[j].name)) {
      case OpCode::BT:
      case OpCode::Td:
      case OpCode::TD:
      case OpCode::T_star:
      case OpCode::Tm:
      case OpCode::quote:
      case OpCode::dquote:
        if (depth == 0) return true;
        break;
      case OpCode::Tj:
      case OpCode::TJ:
        if (!emptied.contains(j)) return false;
        break;
      case OpCode::q:
        ++depth;
        break;
      case OpCode::Q:
        if (depth > 0) --depth;
        break;
      default:
        break;
    }
  }
  return end == f.ops.size();
}

// A Tf of a Type 3 font whose every text lost all its glyphs selects a font
// that nothing shows any more: it goes with those texts, so that the font's
// resource entry can go too and the file keeps no trace of the font being
// used there. Other fonts' entries stay whatever the content does, so their
// Tf stays as well. Only where nothing later is placed from the positions
// those texts moved: their adjustments are sized by that Tf, and text after
// them would shift without it.
void Walker::drop_unshown_fonts(Frame& f) {
  std::set<std::size_t> emptied_ops;
  for (const auto& e : f.emptied) emptied_ops.insert(e.op);
  const Dict fonts = res_dict(doc_, f.resources, "Font");
  auto selects_type3 = [&](std::size_t tf) {
    const Op& op = f.ops[tf];
    auto name = op.operands.empty() ? std::nullopt : op.operands[0].as_name();
    const Object* value = name ? fonts.get(*name) : nullptr;
    return value && type3::is_type3_font(doc_, *value);
  };
  std::map<std::size_t, std::vector<const Frame::Emptied*>> by_font;
  std::set<std::size_t> kept = f.shown_fonts;
  for (const auto& e : f.emptied) {
    if (!e.selector || kept.contains(*e.selector)) continue;
    if (!selects_type3(*e.selector)) {
      kept.insert(*e.selector);
      continue;
    }
    if (!moves_nothing_later(f, e.op, emptied_ops)) {
      kept.insert(*e.selector);
      by_font.erase(*e.selector);
      continue;
    }
    by_font[*e.selector].push_back(&e);
  }
  for (const auto& [tf, texts] : by_font) {
    f.edits[tf] = " ";
    for (const Frame::Emptied* e : texts) f.edits[e->op] = " " + e->line_start + " ";
  }
}

void Walker::walk_form(const quarn_content::FormDraw& draw) {
  if (out_.refused) return;
  // A form past the nesting limit goes when it may reach a mark (kept in
  // verify mode): a chain of forms, or a form drawing itself, ends there.
  if (frames_.size() > kMaxFormDepth) {
    if (scope_.verify() || !form_may_reach_mark(draw)) return;
    ++scope_.counters().xobjects_removed;
    remove_xobject(draw.op_index, draw.name, draw.ref);
    return;
  }
  auto& budget = scope_.budget();
  std::expected<quarn_cos::Buffer, quarn_cos::CosError> decoded = std::unexpected(
      quarn_cos::CosError::decode(fmt::format("the page draws more than {} form XObjects", kMaxForms)));
  if (budget.count > 0) {
    --budget.count;
    decoded = budget.decode_strict(*draw.stream);
  }
  if (!decoded) {
    if (budget.remaining > 0 && budget.count > 0) {
      unreadable_form(draw);
    } else if (scope_.verify()) {
      // What the budget no longer lets the check read may still be there.
      ++out_.found;
      ++found_.forms;
    } else {
      // The page's budget is spent: the run fails, and the Do stays.
      note_error(std::move(decoded.error()));
    }
    return;
  }
  const std::string old_bytes(decoded->begin(), decoded->end());
  const auto pieces = quarn_content::Pieces::join(std::vector<std::string>{old_bytes});
  auto parsed = parse_capped(pieces);
  if (!parsed) {
    refuse(fmt::format("{} draws a form of more than {} operators, more than a redaction walk follows", where(),
                       kMaxOps));
    return;
  }
  // An inline image whose end was searched for may have swallowed
  // operators, or left data to be read as operators.
  if (parsed->searched_images > 0) {
    unreadable_form(draw);
    return;
  }

  Frame inner;
  inner.ops = parsed->ops;
  bool own = false;
  if (const Object* value = draw.stream->dict.get("Resources")) {
    auto held = quarn_model::read(doc_, *value);
    if (!held) {
      out_.unreadable = true;
      return;
    }
    if (const Dict* d = (*held)->dict_or_stream_dict()) {
      inner.resources = *d;
      own = true;
    }
  }
  if (!own) inner.resources = frame().resources;
  inner.xobjects = res_dict(doc_, inner.resources, "XObject");
  inner.pattern_names = keys_of(res_dict(doc_, inner.resources, "Pattern"));
  inner.page_patterns = !own && frame().page_patterns;
  const Matrix placed = draw.matrix.then(draw.state.ctm);
  inner.clip = frame().clip;
  if (draw.bbox) inner.clip = intersect(inner.clip, placed.bbox(*draw.bbox));

  Carry carry;
  carry.state = draw.state;
  carry.state.ctm = placed;
  carry.state.depth = 0;
  frames_.push_back(std::move(inner));
  run(carry);
  Frame done = std::move(frames_.back());
  frames_.pop_back();
  if (scope_.verify() || out_.refused) return;
  close_sections(done);
  drop_unshown_fonts(done);
  scrub_sections(done);
  if (done.edits.empty()) return;
  rebuild_form(draw, done, pieces, old_bytes);
}

// A form whose content can't be read completely: one that may reach a mark
// (its box meets one, or it has none) is removed; one whose box lies away
// from every mark can't be shown to draw nothing there, nor be removed
// without changing the page beyond the marks.
bool Walker::form_may_reach_mark(const quarn_content::FormDraw& draw) const {
  return !draw.bbox || scope_.meets(draw.matrix.then(draw.state.ctm).bbox(*draw.bbox));
}

void Walker::unreadable_form(const quarn_content::FormDraw& draw) {
  if (!form_may_reach_mark(draw)) {
    out_.unreadable = true;
    return;
  }
  // The check keeps it: only a form the page's budget could no longer
  // read is counted.
  if (scope_.verify()) return;
  ++scope_.counters().xobjects_removed;
  remove_xobject(draw.op_index, draw.name, draw.ref);
}

// The changed form becomes a new object (the stored one may be drawn
// elsewhere), with resources pruned of what only the cut content drew.
void Walker::rebuild_form(const quarn_content::FormDraw& draw, Frame& done, const quarn_content::Pieces& pieces,
                          const std::string& old_bytes) {
  std::vector<quarn_content::Edit> edits;
  edits.reserve(done.edits.size());
  for (const auto& [index, replacement] : done.edits)
    edits.push_back({done.ops[index].start, done.ops[index].end, replacement});
  auto spliced = pieces.splice(edits);
  const std::string bytes = spliced.empty() ? std::string() : std::move(spliced[0]);

  Dict dict = draw.stream->dict;
  for (std::string_view key : kDroppedFormKeys) dict.remove(key);
  const Dict& before = done.resources;
  Dict resources = before;
  const prune::Content content{bytes};
  if (!done.new_xobjects.empty() || !done.removed_names.empty()) {
    Dict xobjects = res_dict(doc_, resources, "XObject");
    prune::prune(doc_, xobjects, done.removed_names, content);
    for (const auto& [name, ref] : done.new_xobjects) xobjects.set(name, Object(ref));
    resources.set("XObject", Object(std::move(xobjects)));
  }
  auto retired = prune::prune_properties(doc_, resources, content);
  if (!retired) return note_error(retired.error());
  if (auto pruned = prune::prune_form_resources(doc_, resources, content); !pruned) return note_error(pruned.error());
  auto shadings = prune::prune_shadings(doc_, resources, content);
  if (!shadings) return note_error(shadings.error());
  out_.removed_refs.insert(out_.removed_refs.end(), shadings->begin(), shadings->end());
  if (auto pruned = type3::prune_type3_from_resources(doc_, resources, content); !pruned)
    return note_error(pruned.error());
  out_.retired.insert(out_.retired.end(), retired->begin(), retired->end());
  // An unchanged inherited dictionary stays inherited.
  if (!(resources == before)) dict.set("Resources", Object(std::move(resources)));
  auto [changed, emptied] = tags::touched(doc_, before, old_bytes, bytes);
  auto stream = quarn_cos::object::Stream::flate(
      std::move(dict), std::span<const std::uint8_t>(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size()));
  ObjRef fresh = doc_.add(Object(std::move(stream)));
  redraw(draw.op_index, draw.name, draw.ref, fresh);
  if (draw.ref) out_.form_tags.push_back({*draw.ref, fresh, std::move(changed), std::move(emptied)});
  ++scope_.counters().forms_rewritten;
}

void Walker::describe_found() {
  auto add = [&](std::uint64_t n, std::string_view what) {
    if (n > 0) out_.found_items.push_back(fmt::format("{} {}", n, what));
  };
  add(found_.glyphs, "glyph(s) of text");
  add(found_.inline_images, "inline image(s)");
  add(found_.xobjects, "other XObject(s)");
  add(found_.forms, "unreadable form XObject(s)");
}

}  // namespace

Scope::Scope(std::span<const Area> marks, bool verify, Counters& counters, quarn_cos::budget::DecodeBudget& budget,
             quarn_cos::budget::ImageBudget& images)
    : verify_(verify), counters_(counters), budget_(budget), images_(images) {
  marks_.reserve(marks.size());
  for (const Area& m : marks)
    marks_.push_back({std::fmin(m[0], m[2]), std::fmin(m[1], m[3]), std::fmax(m[0], m[2]), std::fmax(m[1], m[3])});
}

bool Scope::covered(const Area& box) const {
  return std::any_of(marks_.begin(), marks_.end(), [&](const Area& m) {
    return box[0] >= m[0] - 0.01 && box[1] >= m[1] - 0.01 && box[2] <= m[2] + 0.01 && box[3] <= m[3] + 0.01;
  });
}

bool Scope::meets(const Area& box) const {
  // fmin and fmax take the other value when one is NaN.
  return std::any_of(marks_.begin(), marks_.end(), [&](const Area& m) {
    return std::fmin(box[2], m[2]) > std::fmax(box[0], m[0]) && std::fmin(box[3], m[3]) > std::fmax(box[1], m[1]);
  });
}

std::string fresh_name(const quarn_cos::object::Dict& resources, std::set<std::string>& made) {
  for (std::uint64_t n = made.size() + 1;; ++n) {
    std::string candidate = fmt::format("TQRedacted{}", n);
    if (resources.contains(candidate) || made.contains(candidate)) continue;
    made.insert(candidate);
    return candidate;
  }
}

std::string Scope::fresh_name(const quarn_cos::object::Dict& resources) {
  return interp::fresh_name(resources, names_);
}

Output process(quarn_cos::document::Document& document, Scope& scope, const std::vector<std::string>& streams,
               quarn_cos::object::Dict& resources) {
  Output out;
  out.streams.resize(streams.size());
  const auto pieces = quarn_content::Pieces::join(streams);
  auto parsed = parse_capped(pieces);
  if (!parsed) {
    const std::string where =
        scope.page ? fmt::format("page {}", *scope.page + 1) : std::string("a marked page");
    out.refused = RedactError(fmt::format(
        "{} has content of more than {} operators, more than a redaction walk follows, so nothing was changed", where,
        kMaxOps));
    return out;
  }
  // The walk still runs over what could be read; the caller refuses the page.
  if (parsed->searched_images > 0) out.unreadable = true;

  Walker walker(document, scope, out);
  walker.walk_page(parsed->ops, pieces, resources);
  walker.describe_found();
  if (scope.verify() || out.refused) return out;

  Frame& page = walker.page_frame();
  out.new_xobjects = page.new_xobjects;
  out.removed_names = page.removed_names;
  if (page.edits.empty()) return out;
  std::vector<quarn_content::Edit> edits;
  edits.reserve(page.edits.size());
  for (const auto& [index, replacement] : page.edits)
    edits.push_back({parsed->ops[index].start, parsed->ops[index].end, replacement});
  auto fresh = pieces.splice(edits);
  for (std::size_t i = 0; i < streams.size() && i < fresh.size(); ++i)
    if (fresh[i] != streams[i]) out.streams[i] = std::move(fresh[i]);
  return out;
}

namespace testing {
void leave_next(std::uint64_t items) { g_leave_next.store(items); }
}  // namespace testing

}  // namespace quarn_redact::interp
