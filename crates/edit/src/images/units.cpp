#include "quarn_edit/images/units.hpp"

#include <fmt/format.h>

#include <cmath>
#include <optional>

#include "quarn_content/interpret.hpp"

namespace quarn_edit::images {

using quarn_content::Matrix;
using quarn_content::Op;

namespace {

using quarn_content::GraphicsState;
using quarn_content::OpCode;

constexpr std::size_t kMaxLevels = 256;

bool clipped(const GraphicsState& state) { return !state.clips.empty() || state.clips_dropped; }

// Finds the q...Q units around the target operator. The interpreter keeps
// the matrix, the clip and the nesting of saves; this device keeps, for each
// save the interpreter holds open, what the unit draws and whether a path was
// being built when it opened.
class Scopes : public quarn_content::Device {
 public:
  Scopes(std::size_t target, std::string_view verb) : target_(target), verb_(verb) {}

  void before(std::size_t index, const Op& op, const GraphicsState& state) override {
    if (error_) return;
    const OpCode code = quarn_content::op_code(op.name);
    if (quarn_content::is_path_construction(code)) {
      path_open_ = true;
    } else if (quarn_content::is_path_painting(code)) {
      path_open_ = false;
    } else if (code == OpCode::BT) {
      in_text_ = true;
    } else if (code == OpCode::ET) {
      in_text_ = false;
    }
    if (index == target_) {
      if (in_text_) {
        error_ = EditError(fmt::format("an image inside a text object cannot be {}", verb_));
        return;
      }
      for (auto& level : levels_) level.holds_target = true;
      out_.ctm = state.ctm;
      out_.clipped = clipped(state);
      reached_ = true;
    } else if (quarn_content::is_marking(code)) {
      for (auto& level : levels_) level.holds_other = true;
    }
  }

  // A save leaves the matrix and the clip as they were, so the state after
  // the operator that opened one is the state the unit opened in. A restore
  // with nothing saved leaves the depth alone and closes nothing.
  void after(std::size_t index, const Op&, const GraphicsState& state) override {
    if (error_) return;
    if (state.depth > levels_.size()) {
      if (levels_.size() >= kMaxLevels) {
        error_ = EditError("the image graphics state is too deeply nested");
        return;
      }
      levels_.push_back(Level{state.ctm, clipped(state), path_open_, index});
    } else if (state.depth < levels_.size()) {
      const Level level = levels_.back();
      levels_.pop_back();
      path_open_ = level.path_open;
      if (level.holds_target && !level.holds_other && !level.path_open) {
        ImageScope scope{level.open, index, level.ctm};
        out_.outermost = scope;
        if (!level.clip && !out_.unclipped) out_.unclipped = scope;
      }
    }
  }

  void fault(const quarn_content::Fault& fault) override {
    if (fault.kind == quarn_content::Fault::Kind::TooComplex && !error_) error_ = EditError(fault.message);
  }
  bool done() const override { return error_.has_value(); }

  std::expected<ImageScopes, EditError> result() const {
    if (error_) return std::unexpected(*error_);
    if (!reached_) return std::unexpected(EditError("the image operation is missing"));
    return out_;
  }

 private:
  struct Level {
    Matrix ctm;
    bool clip = false;
    bool path_open = false;
    std::size_t open = 0;
    bool holds_target = false;
    bool holds_other = false;
  };
  const std::size_t target_;
  const std::string_view verb_;
  std::vector<Level> levels_;
  ImageScopes out_;
  std::optional<EditError> error_;
  bool path_open_ = false, in_text_ = false, reached_ = false;
};

}  // namespace

std::expected<ImageScopes, EditError> image_scopes(std::span<const Op> ops, std::size_t target,
                                                   std::string_view verb) {
  Scopes scopes(target, verb);
  quarn_content::Options options;
  options.read_colour = false;
  quarn_content::run_operators(ops, scopes, Matrix{}, options);
  return scopes.result();
}

DrawingUnit drawing_unit(const ImageScopes& scopes, std::size_t target, const Matrix& record_ctm) {
  if (!scopes.clipped) return {target, target, scopes.ctm};
  if (scopes.unclipped) return {scopes.unclipped->open, scopes.unclipped->close, scopes.unclipped->outer_ctm};
  if (scopes.outermost) return {scopes.outermost->open, scopes.outermost->close, scopes.outermost->outer_ctm};
  return {target, target, record_ctm};
}

std::optional<Matrix> transform_at(std::span<const Op> ops, std::size_t index) {
  if (index >= ops.size() || quarn_content::op_code(ops[index].name) != OpCode::cm) return std::nullopt;
  // The interpreter takes a cm exactly when its operands read as a matrix;
  // one it does not take changes nothing, so it has no matrix to edit.
  if (!Matrix::from_operands(ops[index].operands)) return std::nullopt;
  // Walked alone from the identity, the CTM the cm leaves is its own matrix.
  struct Applied : quarn_content::Device {
    Matrix ctm;
    void after(std::size_t, const Op&, const GraphicsState& state) override { ctm = state.ctm; }
  } applied;
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  quarn_content::run_operators(ops.subspan(index, 1), applied, Matrix{}, options);
  const Matrix& m = applied.ctm;
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return std::nullopt;
  return m;
}

std::optional<std::pair<std::size_t, Matrix>> enclosing_transform(std::span<const Op> ops, std::size_t first,
                                                                  std::size_t last) {
  if (first < 2 || last < first || last + 1 >= ops.size()) return std::nullopt;
  if (quarn_content::op_code(ops[first - 2].name) != OpCode::q) return std::nullopt;
  auto m = transform_at(ops, first - 1);
  if (!m) return std::nullopt;
  // The q and the Q must be one save and its restore: the first operator
  // after which the walk from the q holds no save is the Q after `last`.
  struct Closing : quarn_content::Device {
    std::optional<std::size_t> at;
    void after(std::size_t index, const Op&, const GraphicsState& state) override {
      if (state.depth == 0 && !at) at = index;
    }
    void fault(const quarn_content::Fault& fault) override {
      if (fault.kind == quarn_content::Fault::Kind::TooComplex) spent = true;
    }
    bool done() const override { return at.has_value() || spent; }
    bool spent = false;
  } closing;
  quarn_content::Options options;
  options.read_paths = false;
  options.read_colour = false;
  const std::span<const Op> unit = ops.subspan(first - 2, last - first + 4);
  quarn_content::run_operators(unit, closing, Matrix{}, options);
  if (closing.spent || closing.at != unit.size() - 1 || quarn_content::op_code(unit.back().name) != OpCode::Q)
    return std::nullopt;
  return std::pair{first - 1, *m};
}

}  // namespace quarn_edit::images
