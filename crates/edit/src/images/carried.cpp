/*
 * Writes an image's drawing environment out as content operators, so that the image can be drawn
 * again at another place in the stream. states_at runs the page's operators through the
 * interpreter and records the graphics state before chosen indices. drawing_state and
 * applied_gstates turn such a state into operators, and compute_inherited_drawing_ops reduces two
 * drawing states to what the destination lacks. build_relocated_unit_ops then joins the pieces
 * into one unit between q and Q, adding cm operators so that each piece is read under the matrix
 * it was recorded with.
 */
#include "quarn_edit/carried.hpp"

#include <algorithm>
#include <cmath>

#include "quarn_cos/budget.hpp"
#include "quarn_edit/text/interp.hpp"

namespace quarn_edit::images {

using quarn_content::Matrix;
using quarn_content::OpCode;
using quarn_cos::object::Array;
using quarn_cos::object::Object;
using quarn_edit::text::interp::number;

namespace {

// Limit on saved graphics states that states_at gives the interpreter; when unsaved is then
// called, states_at fails with too_deep.
constexpr std::size_t kMaxSaved = 4096;

EditError too_deep() { return EditError("the image graphics state is too deeply nested"); }
EditError not_invertible() { return EditError("unsupported graphics state: non-invertible CTM"); }
EditError bad_transform() { return EditError("unsupported graphics state: invalid transform coordinates"); }

// Position of an operator in kDrawingSlots, which is also its index in DrawingState::slots. A name
// outside the table yields the table's size, one past the last slot, so name has to be one of the
// table's.
std::size_t slot_of(std::string_view name) {
  return static_cast<std::size_t>(std::find(kDrawingSlots.begin(), kDrawingSlots.end(), name) -
                                  kDrawingSlots.begin());
}

// Inverting a nearly flat matrix can overflow to infinity, and PDF has no way to write an infinity
// or NaN as a number.
bool finite(const Matrix& m) {
  return std::isfinite(m.a) && std::isfinite(m.b) && std::isfinite(m.c) && std::isfinite(m.d) &&
         std::isfinite(m.e) && std::isfinite(m.f);
}

Op cm_op(const Matrix& m) {
  return Op::make("cm", {number(m.a), number(m.b), number(m.c), number(m.d), number(m.e), number(m.f)});
}

// Tells whether an operator picks a colour space by itself: cs names one, while g, rg and k imply
// one. sc and scn do not count, as they only give values in a space already picked. The lower-case
// operators are for fill, the upper-case ones for stroke.
bool is_chooser(std::string_view name, bool fill) {
  const OpCode code = quarn_content::op_code(name);
  return fill ? (code == OpCode::cs || code == OpCode::g || code == OpCode::rg || code == OpCode::k)
              : (code == OpCode::CS || code == OpCode::G || code == OpCode::RG || code == OpCode::K);
}

// The interpreter keeps the space choice in front of a colour value only
// when cs chose it; after g, rg or k the value stands alone. A value replayed
// elsewhere needs its space, so it is chosen again from the space the
// interpreter recorded.
std::vector<Op> colour_ops(const quarn_content::Colour& colour, bool fill) {
  // With no recorded operators the result stays empty, which compute_inherited_drawing_ops reads
  // as a colour still at its default.
  std::vector<Op> out;
  if (colour.ops.empty()) return out;
  // A lone 0.2 sc recorded with the space DeviceGray goes out as /DeviceGray cs, 0.2 sc, while 0.2
  // g goes out as it is.
  if (!is_chooser(colour.ops.front().name, fill))
    out.push_back(Op::make(fill ? "cs" : "CS", {Object::name(colour.space)}));
  for (const auto& op : colour.ops) {
    Op copy = Op::make(op.name, op.operands);
    out.push_back(std::move(copy));
  }
  return out;
}

// Collects the interpreter's state before chosen operators.
class Capture : public quarn_content::Device {
 public:
  // Keeps references to indices and out, so both must outlive the run, and out must already hold
  // one element for each index. stop_ becomes the largest index, or stays 0 when there are none.
  Capture(const std::vector<std::size_t>& indices, std::size_t count, std::vector<GraphicsState>& out)
      : indices_(indices), count_(count), out_(out) {
    for (std::size_t index : indices) stop_ = std::max(stop_, index);
  }

  void before(std::size_t index, const Op&, const GraphicsState& state) override {
    // There is no break at a match, so an index asked for twice fills both of its places.
    for (std::size_t k = 0; k < indices_.size(); ++k)
      if (indices_[k] == index) out_[k] = state;
    reached_ = index;
  }
  void after(std::size_t index, const Op&, const GraphicsState& state) override {
    // No before call sees the state behind the final operator, so it is kept here for indices at
    // or past the end.
    if (index + 1 == count_) last_ = state;
  }
  // Forms are declined, so that the indices counted stay those of the stream handed to run.
  bool enter_form(const quarn_content::FormDraw&) override { return false; }
  void unsaved(std::size_t, const Op&) override { deep_ = true; }
  // Nothing past the furthest index asked about is needed.
  bool done() const override { return deep_ || (reached_ && *reached_ >= stop_); }

  bool deep() const { return deep_; }
  const GraphicsState& last() const { return last_; }

 private:
  const std::vector<std::size_t>& indices_;
  const std::size_t count_;
  std::vector<GraphicsState>& out_;
  GraphicsState last_;
  std::size_t stop_ = 0;
  // Optional because index 0 is a real position: with stop_ at 0, a plain 0 here would end the run
  // before the first operator was seen.
  std::optional<std::size_t> reached_;
  bool deep_ = false;
};

// A device that only wants the state.
class Quiet : public quarn_content::Device {
 public:
  bool enter_form(const quarn_content::FormDraw&) override { return false; }
};

}  // namespace

// Fills a slot only where the value departs from the PDF default, such as 10 for the miter limit.
// An empty slot therefore means the default, and compute_inherited_drawing_ops depends on that
// when it decides what to reset.
DrawingState drawing_state(const GraphicsState& state) {
  DrawingState out;
  out.fill_color = colour_ops(state.fill, true);
  out.stroke_color = colour_ops(state.stroke, false);
  auto set = [&](std::string_view name, std::vector<Object> operands) {
    out.slots[slot_of(name)] = Op::make(name, std::move(operands));
  };
  if (state.line_width) set("w", {number(*state.line_width)});
  if (state.line_cap != 0) set("J", {number(state.line_cap)});
  if (state.line_join != 0) set("j", {number(state.line_join)});
  if (state.miter_limit != 10) set("M", {number(state.miter_limit)});
  // A phase without dash lengths still fills the slot, as an empty array followed by the phase.
  if (!state.dash.empty() || state.dash_phase != 0) {
    Array lengths;
    for (double v : state.dash) lengths.push_back(number(v));
    set("d", {Object(std::move(lengths)), number(state.dash_phase)});
  }
  if (state.rendering_intent) set("ri", {Object::name(*state.rendering_intent)});
  if (state.flatness) set("i", {number(*state.flatness)});
  const auto& text = state.text;
  if (text.char_spacing != 0) set("Tc", {number(text.char_spacing)});
  if (text.word_spacing != 0) set("Tw", {number(text.word_spacing)});
  // scaling is a factor while Tz takes a percentage, so 0.5 goes out as 50 Tz.
  if (text.scaling != 1) set("Tz", {number(text.scaling * 100)});
  if (text.leading != 0) set("TL", {number(text.leading)});
  if (text.render_mode > 0) set("Tr", {number(static_cast<double>(text.render_mode))});
  if (text.rise != 0) set("Ts", {number(text.rise)});
  // A font an ExtGState chose comes back with the ExtGState; a Tf here
  // would put the earlier font back.
  if (!text.font_name.empty() && !text.font_from_gs) set("Tf", {Object::name(text.font_name), number(text.size)});
  return out;
}

// ---- the extended graphics state ----

bool MaskIdentity::operator==(const MaskIdentity& other) const {
  // Matrix equality is exact, and NaN compares unequal by itself.
  return ctm == other.ctm && mask == other.mask;
}

// Flattens a state into values that visually_differs can compare. A soft mask is kept together
// with its matrix, since the same mask under another matrix covers another area; the identity is
// used when no matrix was recorded.
EffectiveGState EffectiveGState::of(const GraphicsState& state) {
  EffectiveGState out;
  out.fill_alpha = state.fill_alpha;
  out.stroke_alpha = state.stroke_alpha;
  out.blend_mode = state.blend_compatible ? std::string("Compatible") : state.blend;
  if (state.soft_mask) out.soft_mask = MaskIdentity{*state.soft_mask, state.soft_mask_ctm.value_or(Matrix{})};
  out.shared = state.printing;
  // Sorted by key, so that the same settings made in another order compare equal.
  std::sort(out.shared.begin(), out.shared.end(), [](const auto& x, const auto& y) { return x.first < y.first; });
  out.rendering_intent = state.rendering_intent;
  return out;
}

// The alphas have a tolerance of 0.0001, so 0.5 and 0.50005 count as equal, while blend mode, soft
// mask and shared settings must match exactly. rendering_intent takes no part in the result.
bool EffectiveGState::visually_differs(const EffectiveGState& other) const {
  if (std::fabs(fill_alpha - other.fill_alpha) > 0.0001) return true;
  if (std::fabs(stroke_alpha - other.stroke_alpha) > 0.0001) return true;
  if (blend_mode != other.blend_mode) return true;
  if (soft_mask.has_value() != other.soft_mask.has_value()) return true;
  // The test above has settled that both sides have a mask or neither has, so other.soft_mask
  // holds a value whenever it is read here.
  if (soft_mask && !(*soft_mask == *other.soft_mask)) return true;
  return shared != other.shared;
}

// Keeps the order of state.ext, because a later gs overrides what an earlier one set. A matrix
// goes along only where the use recorded one for its soft mask.
std::vector<AppliedGState> applied_gstates(const GraphicsState& state) {
  std::vector<AppliedGState> out;
  out.reserve(state.ext.size());
  for (const auto& use : state.ext) out.push_back({Op::make("gs", {Object::name(use.name)}), use.soft_mask_ctm});
  return out;
}

// Runs the gs operators one at a time on top of the given state and returns what they leave. Their
// names are looked up in resources, so it must be the dictionary they were written for.
GraphicsState replay_gstates(const quarn_cos::document::Document& document, const quarn_cos::object::Dict& resources,
                             GraphicsState from, const std::vector<AppliedGState>& applied) {
  Quiet device;
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  options.read_text = false;
  quarn_content::Interpreter interpreter(document, device, budget, options);
  // Copied before the state is moved into the carry. It serves the entries that have no matrix of
  // their own and is put back at the end, so the caller's matrix comes through unchanged.
  const Matrix ctm = from.ctm;
  quarn_content::Carry carry;
  carry.state = std::move(from);
  for (const auto& entry : applied) {
    // A soft mask is fixed in the matrix in force at its gs, so each entry runs under the one it
    // was recorded with.
    carry.state.ctm = entry.ctm.value_or(ctm);
    interpreter.run(std::span<const Op>(&entry.gs, 1), resources, carry);
  }
  carry.state.ctm = ctm;
  return std::move(carry.state);
}

// Result k is the state just before operator indices[k]; an index at or past the end gets the
// state after the final operator. With 5 operators and indices {2, 5}, the first result is the
// state before operator 2 and the second the state after operator 4. The run starts from the
// identity, so each ctm is relative to the space the stream begins in.
std::expected<std::vector<GraphicsState>, EditError> states_at(const quarn_cos::document::Document& document,
                                                               const quarn_cos::object::Dict& resources,
                                                               const std::vector<Op>& ops,
                                                               const std::vector<std::size_t>& indices) {
  std::vector<GraphicsState> out(indices.size());
  Capture capture(indices, ops.size(), out);
  auto budget = quarn_cos::budget::DecodeBudget::page();
  quarn_content::Options options;
  options.max_saved = kMaxSaved;
  options.read_text = false;
  quarn_content::Interpreter interpreter(document, capture, budget, options);
  interpreter.run(ops, resources, Matrix{});
  if (capture.deep()) return std::unexpected(too_deep());
  // With no operators at all, after is never called, so the default state is the answer.
  for (std::size_t k = 0; k < indices.size(); ++k)
    if (indices[k] >= ops.size()) out[k] = ops.empty() ? GraphicsState{} : capture.last();
  return out;
}

// ---- clips ----

bool operator==(const ClipPath& a, const ClipPath& b) {
  if (a.even_odd != b.even_odd || a.editor_crop != b.editor_crop) return false;
  static const Path kEmpty;
  // A clip without a path equals one whose path is empty.
  const Path& pa = a.path ? *a.path : kEmpty;
  const Path& pb = b.path ? *b.path : kEmpty;
  if (pa.size() != pb.size()) return false;
  auto same = [](Point p, Point q) { return p.x == q.x && p.y == q.y; };
  for (std::size_t k = 0; k < pa.size(); ++k) {
    // Matching alternatives are what let std::get below read pb without throwing. A close has no
    // coordinates, so this test is all it needs.
    if (pa[k].index() != pb[k].index()) return false;
    if (auto m = std::get_if<path::MoveTo>(&pa[k])) {
      if (!same(m->to, std::get<path::MoveTo>(pb[k]).to)) return false;
    } else if (auto l = std::get_if<path::LineTo>(&pa[k])) {
      if (!same(l->to, std::get<path::LineTo>(pb[k]).to)) return false;
    } else if (auto c = std::get_if<path::CurveTo>(&pa[k])) {
      const auto& d = std::get<path::CurveTo>(pb[k]);
      if (!same(c->c1, d.c1) || !same(c->c2, d.c2) || !same(c->to, d.to)) return false;
    }
  }
  return true;
}

// Writes the marker, the path, W or W*, and n. The marker has to stand directly before the path,
// because app_crop_ranges looks for path construction right behind it. A clip with neither marker
// nor path gives no operators.
std::vector<Op> clip_path_to_ops(const ClipPath& clip) {
  std::vector<Op> out;
  if (clip.editor_crop) out.push_back(crop_marker());
  if (clip.path)
    for (const auto& element : *clip.path) {
      if (auto m = std::get_if<path::MoveTo>(&element)) {
        out.push_back(Op::make("m", {number(m->to.x), number(m->to.y)}));
      } else if (auto l = std::get_if<path::LineTo>(&element)) {
        out.push_back(Op::make("l", {number(l->to.x), number(l->to.y)}));
      } else if (auto c = std::get_if<path::CurveTo>(&element)) {
        out.push_back(Op::make("c", {number(c->c1.x), number(c->c1.y), number(c->c2.x), number(c->c2.y),
                                     number(c->to.x), number(c->to.y)}));
      } else {
        out.push_back(Op::make("h", {}));
      }
    }
  if (out.empty()) return out;
  out.push_back(Op::make(clip.even_odd ? "W*" : "W", {}));
  // W takes effect only with the painting operator that follows; n ends the path without painting
  // it.
  out.push_back(Op::make("n", {}));
  return out;
}

// ---- the relocated unit ----

std::vector<Op> compute_inherited_drawing_ops(const DrawingState& origin, const DrawingState& destination,
                                              const std::vector<Op>& scope_ops) {
  // Whatever the scope sets for itself is skipped in all the steps below, since its own value
  // comes later in the unit and would win.
  auto scope_has = [&](std::initializer_list<OpCode> codes) {
    return std::any_of(scope_ops.begin(), scope_ops.end(), [&](const Op& op) {
      return std::find(codes.begin(), codes.end(), quarn_content::op_code(op.name)) != codes.end();
    });
  };
  std::vector<Op> out, text;
  // The origin's colour is used if it has one. If only the destination has one, a reset to black
  // undoes it, and if both are at the default nothing is written.
  auto colour = [&](const std::vector<Op>& mine, const std::vector<Op>& theirs, std::string_view reset) {
    if (!mine.empty())
      out.insert(out.end(), mine.begin(), mine.end());
    else if (!theirs.empty())
      out.push_back(Op::make(reset, {Object(0)}));
  };
  if (!scope_has({OpCode::rg, OpCode::cs, OpCode::g, OpCode::k}))
    colour(origin.fill_color, destination.fill_color, "g");
  if (!scope_has({OpCode::RG, OpCode::CS, OpCode::G, OpCode::K}))
    colour(origin.stroke_color, destination.stroke_color, "G");
  for (std::size_t k = 0; k < kDrawingSlots.size(); ++k) {
    const std::string_view name = kDrawingSlots[k];
    const OpCode code = quarn_content::op_code(name);
    if (scope_has({code})) continue;
    // The origin's value or, failing that, the PDF default where the destination has changed it:
    // an origin without a width and a destination at 5 w give 1 w.
    std::optional<Op> op = origin.slots[k];
    if (!op && destination.slots[k]) {
      switch (code) {
        case OpCode::w: op = Op::make(name, {Object(1)}); break;
        case OpCode::J: case OpCode::j: case OpCode::Tc: case OpCode::Tw: case OpCode::TL: case OpCode::Tr:
        case OpCode::Ts: op = Op::make(name, {Object(0)}); break;
        case OpCode::M: op = Op::make(name, {Object(10)}); break;
        case OpCode::d: op = Op::make(name, {Object(Array{}), Object(0)}); break;
        case OpCode::ri: op = Op::make(name, {Object::name("RelativeColorimetric")}); break;
        case OpCode::Tz: op = Op::make(name, {Object(100)}); break;
        // i and Tf have no value to go back to.
        default: break;
      }
    }
    if (!op) continue;
    (k >= slot_of("Tc") ? text : out).push_back(std::move(*op));
  }
  // The split into text and out relies on kDrawingSlots holding the text operators from Tc
  // onwards. Text state outlasts ET, so values set in this text object still apply to what follows
  // it.
  if (!text.empty()) {
    out.push_back(Op::make("BT", {}));
    out.insert(out.end(), text.begin(), text.end());
    out.push_back(Op::make("ET", {}));
  }
  return out;
}

// The order matters: each gs runs under its own matrix, and the scope's own state follows the
// inherited values so that it wins. opener and close_marked are independent, so the caller has to
// pair them. scope is taken by value because its operands are moved out.
std::expected<std::vector<Op>, EditError> build_relocated_unit_ops(const std::optional<Op>& opener,
                                                                   const std::vector<AppliedGState>& applied,
                                                                   const std::vector<Op>& inherited,
                                                                   ExtractedScopeState scope,
                                                                   const Matrix& destination_ctm,
                                                                   const Matrix& image_ctm, bool close_marked) {
  std::vector<Op> out;
  if (opener) out.push_back(Op::make(opener->name, opener->operands));
  out.push_back(Op::make("q", {}));
  Matrix current = destination_ctm;
  // The cm that turns `current` into `target`, or nothing when they agree.
  auto move_to = [&](const Matrix& target) -> std::optional<EditError> {
    if (target == current) return std::nullopt;
    auto inverse = current.invert();
    if (!inverse) return not_invertible();
    // cm puts its matrix in front of the current one, so x followed by current must give target:
    // from translate(10, 0) to translate(15, 0), x is translate(5, 0).
    Matrix x = target.then(*inverse);
    if (!finite(x)) return bad_transform();
    if (!(x == Matrix{})) out.push_back(cm_op(x));
    current = target;
    return std::nullopt;
  };
  for (const auto& entry : applied) {
    if (entry.ctm)
      if (auto error = move_to(*entry.ctm)) return std::unexpected(*error);
    out.push_back(Op::make(entry.gs.name, entry.gs.operands));
  }
  out.insert(out.end(), inherited.begin(), inherited.end());
  // gs operators are passed over here because they come from applied, which also has the matrix
  // each one needs.
  for (auto& op : scope.state_ops)
    if (quarn_content::op_code(op.name) != OpCode::gs)
      out.push_back(Op::make(op.name, std::move(op.operands)));
  if (!scope.clip_ops.empty()) {
    // The clip is written in the space the page starts in, so the matrix goes back to the identity
    // first. From there image_ctm is itself the cm to write, and no inverse is needed.
    if (auto error = move_to(Matrix{})) return std::unexpected(*error);
    for (auto& op : scope.clip_ops) out.push_back(Op::make(op.name, std::move(op.operands)));
    if (!(image_ctm == Matrix{})) {
      if (!finite(image_ctm)) return std::unexpected(bad_transform());
      out.push_back(cm_op(image_ctm));
    }
  } else if (auto error = move_to(image_ctm)) {
    return std::unexpected(*error);
  }
  out.push_back(Op::make(scope.image_op.name, std::move(scope.image_op.operands)));
  out.push_back(Op::make("Q", {}));
  if (close_marked) out.push_back(Op::make("EMC", {}));
  return out;
}

}  // namespace quarn_edit::images
