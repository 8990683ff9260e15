#include "text_cut.hpp"

#include <algorithm>
#include <cmath>

#include "numbers.hpp"
#include "quarn_content/ops.hpp"

namespace quarn_redact::interp::text {

using quarn_content::Matrix;
using quarn_content::Op;
using quarn_cos::object::Array;
using quarn_cos::object::Object;

Matrix rendering(const quarn_content::TextRun& run, const quarn_content::Glyph& glyph) {
  const auto& ts = run.state.text;
  const Matrix at = Matrix::translate(glyph.x, glyph.y).then(run.text_matrix);
  return Matrix{ts.size * ts.scaling, 0, 0, ts.size, 0, ts.rise}.then(at).then(run.state.ctm);
}

bool covered(const Matrix& rendering, double width, double ascent, double descent, std::span<const Area> marks,
             double slack) {
  const quarn_content::Rect box = rendering.bbox({0, descent, width, ascent});
  const double bw = box.x1 - box.x0, bh = box.y1 - box.y0;
  // NaN extents count as thin: such a glyph is judged by its origin.
  const bool thin = !(bw >= 0.01) || !(bh >= 0.01);
  const auto origin = rendering.apply(0, 0);
  for (const Area& m : marks) {
    if (thin) {
      if (origin[0] >= m[0] + slack && origin[0] <= m[2] - slack && origin[1] >= m[1] + slack &&
          origin[1] <= m[3] - slack)
        return true;
      continue;
    }
    const double tx = std::min(0.2 * bw, 1.0) + slack, ty = std::min(0.2 * bh, 1.0) + slack;
    if (std::fmin(box.x1, m[2]) - std::fmax(box.x0, m[0]) > tx && std::fmin(box.y1, m[3]) - std::fmax(box.y0, m[1]) > ty)
      return true;
  }
  return false;
}

namespace {

bool is_number(const Object& o) {
  return o.kind() == Object::Kind::Integer || o.kind() == Object::Kind::Real;
}

// Adds an adjustment to the array being rebuilt: merged into a number that
// ends it, so adjustments never stand side by side; a zero adds nothing.
void push_adjustment(Array& items, double x) {
  if (x == 0) return;
  if (!items.empty() && is_number(items.back())) {
    items.back() = content_number(*items.back().as_f64() + x);
    return;
  }
  items.push_back(content_number(x));
}

std::string written(const Op& op) {
  quarn_cos::Buffer out;
  quarn_content::write_op(op, out);
  return std::string(out.begin(), out.end());
}

}  // namespace

std::optional<std::string> without(const quarn_content::TextRun& run, const std::vector<bool>& doomed) {
  const auto& ts = run.state.text;
  const double fs = ts.size;
  const bool vertical = run.vertical();
  Array items;
  std::string pending;
  auto close_run = [&] {
    if (pending.empty()) return;
    items.push_back(Object::string(pending));
    pending.clear();
  };
  std::size_t g = 0;
  for (std::size_t item = 0; item < run.items.size(); ++item) {
    const Object& value = run.items[item];
    if (is_number(value)) {
      close_run();
      push_adjustment(items, *value.as_f64());
      continue;
    }
    const auto* str = value.as_string();
    if (!str) continue;
    for (; g < run.glyphs.size() && run.glyphs[g].item == item; ++g) {
      const auto& glyph = run.glyphs[g];
      if (g >= doomed.size() || !doomed[g]) {
        pending.append(str->bytes, glyph.offset, glyph.length);
        continue;
      }
      close_run();
      // What the glyph moved the text by, before the horizontal scaling; in
      // vertical writing its displacement down the column (negative), which
      // a TJ number moves by in the same sense as across.
      const double advance =
          vertical ? glyph.dy : glyph.width * fs + ts.char_spacing + (glyph.word_space ? ts.word_spacing : 0);
      // No adjustment moves text at size 0: the spacing the glyph carried
      // is lost and what follows moves back. Verification then finds any
      // glyph that moved under a mark.
      if (fs == 0) continue;
      const double n = -advance * 1000.0 / fs;
      if (!std::isfinite(n)) return std::nullopt;
      push_adjustment(items, n);
    }
    close_run();
  }

  std::string out = line_start(run);
  out += written(Op::make("TJ", {Object(std::move(items))}));
  return out;
}

std::string line_start(const quarn_content::TextRun& run) {
  const auto& ts = run.state.text;
  std::string out;
  const auto code = quarn_content::op_code(run.op.name);
  // The run's state already holds the spacing the operands of " set.
  if (code == quarn_content::OpCode::dquote) {
    out += written(Op::make("Tw", {content_number(ts.word_spacing)}));
    out += written(Op::make("Tc", {content_number(ts.char_spacing)}));
  }
  if (code == quarn_content::OpCode::quote || code == quarn_content::OpCode::dquote)
    out += written(Op::make("T*", {}));
  return out;
}

}  // namespace quarn_redact::interp::text
