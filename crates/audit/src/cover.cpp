#include "quarn_audit/cover.hpp"

#include <algorithm>
#include <cmath>
#include <string_view>
#include <utility>

#include "quarn_content/interpret.hpp"
#include "quarn_content/ops.hpp"
#include "quarn_cos/budget.hpp"
#include "quarn_cos/holding.hpp"
#include "quarn_edit/text/lines.hpp"
#include "quarn_model/colour.hpp"

namespace quarn_audit {

using quarn_content::GraphicsState;
using quarn_content::Matrix;
using quarn_content::Op;
using quarn_content::OpCode;
using quarn_content::Rect;
using quarn_content::Segment;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_cos::object::ObjectPtr;

std::expected<std::optional<std::string>, AuditError> subtype(const quarn_cos::document::Document& document,
                                                              const Dict& dict) {
  const Object* value = dict.get("Subtype");
  if (!value) return std::nullopt;
  if (auto name = value->as_name()) return std::string(*name);
  auto ref = value->as_ref();
  if (!ref) return std::nullopt;
  auto loaded = document.try_get_reference(ref->num, ref->generation);
  if (!loaded) return std::unexpected(AuditError::cos(loaded.error()));
  const ObjectPtr held = *loaded;
  if (auto name = held->as_name()) return std::string(*name);
  return std::nullopt;
}

namespace cover {

namespace {

constexpr double kTolerance = 1e-6;

bool finite(const std::optional<std::vector<double>>& nums) {
  if (!nums) return false;
  for (double v : *nums)
    if (!std::isfinite(v)) return false;
  return true;
}

// The rectangle a filled path covers in page space, when it is one: a
// single "re" (its turned bounds under a rotated matrix), or one subpath of
// four corners (a fifth back at the start allowed) that are axis-aligned
// on the page. Curves, a second subpath or a line after a rectangle give
// none.
std::optional<Rect> filled_rect(const std::vector<Segment>& segments, const Matrix& ctm) {
  enum class State { None, Rect, Polygon, Invalid } state = State::None;
  Rect rect;
  std::vector<std::array<double, 2>> points;
  bool closed = false;
  for (const auto& s : segments) {
    switch (s.kind) {
      case Segment::Kind::Move:
        if (state == State::None) {
          state = State::Polygon;
          points = {ctm.apply(s.p[0][0], s.p[0][1])};
          closed = false;
        } else {
          state = State::Invalid;
        }
        break;
      case Segment::Kind::Line:
        if (state == State::Polygon && !closed && points.size() <= 4)
          points.push_back(ctm.apply(s.p[0][0], s.p[0][1]));
        else
          state = State::Invalid;
        break;
      case Segment::Kind::Curve:
        state = State::Invalid;
        break;
      case Segment::Kind::Close:
        if (state == State::Polygon)
          closed = true;
        else if (state != State::Rect)
          state = State::Invalid;
        break;
      case Segment::Kind::Rect: {
        // A rectangle replaces whatever path came before it.
        const double x = s.p[0][0], y = s.p[0][1], w = s.p[1][0], h = s.p[1][1];
        state = State::Invalid;
        if (!std::isfinite(x) || !std::isfinite(y) || !std::isfinite(w) || !std::isfinite(h) || w == 0 ||
            h == 0)
          break;
        const Rect box = ctm.bbox(
            Rect{std::fmin(x, x + w), std::fmin(y, y + h), std::fmax(x, x + w), std::fmax(y, y + h)});
        if (box.x1 > box.x0 && box.y1 > box.y0) {
          rect = box;
          state = State::Rect;
        }
        break;
      }
    }
  }
  if (state == State::Rect) return rect;
  if (state != State::Polygon) return std::nullopt;
  const bool back_at_start = points.size() == 5 && std::fabs(points[4][0] - points[0][0]) <= kTolerance &&
                             std::fabs(points[4][1] - points[0][1]) <= kTolerance;
  if (points.size() != 4 && !back_at_start) return std::nullopt;
  const auto& p = points;
  auto near = [](double a, double b) { return std::fabs(a - b) <= kTolerance; };
  const bool level_first =
      near(p[0][1], p[1][1]) && near(p[1][0], p[2][0]) && near(p[2][1], p[3][1]) && near(p[3][0], p[0][0]);
  const bool upright_first =
      near(p[0][0], p[1][0]) && near(p[1][1], p[2][1]) && near(p[2][0], p[3][0]) && near(p[3][1], p[0][1]);
  if (!level_first && !upright_first) return std::nullopt;
  Rect out{p[0][0], p[0][1], p[0][0], p[0][1]};
  for (std::size_t i = 1; i < 4; ++i) {
    out.x0 = std::fmin(out.x0, p[i][0]);
    out.y0 = std::fmin(out.y0, p[i][1]);
    out.x1 = std::fmax(out.x1, p[i][0]);
    out.y1 = std::fmax(out.y1, p[i][1]);
  }
  if (!(out.x1 - out.x0 > kTolerance) || !(out.y1 - out.y0 > kTolerance)) return std::nullopt;
  return out;
}

bool paints(OpCode code) { return quarn_content::is_path_painting(code); }

// The fill colour as the last g, rg or k with good operands set it (the
// interpreter keeps only those numbers here), each component clamped;
// black before any.
std::array<double, 3> fill_of(const quarn_content::Colour& fill) {
  std::vector<double> v = fill.components;
  for (double& x : v) x = std::clamp(x, 0.0, 1.0);
  return quarn_model::colour::to_rgb(v).value_or(std::array<double, 3>{0, 0, 0});
}

// Collects covers from the interpreter's painted paths. The interpreter
// keeps the graphics state; this device only judges whether the path under
// construction can still be one rectangle in page space: bad operands, and
// a cm that changes the matrix while a path is open, spoil it; a Do ends
// it. The path's
// points are taken into page space under the matrix in force when it was
// begun, so a Q before the painting does not move it.
class Walker : public quarn_content::Device {
 public:
  Walker(const quarn_content::Pieces& joined, const std::vector<Op>& ops) : joined_(joined), ops_(ops) {}

  void before(std::size_t, const Op& op, const GraphicsState& gs) override {
    if (error_) return;
    if (++walked_ > kMaxOperators) {
      fail(AuditError::operator_bound());
      return;
    }
    entered_ = false;
    Track& t = tracks_.back();
    ctm_before_ = gs.ctm;
    const OpCode code = quarn_content::op_code(op.name);
    if (quarn_content::is_path_construction(code) && !t.open) {
      t.open = true;
      t.ctm = gs.ctm;
    }
    switch (code) {
      case OpCode::m:
      case OpCode::l:
        if (!finite(op.nums(2))) t.spoilt = true;
        break;
      case OpCode::re: {
        auto nums = op.nums(4);
        if (!finite(nums) || (*nums)[2] == 0 || (*nums)[3] == 0) t.spoilt = true;
        break;
      }
      case OpCode::Do:
        // Nested past the depth the audit follows, a named Do is refused
        // before its name is looked up: whether it finds a form, an image,
        // something else or nothing at all, the page is not read through.
        if (!op.operands.empty() && op.operands.front().as_name() && tracks_.size() > kMaxFormDepth)
          fail(AuditError::form_depth());
        break;
      default:
        break;
    }
  }

  void after(std::size_t, const Op& op, const GraphicsState& gs) override {
    if (error_) return;
    Track& t = tracks_.back();
    const OpCode code = quarn_content::op_code(op.name);
    if (t.open && code == OpCode::cm && !(gs.ctm == ctm_before_)) t.spoilt = true;
    // A Do ends the path under construction unpainted (the interpreter
    // drops it too), so what follows starts a path of its own.
    if (paints(code) || code == OpCode::Do) t = Track{};
  }

  void path(const quarn_content::PathPaint& paint) override {
    const Track& t = tracks_.back();
    if (error_ || !paint.fill || paint.clip_even_odd || t.spoilt) return;
    if (!(paint.state.fill_alpha >= 1)) return;
    auto rect = filled_rect(paint.path.segments, t.open ? t.ctm : paint.state.ctm);
    if (!rect) return;
    Cover c;
    c.rect = *rect;
    c.fill = fill_of(paint.state.fill);
    if (origin_) {
      c.stream = origin_->first;
      c.op = origin_->second;
    } else {
      c.stream = quarn_edit::text::lines::unit_of_op(ops_, joined_, paint.op_index);
      c.op = paint.op_index;
    }
    covers_.push_back(c);
  }

  bool enter_form(const quarn_content::FormDraw& form) override {
    if (error_) return false;
    entered_ = true;
    // Everything a form paints takes the place of the page's Do in the
    // paint order.
    if (form.depth == 1)
      origin_ = {quarn_edit::text::lines::unit_of_op(ops_, joined_, form.op_index), form.op_index};
    tracks_.emplace_back();
    return true;
  }

  void leave_form(const quarn_content::FormDraw& form) override {
    entered_ = false;
    if (tracks_.size() > 1) tracks_.pop_back();
    if (form.depth == 1) origin_.reset();
  }

  void fault(const quarn_content::Fault& fault) override {
    using Kind = quarn_content::Fault::Kind;
    switch (fault.kind) {
      case Kind::MissingResource:
        // A name with nothing behind it draws nothing.
        break;
      case Kind::Unreadable:
        // A form entered and not walked could not be decoded, and an
        // XObject whose kind failed to load may be a form: what either
        // paints is unknown, and the page can't be cleared. Anything else
        // that can't be read (an XObject that is no stream, a graphics
        // state that is no dictionary) draws or changes nothing.
        if (fault.cause)
          fail(AuditError::cos(*fault.cause));
        else if (entered_)
          fail(AuditError::content({}, fault.message));
        break;
      case Kind::FormCycle:
      case Kind::FormTooDeep:
        fail(AuditError::form_depth());
        break;
      case Kind::TooManyForms:
        fail(AuditError::form_count());
        break;
      case Kind::TooComplex:
        // "more than 50000000 operators": the page can't be read through.
        fail(AuditError::content({}, fault.message));
        break;
    }
  }

  bool done() const override { return error_.has_value(); }

  std::expected<std::vector<Cover>, AuditError> result() && {
    if (error_) return std::unexpected(std::move(*error_));
    return std::move(covers_);
  }

 private:
  struct Track {
    bool open = false;    // a path is under construction
    bool spoilt = false;  // and it can no longer be a cover
    Matrix ctm;           // the matrix it was begun under
  };

  void fail(AuditError e) {
    if (!error_) error_ = std::move(e);
  }

  const quarn_content::Pieces& joined_;
  const std::vector<Op>& ops_;
  std::vector<Track> tracks_{Track{}};
  Matrix ctm_before_;
  // A form was entered and none of its operators walked yet.
  bool entered_ = false;
  std::optional<std::pair<std::size_t, std::size_t>> origin_;
  std::uint64_t walked_ = 0;
  std::vector<Cover> covers_;
  std::optional<AuditError> error_;
};

// The page's /Contents entries in order, each resolved; an entry that
// fails to load is the error.
std::expected<std::vector<ObjectPtr>, AuditError> contents_entries(
    const quarn_cos::document::Document& document, const quarn_model::Page& page) {
  std::vector<ObjectPtr> out;
  const Object* contents = page.dict.get("Contents");
  if (!contents) return out;
  std::vector<Object> entries;
  const ObjectPtr resolved = document.resolve(*contents);
  if (const auto* array = resolved->as_array())
    entries = *array;
  else
    entries.push_back(*contents);
  for (const auto& entry : entries) {
    if (auto ref = entry.as_ref()) {
      auto loaded = document.try_get_reference(ref->num, ref->generation);
      if (!loaded) return std::unexpected(AuditError::cos(loaded.error()));
      out.push_back(document.resolve(**loaded));
    } else {
      out.push_back(std::make_shared<const Object>(entry));
    }
  }
  return out;
}

}  // namespace

std::expected<std::vector<std::size_t>, AuditError> streams_before(
    const quarn_cos::document::Document& document, const quarn_model::Page& page) {
  auto entries = contents_entries(document, page);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::size_t> out;
  std::size_t streams = 0;
  for (const auto& entry : *entries) {
    out.push_back(streams);
    if (entry->as_stream()) ++streams;
  }
  return out;
}

std::expected<std::vector<Cover>, AuditError> page_covers(const quarn_cos::document::Document& document,
                                                          const quarn_model::Page& page) {
  // One piece per content stream: an entry of /Contents that is no stream
  // is passed over, and the paint positions count only the streams. Unlike
  // the page's text reader, a stream that does not decode cleanly is an
  // error here: an audit of what could be read would be a false all-clear.
  auto budget = quarn_cos::budget::DecodeBudget::page();
  auto entries = contents_entries(document, page);
  if (!entries) return std::unexpected(entries.error());
  std::vector<std::string> pieces;
  for (const auto& entry : *entries) {
    const auto* stream = entry->as_stream();
    if (!stream) continue;
    auto bytes = budget.decode_strict(*stream);
    if (!bytes) return std::unexpected(AuditError::cos(bytes.error()));
    pieces.emplace_back(bytes->begin(), bytes->end());
  }
  const auto joined = quarn_content::Pieces::join(pieces);
  const auto parsed = joined.parse();
  const auto resources = quarn_cos::held::dict_in_place(document, page.dict.get("Resources"));
  const Dict empty;

  Walker walker(joined, parsed.ops);
  quarn_content::Options options;
  options.max_form_depth = kMaxFormDepth;
  options.max_forms = kMaxForms;
  options.strict_decode = true;
  options.read_text = false;
  // A box counts as a cover only where the content itself plainly makes it
  // opaque and dark: every gs restates the fill opacity, only g, rg and k
  // with good operands give the fill colour, a form sees only the
  // resources it has and is placed by the numbers its /Matrix holds, and a
  // Do ends the path under construction.
  options.gs_keeps_fill_alpha = false;
  options.fill_colour_spaces = false;
  options.loose_fill_operands = false;
  options.forms_inherit_resources = false;
  options.form_matrix_as_written = false;
  options.do_keeps_path = false;
  quarn_content::Interpreter interpreter(document, walker, budget, options);
  interpreter.run(parsed.ops, resources ? *resources : empty);
  return std::move(walker).result();
}

}  // namespace cover
}  // namespace quarn_audit
