/*
 * Moves one image to another place in a page's painting order by rewriting the content streams.
 * arrange_image drives it: it parses the joined streams, cuts the operators into units that paint,
 * picks a destination unit, and works out which span moves and which state, clips and matrix must
 * go with it. The small Device classes are handed to run_operators, which calls them for each step
 * while they gather one answer. Operator indices and byte offsets all refer to the one parse, so
 * nothing is spliced until the checks have passed, and the page's Contents entry is set last.
 */
#include "quarn_edit/stacking.hpp"

#include <algorithm>
#include <array>

#include "quarn_cos/holding.hpp"
#include "quarn_edit/images/units.hpp"
#include "quarn_edit/text/interp.hpp"

namespace quarn_edit::images {

using quarn_content::Matrix;
using quarn_cos::object::Dict;
using quarn_cos::object::Object;
using quarn_edit::text::interp::number;

namespace {

using quarn_content::OpCode;

OpCode code_of(const Op& op) { return quarn_content::op_code(op.name); }
bool one_of(const Op& op, std::initializer_list<OpCode> codes) {
  return std::find(codes.begin(), codes.end(), code_of(op)) != codes.end();
}
bool marking(const Op& op) { return quarn_content::is_marking(code_of(op)); }
bool path_painting(const Op& op) { return quarn_content::is_path_painting(code_of(op)); }
bool path_building(const Op& op) { return quarn_content::is_path_construction(code_of(op)); }
bool colour_op(const Op& op) { return quarn_content::is_colour(code_of(op)); }

// What ends a run of path operators short of its painting: anything else
// that marks, a save or restore, a text object or a marked-content bound.
bool ends_path_run(const Op& op) {
  using enum OpCode;
  // Stopping at q, BT or a marked-content bound keeps a loose run, such as a lone colour change,
  // from swallowing the unit that follows it.
  const OpCode code = code_of(op);
  return (quarn_content::is_marking(code) && !quarn_content::is_path_painting(code)) || code == q || code == Q ||
         code == BT || code == BDC || code == BMC || code == EMC;
}

// Passes on just the name and operands. The byte offsets of the source operator describe the old
// content and mean nothing for an operator that will be written elsewhere.
Op copy_of(const Op& op) { return Op::make(op.name, op.operands); }

EditError unbalanced() { return EditError("cannot arrange an image across graphics or marked-content boundaries"); }

// How the saves of some operators pair, as the interpreter's depth tells,
// and whether their marked-content sections pair too.
class Pairing : public quarn_content::Device {
 public:
  void before(std::size_t, const Op& op, const GraphicsState& state) override {
    switch (code_of(op)) {
      case OpCode::Q:
        // The depth here is the one before the operator acts, so a Q met at depth 0 has no save to
        // close.
        if (state.depth == 0) unmatched_ = true;
        break;
      case OpCode::BDC:
      case OpCode::BMC:
        ++sections_;
        break;
      case OpCode::EMC:
        // The count is unsigned. An EMC with nothing open is recorded as unmatched instead of
        // taking the count below zero.
        if (sections_ == 0)
          unmatched_ = true;
        else
          --sections_;
        break;
      default:
        break;
    }
  }
  void after(std::size_t index, const Op&, const GraphicsState& state) override {
    // Keeps the first index after which the depth is 0: for "q cm Do Q" that is 3, while for "cm q
    // Q" it is already 0.
    if (state.depth == 0 && !first_level_) first_level_ = index;
    depth_ = state.depth;
  }
  void fault(const quarn_content::Fault& fault) override {
    // A walk given up as too complex has not seen all the operators, so both answers below are
    // withheld. Other kinds of fault do not count here.
    if (fault.kind == quarn_content::Fault::Kind::TooComplex) spent_ = true;
  }

  // The walk ran to its end, every Q and EMC closing something.
  bool balanced() const { return !spent_ && !unmatched_ && depth_ == 0 && sections_ == 0; }
  // The first operator after which no save is open.
  std::optional<std::size_t> first_level() const { return spent_ ? std::nullopt : first_level_; }

  static Pairing of(std::span<const Op> ops) {
    Pairing pairing;
    quarn_content::Options options;
    // Just depths and section bounds matter to this walk, so path and colour reading are switched
    // off.
    options.read_paths = false;
    options.read_colour = false;
    quarn_content::run_operators(ops, pairing, Matrix{}, options);
    return pairing;
  }

 private:
  std::size_t depth_ = 0, sections_ = 0;
  std::optional<std::size_t> first_level_;
  bool unmatched_ = false, spent_ = false;
};

// Whether the whole content is one q..Q.
bool wrapped(std::span<const Op> ops) {
  if (ops.size() < 2 || code_of(ops.front()) != OpCode::q || code_of(ops.back()) != OpCode::Q) return false;
  // The first and last operators alone do not settle it. "q Q q Q" also starts with q and ends
  // with Q, but its depth is back to 0 at index 1 rather than 3, so it is two pairs and not one.
  return Pairing::of(ops).first_level() == ops.size() - 1;
}

// The innermost q..Q around the target that draws nothing else, was opened
// with no path under construction and has no clip in force outside it; none
// where the image's units can't be told.
std::optional<std::pair<std::size_t, std::size_t>> unclipped_unit(std::span<const Op> ops, std::size_t target) {
  auto scopes = image_scopes(ops, target, "arranged");
  // A failure to tell the scopes apart is treated like having no such scope. The caller then falls
  // back to a wider or narrower span instead of reporting an error.
  if (!scopes || !scopes->unclipped) return std::nullopt;
  return std::pair{scopes->unclipped->open, scopes->unclipped->close};
}

// The state a scope sets at its own level before the image: colours and
// ExtGState selections, and clips made under one matrix, read from the
// interpreter's matrix. Anything it cannot carry elsewhere (text, a clip
// left pending, a matrix changed while a path is open) gives none.
class ScopeState : public quarn_content::Device {
 public:
  // Holds a reference to the caller's result and fills it during the walk, so that object must
  // outlive this one. What it holds counts for something only once taken() has returned true.
  explicit ScopeState(ExtractedScopeState& out) : out_(out) {}

  void before(std::size_t, const Op& op, const GraphicsState& state) override {
    if (stopped()) return;
    const OpCode code = code_of(op);
    if (code == OpCode::q) {
      if (state.depth >= kMaxDepth) error_ = EditError("the image graphics state is too deeply nested");
      return;
    }
    if (code == OpCode::Q) {
      if (state.depth == 0) none_ = true;
      return;
    }
    // Operators inside a nested q..Q are undone by its Q before the image is reached, so they are
    // not part of what the image draws with. If that Q has not come by the image, taken() sees a
    // depth above 0 and refuses.
    if (state.depth > 0) return;
    if (path_painting(op) && code != OpCode::n) {
      // In "re W f" the clip is completed by a fill. Copying it would paint the fill a second time
      // at the new place, so the scope is given up.
      if (clip_pending_) none_ = true;
      pending_.clear();
      path_open_ = clip_pending_ = false;
    } else if (colour_op(op) || code == OpCode::gs || code == OpCode::ri || code == OpCode::i) {
      out_.state_ops.push_back(copy_of(op));
    } else if (quarn_content::is_clipping(code)) {
      // A clipping operator needs a path to act on. Without one there is nothing meaningful to
      // carry over.
      if (!path_open_) none_ = true;
      pending_.push_back(copy_of(op));
      clip_pending_ = true;
    } else if (path_building(op)) {
      pending_.push_back(copy_of(op));
      path_open_ = true;
    } else if (code == OpCode::n) {
      // For "0 0 10 10 re W n" the list holds re and W when n arrives, and clip_ops receives re,
      // W, n in that order. A path ended by n without a clip has no effect and is dropped.
      if (clip_pending_) {
        // The first clip fixes the matrix and each later one must match it, because the copied
        // clips hold bare coordinates with no cm between them.
        if (!clip_matrix_)
          clip_matrix_ = state.ctm;
        else if (!(*clip_matrix_ == state.ctm))
          none_ = true;
        for (auto& p : pending_) out_.clip_ops.push_back(std::move(p));
        out_.clip_ops.push_back(copy_of(op));
      }
      pending_.clear();
      path_open_ = clip_pending_ = false;
    } else if (code == OpCode::cm) {
      // A matrix change halfway through a path would leave its points measured in two coordinate
      // systems, which the copied operators could not reproduce.
      if (path_open_) none_ = true;
    } else if (code == OpCode::BT) {
      none_ = true;
    }
  }

  void fault(const quarn_content::Fault& fault) override {
    if (fault.kind == quarn_content::Fault::Kind::TooComplex && !error_) error_ = EditError(fault.message);
  }
  // Ends the walk early once the answer is settled, either by an error or by something that cannot
  // be carried.
  bool done() const override { return stopped(); }

  // After the walk, with the depth it ended at.
  std::expected<bool, EditError> taken(std::size_t depth) const {
    if (error_) return std::unexpected(*error_);
    // A save, a clip or a path still open at the image means that the collected operators do not
    // describe a complete state.
    if (none_ || depth != 0 || clip_pending_ || path_open_) return false;
    // Copied clips are accepted only if they were made under the identity matrix, since they are
    // written without a matrix of their own. A clip made after "2 0 0 2 0 0 cm" gives false here.
    // The matrix is set whenever clip_ops gains an entry, so the test for an empty list also
    // guards the dereference.
    return out_.clip_ops.empty() || *clip_matrix_ == Matrix{};
  }

 private:
  // Equals the max_saved that extract_scope_state gives the walk. Change the two together.
  static constexpr std::size_t kMaxDepth = 4096;
  bool stopped() const { return none_ || error_.has_value(); }

  ExtractedScopeState& out_;
  // The path under construction with its clipping operators, waiting for the operator that decides
  // whether it becomes a clip or is dropped.
  std::vector<Op> pending_;
  std::optional<Matrix> clip_matrix_;
  std::optional<EditError> error_;
  bool path_open_ = false, clip_pending_ = false, none_ = false;
};

// Compares by pointer first, then by rule, matrix and segments. It is a test of how the clip is
// written: the same area drawn with other segments, or under another matrix with other
// coordinates, counts as different, which leads to a refusal rather than a wrong move.
bool same_clip(const quarn_content::Clip& a, const quarn_content::Clip& b) {
  if (&a == &b) return true;
  if (a.even_odd != b.even_odd || !(a.ctm == b.ctm) || a.path.segments.size() != b.path.segments.size())
    return false;
  for (std::size_t k = 0; k < a.path.segments.size(); ++k)
    if (a.path.segments[k].kind != b.path.segments[k].kind || a.path.segments[k].p != b.path.segments[k].p)
      return false;
  return true;
}

using Clips = std::vector<std::shared_ptr<const quarn_content::Clip>>;

// Order and repeats do not matter here, since clips in force together intersect and the result is
// the same in any order.
bool holds(const Clips& list, const quarn_content::Clip& clip) {
  return std::any_of(list.begin(), list.end(), [&](const auto& c) { return same_clip(*c, clip); });
}

std::string written(const std::vector<Op>& ops) {
  auto bytes = quarn_content::serialize_ops(ops);
  // The line breaks keep the text apart from its neighbours in the stream. Without them a Q just
  // before and a q just after would run together as one unknown operator "Qq".
  return "\n" + std::string(bytes.begin(), bytes.end()) + "\n";
}

// The state operators of a range that act after it: those at the range's
// own level, outside any q..Q the interpreter opens inside it, and the clips
// completed there.
class Leaking : public quarn_content::Device {
 public:
  void before(std::size_t, const Op& op, const GraphicsState& state) override {
    const OpCode code = code_of(op);
    // Whatever is set within a nested q..Q ends with it, so neither the pair itself nor its
    // contents can act on what follows the range.
    if (code == OpCode::q || code == OpCode::Q || state.depth > 0) return;
    // Unlike ScopeState, this reader keeps cm as well, because later drawing still depends on a
    // matrix left changed.
    if (code == OpCode::cm || colour_op(op) || carried(code)) {
      out_.ops.push_back(copy_of(op));
    } else if (path_building(op)) {
      pending_.push_back(copy_of(op));
    } else if (quarn_content::is_clipping(code)) {
      if (!pending_.empty()) {
        pending_.push_back(copy_of(op));
        clip_pending_ = true;
      }
    } else if (code == OpCode::n) {
      // With a clip pending, the whole path goes out together with its clipping operator and n,
      // and the flag tells arrange_image that a clip is among what stays. A path without one is
      // forgotten.
      if (clip_pending_) {
        for (auto& p : pending_) out_.ops.push_back(std::move(p));
        out_.ops.push_back(copy_of(op));
        out_.clip = true;
      }
      pending_.clear();
      clip_pending_ = false;
    } else if (code == OpCode::BDC || code == OpCode::BMC || code == OpCode::EMC) {
      // marked content does not act on later drawing
    } else if (!clip_pending_) {
      // After "re f", for instance, the path is used up and asks for no clip, so nothing of it is
      // kept.
      pending_.clear();
    }
  }
  void fault(const quarn_content::Fault& fault) override {
    if (fault.kind == quarn_content::Fault::Kind::TooComplex && !error_) error_ = EditError(fault.message);
  }

  std::expected<LeakingOps, EditError> result() {
    if (error_) return std::unexpected(*error_);
    // Moves the collected operators out, so call it once, after the walk.
    return std::move(out_);
  }

 private:
  // Graphics and text state set by operators of their own.
  static bool carried(OpCode code) {
    using enum OpCode;
    // Text settings such as Tf and Tc are listed with the graphics ones because they last beyond
    // the ET of the text object in which they were set.
    switch (code) {
      case gs: case ri: case i: case w: case J: case j: case M: case d:
      case Tc: case Tw: case Tz: case TL: case Tr: case Ts: case Tf:
        return true;
      default:
        return false;
    }
  }

  LeakingOps out_;
  std::vector<Op> pending_;
  std::optional<EditError> error_;
  bool clip_pending_ = false;
};

// The marked-content sections still open after `ops`, as the interpreter
// nests them.
std::expected<std::size_t, EditError> sections_open(std::span<const Op> ops) {
  class Open : public quarn_content::Device {
   public:
    void begin_marked(const quarn_content::Marked&) override { ++open_; }
    void end_marked(const quarn_content::Marked&, std::size_t) override { --open_; }
    void fault(const quarn_content::Fault& fault) override {
      if (fault.kind == quarn_content::Fault::Kind::TooComplex && !error_) error_ = EditError(fault.message);
    }
    std::expected<std::size_t, EditError> result() const {
      if (error_) return std::unexpected(*error_);
      return open_;
    }

   private:
    std::size_t open_ = 0;
    std::optional<EditError> error_;
  } open;
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::run_operators(ops, open, Matrix{}, options);
  return open.result();
}

}  // namespace

// Returns the index just past the partner of the q or marked-content opener at start, or the end
// of the range if no partner is found. For "q cm Do Q" starting at 5, the Q has index 3 in the
// walk, and the result is 5 + 3 + 1 = 9.
std::size_t sequence_end(std::span<const Op> ops, std::size_t start, std::size_t end) {
  end = std::min(end, ops.size());
  if (start >= end) return end;
  // Where the interpreter restores the save, or closes the section, that
  // the first operator of the walk opens.
  class Closing : public quarn_content::Device {
   public:
    void after(std::size_t index, const Op& op, const GraphicsState& state) override {
      // The first operator decides which kind of partner to look for. After a q the depth is 1,
      // and saves nested inside take it higher, so the first return to 0 belongs to this q.
      if (index == 0)
        saves_ = code_of(op) == OpCode::q;
      else if (saves_ && state.depth == 0)
        at_ = index;
    }
    void end_marked(const quarn_content::Marked& marked, std::size_t emc) override {
      // Sections opened further inside have another op_index and are passed over.
      if (!saves_ && marked.op_index == 0) at_ = emc;
    }
    bool done() const override { return at_.has_value(); }
    std::optional<std::size_t> at() const { return at_; }

   private:
    std::optional<std::size_t> at_;
    bool saves_ = false;
  } closing;
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::run_operators(ops.subspan(start, end - start), closing, Matrix{}, options);
  return closing.at() ? start + *closing.at() + 1 : end;
}

bool balanced_arrange_span(std::span<const Op> ops, std::size_t start, std::size_t end) {
  // Ranges that run past the operators or are reversed count as unbalanced.
  if (end > ops.size() || end < start) return false;
  return Pairing::of(ops.subspan(start, end - start)).balanced();
}

// Returns half-open index ranges in painting order, leaving out those that mark nothing. With "q q
// cm Do Q re f Q" the outer pair is set aside and the units are {1, 5} for the inner q..Q and {5,
// 7} for the filled path.
std::vector<ContentUnit> content_units(std::span<const Op> ops) {
  std::size_t from = 0, to = ops.size();
  // If the outer pair were kept, the whole page would be one unit and there would be nothing to
  // move past.
  if (wrapped(ops)) {
    from = 1;
    to = ops.size() - 1;
  }
  std::vector<ContentUnit> units;
  for (std::size_t i = from; i < to;) {
    const Op& op = ops[i];
    std::size_t end;
    const OpCode code = code_of(op);
    if (code == OpCode::q || code == OpCode::BDC || code == OpCode::BMC) {
      end = sequence_end(ops, i, to);
    } else if (code == OpCode::BT) {
      end = i + 1;
      while (end < to && code_of(ops[end]) != OpCode::ET) ++end;
      // If no ET follows, the loop stops at the limit, and the minimum keeps the unit from passing
      // it.
      end = std::min(end + 1, to);
    } else if (one_of(op, {OpCode::BI, OpCode::Do, OpCode::sh})) {
      end = i + 1;
    } else {
      end = i + 1;
      // A run starting with a colour, matrix or path operator reaches up to and including the
      // operator that paints the path, so "rg re f" is one unit. An operator that paints by itself
      // stays alone.
      if (!path_painting(op))
        while (end < to) {
          if (path_painting(ops[end])) {
            ++end;
            break;
          }
          if (ends_path_run(ops[end])) break;
          ++end;
        }
    }
    // Ranges that only set state are not units. Moving the image one step past them would change
    // nothing to be seen.
    if (std::any_of(ops.begin() + static_cast<std::ptrdiff_t>(i), ops.begin() + static_cast<std::ptrdiff_t>(end),
                    marking))
      units.push_back({i, end});
    i = end;
  }
  return units;
}

std::expected<ArrangeSpans, EditError> determine_arrange_spans(std::span<const Op> ops, std::size_t image,
                                                               std::size_t unit_start, std::size_t unit_end,
                                                               bool shares, bool marked) {
  ArrangeSpans out;
  std::size_t last;
  auto unit = unclipped_unit(ops, image);
  // The close index is the Q itself, so it has to lie strictly below the exclusive unit_end. A
  // pair that reaches outside the unit would take in operators that are not the image's.
  const bool usable = unit && unit->first >= unit_start && unit->second < unit_end;
  if (marked && !shares) {
    out.span_start = unit_start;
    last = unit_end - 1;
    // The section's opener moves by itself later, so the state to read begins after it, but no
    // further than the image.
    out.scope_start = std::min(image, unit_start + 1);
  } else if (usable) {
    out.span_start = unit->first;
    last = unit->second;
    out.scope_start = unit->first;
  } else if (shares) {
    // Other content in the unit must stay. In "q cm Do re f Q" no pair holds the image alone, so
    // the span is just the Do at index 2.
    out.span_start = out.scope_start = image;
    last = image;
  } else {
    out.span_start = out.scope_start = unit_start;
    last = unit_end - 1;
  }
  // Here last is inclusive, while span_end is one past it.
  out.span_end = last + 1;
  // Cutting out half of a q..Q or of a marked-content section would change the nesting of
  // everything after it.
  if (!balanced_arrange_span(ops, out.span_start, out.span_end)) return std::unexpected(unbalanced());
  out.byte_start = ops[out.span_start].start;
  out.byte_end = ops[last].end;
  return out;
}

// An empty result is not an error. It tells the caller that the scope's state cannot be copied and
// that the image has to be taken alone.
std::expected<std::optional<ExtractedScopeState>, EditError> extract_scope_state(std::span<const Op> ops,
                                                                                 std::size_t scope_start,
                                                                                 std::size_t image,
                                                                                 const Matrix& ctm) {
  if (image >= ops.size() || image < scope_start) return std::nullopt;
  ExtractedScopeState out{{}, {}, copy_of(ops[image])};
  if (image == scope_start) return out;
  std::size_t i = scope_start;
  // The scope's own q is skipped so that its direct contents lie at depth 0, the level ScopeState
  // reads.
  if (code_of(ops[i]) == OpCode::q) ++i;
  ScopeState reader(out);
  quarn_content::Carry carry;
  // The walk starts from the matrix in force at the scope, so clip matrices are page matrices and
  // not relative to the scope.
  carry.state.ctm = ctm;
  quarn_content::Options options;
  options.max_saved = 4096;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::run_operators(ops.subspan(i, image - i), reader, carry, options);
  // The carry holds the state at the end of the walk. In "q rg q Do" its depth is 1, because the
  // inner q is still open at the image, and the scope is refused.
  auto taken = reader.taken(carry.state.depth);
  if (!taken) return std::unexpected(taken.error());
  if (!*taken) return std::nullopt;
  return out;
}

std::expected<LeakingOps, EditError> scan_leaking_ops(std::span<const Op> ops, std::size_t start, std::size_t end) {
  if (end > ops.size() || start >= end) return LeakingOps{};
  Leaking reader;
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::run_operators(ops.subspan(start, end - start), reader, Matrix{}, options);
  return reader.result();
}

std::expected<void, EditError> arrange_image(quarn_cos::document::Document& document, const quarn_model::Page& page,
                                             const text::lines::ContentStreams& streams, const PageImage& image,
                                             Stacking direction) {
  // 1. The operators.
  std::vector<std::string> texts;
  texts.reserve(streams.size());
  for (const auto& [entry, data] : streams) texts.emplace_back(data.begin(), data.end());
  const quarn_content::Pieces pieces = joined(texts);
  const auto parsed = pieces.parse();
  const std::span<const Op> ops = parsed.ops;
  const std::size_t t = image.op_index;
  // The index comes from an earlier reading of the page, so it is checked against this parse
  // before anything relies on it.
  if (t >= ops.size() || code_of(ops[t]) != OpCode::Do) return std::unexpected(EditError("the image operation could not be located"));

  // 2-3. The units and the image's own.
  const auto units = content_units(ops);
  auto at = std::find_if(units.begin(), units.end(), [&](const ContentUnit& u) { return u.start <= t && t < u.end; });
  if (at == units.end()) return std::unexpected(EditError("the image operation could not be located"));
  const ContentUnit unit = *at;
  const std::size_t k = static_cast<std::size_t>(at - units.begin());
  // The unit is shared if any operator in it other than the image's own marks the page.
  bool shares = false;
  for (std::size_t i = unit.start; i < unit.end; ++i)
    if (i != t && marking(ops[i])) shares = true;
  // A shared unit may go on even as the only one, because the image can still move past the other
  // content within it.
  if (!shares && units.size() == 1) return std::unexpected(EditError("the page has only one content unit to arrange"));

  // 4. The destination.
  const bool front = direction == Stacking::BringToFront || direction == Stacking::BringForward;
  // At the limit there is no further unit in that direction, which also keeps units[k + 1] and
  // units[k - 1] below within bounds.
  const bool limit = front ? k + 1 >= units.size() : k == 0;
  ContentUnit dest;
  if (limit) {
    if (!shares)
      return std::unexpected(EditError(front ? "the image is already in front" : "the image is already at the back"));
    // At the limit a shared image goes to the edge of its own unit, behind or in front of the
    // content it shares it with.
    dest = unit;
  } else {
    switch (direction) {
      case Stacking::BringToFront: dest = units.back(); break;
      case Stacking::SendToBack: dest = units.front(); break;
      case Stacking::BringForward: dest = units[k + 1]; break;
      case Stacking::SendBackward: dest = units[k - 1]; break;
    }
  }

  // 5-6. Balance and marked content.
  if (!balanced_arrange_span(ops, unit.start, unit.end) || !balanced_arrange_span(ops, dest.start, dest.end))
    return std::unexpected(unbalanced());
  const bool marked = one_of(ops[unit.start], {OpCode::BDC, OpCode::BMC});
  auto sections = sections_open(ops.first(t));
  if (!sections) return std::unexpected(sections.error());
  // Counts the sections open just before the image. "BMC Do EMC" as a unit has one and passes. In
  // "q BMC Do EMC Q" the unit starts with q, so the same count of one is refused.
  if (*sections > (marked ? 1u : 0u))
    return std::unexpected(EditError("cannot rearrange an image out of a nested marked-content sequence"));
  if (marked && shares)
    return std::unexpected(EditError("cannot rearrange an image that shares a marked-content sequence with other content"));

  // 7-9. What moves, where it goes, and into which stream.
  auto spans = determine_arrange_spans(ops, t, unit.start, unit.end, shares, marked);
  if (!spans) return std::unexpected(spans.error());
  const std::uint64_t insert_at = front ? ops[dest.end - 1].end : ops[dest.start].start;
  // The index whose incoming state holds at the insertion point. For a move to the front it is the
  // one after the destination's last operator and may equal ops.size().
  const std::size_t dest_index = front ? dest.end : dest.start;
  // A move to the front inserts one byte past the destination's last operator. Stepping back one
  // byte finds the stream that holds that operator rather than the one after it.
  const std::size_t insert_piece = pieces.piece_of(front ? insert_at - 1 : insert_at);
  bool added_stream = false;
  if (insert_piece < streams.size()) {
    auto resolved = document.resolve(streams[insert_piece].first);
    if (const auto* stream = resolved->as_stream(); stream && stream->dict.get("TQAdded")) {
      added_stream = true;
      const auto [lo, hi] = pieces.range(insert_piece);
      // The unit may go beside an added stream only if that stream holds all of the destination
      // unit and nothing else, and the image lies in another one. Operators inside the destination
      // must fall within its byte range and the others must be outside it.
      bool whole = image.stream != insert_piece;
      for (std::size_t i = 0; i < ops.size() && whole; ++i) {
        const bool inside = ops[i].start >= lo && ops[i].end <= hi;
        const bool outside = ops[i].end <= lo || ops[i].start >= hi;
        whole = (i >= dest.start && i < dest.end) ? inside : outside;
      }
      if (!whole) return std::unexpected(EditError("cannot arrange an image inside an added item's content stream"));
    }
  }

  // 10. What the removed part passes on.
  const auto leaking_read = scan_leaking_ops(ops, spans->span_start, spans->span_end);
  if (!leaking_read) return std::unexpected(leaking_read.error());
  const LeakingOps& leaking = *leaking_read;

  // 11-12. The states, from one walk of the interpreter.
  const auto resources = quarn_cos::held::dict_entry(document, page.dict, "Resources");
  static const Dict kNone;
  // One walk gives the states before five operator indices, and they are read back below in the
  // order listed here.
  auto states = states_at(document, resources ? *resources : kNone, parsed.ops,
                          {spans->span_start, spans->scope_start, t, dest_index, spans->span_end});
  if (!states) return std::unexpected(states.error());
  const GraphicsState& at_span = (*states)[0];
  const GraphicsState& at_scope = (*states)[1];
  const GraphicsState& at_image = (*states)[2];
  const GraphicsState& at_dest = (*states)[3];
  const GraphicsState& after_span = (*states)[4];
  // If clips were dropped from a state, its list is incomplete and the comparisons in step 15
  // would prove nothing.
  for (const auto* s : {&at_scope, &at_image, &at_dest})
    if (s->clips_dropped)
      return std::unexpected(EditError("the image clip or graphics state exceeds its complexity budget"));

  // 13. The destination's CTM must be undone to place the unit.
  if (!at_dest.ctm.invert()) return std::unexpected(EditError("unsupported graphics state: non-invertible CTM"));

  // 14. The scope's own state, or only the image when it cannot be taken.
  std::uint64_t byte_start = spans->byte_start, byte_end = spans->byte_end;
  std::optional<ExtractedScopeState> scope;
  bool crop_in_scope = false;
  // A crop marker between the scope's start and the image keeps the scope from being read, so the
  // image is taken alone.
  for (std::size_t i = spans->scope_start; i < t; ++i)
    if (code_of(ops[i]) == OpCode::MP && !ops[i].operands.empty())
      if (auto tag = ops[i].operands.front().as_name(); tag && is_crop_tag(*tag)) crop_in_scope = true;
  if (!crop_in_scope) {
    auto extracted = extract_scope_state(ops, spans->scope_start, t, at_scope.ctm);
    if (!extracted) return std::unexpected(extracted.error());
    scope = std::move(*extracted);
  }
  if (!scope) {
    scope = ExtractedScopeState{{}, {}, copy_of(ops[t])};
    // Without the scope's state just the Do is cut out. A marked section that is the image's alone
    // still goes whole, since its opener and EMC are written again around the image.
    if (!marked || shares) {
      byte_start = ops[t].start;
      byte_end = ops[t].end;
    }
  }

  // 15. The clip: what the image had must hold at its new place.
  const Clips& c = at_image.clips;
  Clips own;
  if (!scope->clip_ops.empty()) {
    const Clips& k0 = at_scope.clips;
    // The clips in force at the scope must be the first ones in the image's list. With one clip at
    // the scope and three at the image, the last two were made inside and travel with it.
    bool prefix = c.size() >= k0.size();
    for (std::size_t i = 0; prefix && i < k0.size(); ++i) prefix = same_clip(*c[i], *k0[i]);
    if (!prefix)
      return std::unexpected(
          EditError("unsupported graphics state: the image clipping path cannot be cleanly preserved"));
    own.assign(c.begin() + static_cast<std::ptrdiff_t>(k0.size()), c.end());
  } else {
    own = c;
  }
  bool keeps = true;
  // Two directions are checked. A clip at the destination that the image did not have would cut it
  // further, and a clip of the image that is neither there nor written with it would let more of
  // it show. With clips A and B on the image and B its own, a destination under A passes, but one
  // under A and C does not.
  for (const auto& d : at_dest.clips) keeps = keeps && holds(c, *d);
  for (const auto& mine : c) keeps = keeps && (holds(at_dest.clips, *mine) || holds(own, *mine));
  if (!keeps)
    return std::unexpected(EditError(
        "unsupported graphics state: moving the image past a clipping path would change what part of it shows"));
  if (scope->clip_ops.empty() && !c.empty()) {
    // The reader's page-space paths, one for each clip of the interpreter.
    if (image.clips.size() == c.size())
      for (const auto& clip : image.clips) {
        auto ops_of = clip_path_to_ops(clip);
        scope->clip_ops.insert(scope->clip_ops.end(), ops_of.begin(), ops_of.end());
      }
    // Still empty if the reader's clips did not match the interpreter's in number, or if their
    // paths gave no operators.
    if (scope->clip_ops.empty())
      return std::unexpected(
          EditError("unsupported graphics state: inherited clipping path cannot be cleanly preserved"));
  }

  // 16. Opacity, blend mode, soft mask and printing parameters.
  const auto applied = applied_gstates(at_image);
  // Plays the image's ExtGState selections on top of the destination's state. A setting there that
  // those selections do not reset, such as a lower opacity, shows up as a difference and stops the
  // move.
  const auto replayed = replay_gstates(document, resources ? *resources : kNone, at_dest, applied);
  if (EffectiveGState::of(replayed).visually_differs(EffectiveGState::of(at_image)))
    return std::unexpected(EditError(
        "unsupported graphics state: moving the image would alter opacity, blend mode, soft mask, or printing "
        "parameters"));

  // 17-18. The relocated unit.
  std::optional<Op> opener;
  bool close = false;
  if (marked && !shares) {
    opener = copy_of(ops[unit.start]);
    // A section left unclosed in its unit gets no EMC at the new place either.
    close = code_of(ops[unit.end - 1]) == OpCode::EMC;
  }
  // Has to run before the next call, which moves the scope away and its state_ops with it.
  const auto inherited =
      compute_inherited_drawing_ops(drawing_state(at_image), drawing_state(at_dest), scope->state_ops);
  auto relocated = build_relocated_unit_ops(opener, applied, inherited, std::move(*scope), at_dest.ctm,
                                            at_image.ctm, close);
  if (!relocated) return std::unexpected(relocated.error());
  const std::string unit_bytes = written(*relocated);

  // 19. What stays behind.
  std::vector<Op> leftover = leaking.ops;
  // The matrix change the span leaves for what follows, in local terms. If the scale is 2 before
  // the span and 6 after it, the net is 3, and "3 0 0 3 0 0 cm" must stay behind. A complete q..Q
  // gives the identity.
  const Matrix net = after_span.ctm.then(at_span.ctm.invert().value_or(Matrix{}));
  if (!(net == Matrix{})) {
    // The single net cm does not record under which matrix the clip was made, so a clip and a
    // changed matrix together are refused.
    if (leaking.clip)
      return std::unexpected(
          EditError("unsupported graphics state: moving the image would alter clipping path transform"));
    // When the span has its own cm operators, they are already in the leftover in their proper
    // order, and adding the net matrix would apply the change twice.
    if (std::none_of(leftover.begin(), leftover.end(), [](const Op& op) { return code_of(op) == OpCode::cm; }))
      leftover.insert(leftover.begin(), Op::make("cm", {number(net.a), number(net.b), number(net.c), number(net.d),
                                                         number(net.e), number(net.f)}));
  }
  const std::string leftover_bytes = leftover.empty() ? std::string() : written(leftover);

  // 20. Writing.
  Object contents;
  if (added_stream) {
    // The image leaves its old stream here. It is not spliced into the added item's stream but
    // gets one of its own next to it.
    auto spliced = pieces.splice({{byte_start, byte_end, leftover_bytes}});
    Object rewritten = text::lines::rewritten_contents(document, streams, spliced);
    std::vector<Object> list;
    // Contents may be a single entry or an array. Both are turned into a list so that the new
    // stream can be put between the others.
    if (const auto* array = rewritten.as_array())
      list = *array;
    else
      list.push_back(std::move(rewritten));
    auto stream = quarn_cos::object::Stream::flate(
        Dict{}, std::span(reinterpret_cast<const std::uint8_t*>(unit_bytes.data()), unit_bytes.size()));
    const auto ref = document.add(Object(std::move(stream)));
    // Beside piece 2 the new stream takes slot 3 when moved to the front and slot 2 otherwise. The
    // minimum keeps the slot within a shorter list.
    const std::size_t slot = std::min(list.size(), insert_piece + (front ? 1 : 0));
    list.insert(list.begin() + static_cast<std::ptrdiff_t>(slot), Object(ref));
    contents = Object(quarn_cos::object::Array(std::move(list)));
  } else {
    std::vector<quarn_content::Edit> edits;
    quarn_content::Edit insertion{insert_at, insert_at, unit_bytes};
    quarn_content::Edit removal{byte_start, byte_end, leftover_bytes};
    // The edits are listed by position in the bytes. An insertion exactly at the end of the
    // removed range comes after it, as when the image is the last operator of its shared unit and
    // moves to the front.
    if (insert_at >= byte_end) {
      edits = {removal, insertion};
    } else {
      edits = {insertion, removal};
    }
    contents = text::lines::rewritten_contents(document, streams, pieces.splice(edits));
  }
  auto stored = document.update_dict(page.id.num, page.id.generation,
                                     [&](Dict& dict) { dict.set("Contents", std::move(contents)); });
  if (!stored) return std::unexpected(EditError(stored.error().message()));
  return {};
}

}  // namespace quarn_edit::images
