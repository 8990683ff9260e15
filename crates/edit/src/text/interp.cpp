/*
 * Gives the text reader and rewriter their common ground: comparing and writing operators,
 * classing characters, and measuring where shown strings lie. TextState keeps the part of a
 * drawing state that must be set again later; ops writes its text settings and fill, while
 * paint_ops writes only what differs from the state in force. Shown::span reduces a string to
 * positions along and across its direction, which Pen::continues uses to decide whether the string
 * carries on from the pen.
 */
#include "quarn_edit/text/interp.hpp"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include <unicode/uchar.h>

#include "quarn_edit/text/fallback.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::text::interp {

using quarn_cos::object::Dict;
using quarn_cos::object::Object;

bool operator==(const GsSelection& a, const GsSelection& b) {
  return a.name == b.name && a.soft_mask_ctm == b.soft_mask_ctm;
}

// Compares name and operands only; where the operators stand in the content does not count.
bool same_op(const Op& a, const Op& b) { return a.name == b.name && a.operands == b.operands; }

bool same_ops(const std::vector<Op>& a, const std::vector<Op>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (!same_op(a[i], b[i])) return false;
  return true;
}

Object number(double value) {
  // Whole values become integers, so 12.0 is written as 12, and the bound keeps the cast within 64
  // bits. Others are rounded to four places: 1.23456 becomes 1.2346.
  if (std::fabs(value) < 1e15 && std::trunc(value) == value) return Object(static_cast<std::int64_t>(value));
  return Object::real(std::round(value * 10000.0) / 10000.0);
}

bool is_rtl_letter(char32_t c) {
  // The Arabic digits lie inside the first range below, so they must be ruled out before it.
  if ((c >= 0x30 && c <= 0x39) || (c >= 0x660 && c <= 0x669) || (c >= 0x6F0 && c <= 0x6F9)) return false;
  return (c >= 0x590 && c <= 0x8FF) || (c >= 0xFB1D && c <= 0xFDFF) || (c >= 0xFE70 && c <= 0xFEFC) ||
         (c >= 0x10800 && c <= 0x10FFF) || (c >= 0x1E800 && c <= 0x1EFFF);
}

bool is_white(char32_t c) {
  // ASCII's white space (tab to carriage return, and space) answered here:
  // the property lookup is most of the cost of a word walk over page text.
  if (c < 0x80) return c == 0x20 || (c >= 0x09 && c <= 0x0D);
  return c <= 0x10FFFF && u_isUWhiteSpace(static_cast<UChar32>(c));
}

// Tabs and no-break spaces become a plain space; line ends and the ideographic space stay as they
// are.
char32_t plain_space(char32_t c) {
  return c != U'\n' && c != U'\r' && c != 0x3000 && is_white(c) ? U' ' : c;
}

// Empty text counts as blank.
bool is_blank(std::string_view text) {
  for (char32_t c : quarn_fonts::pdf::decode_utf8(text))
    if (!is_white(c)) return false;
  return true;
}

namespace {

std::string lossy(std::string_view bytes) {
  std::string out;
  for (char32_t c : quarn_fonts::pdf::decode_utf8(bytes)) quarn_fonts::pdf::append_utf8(out, c);
  return out;
}

Op make(std::string_view name, std::vector<Object> operands) { return Op::make(name, std::move(operands)); }

}  // namespace

// ---- TextState ----

TextState TextState::of(const Ts& ts) {
  TextState s;
  s.line_width = ts.line_width;
  s.fill = ts.fill;
  s.stroke = ts.stroke;
  s.selections = ts.selections;
  s.dash = ts.dash;
  s.dash_phase = ts.dash_phase;
  if (ts.font) s.font = lossy(ts.font->name);
  s.size = ts.size;
  s.char_spacing = ts.char_spacing;
  s.word_spacing = ts.word_spacing;
  s.horizontal_scaling = ts.horizontal_scaling;
  s.leading = ts.leading;
  s.rise = ts.rise;
  s.render_mode = ts.render_mode;
  s.line_cap = ts.line_cap;
  return s;
}

std::vector<Op> TextState::ops() const {
  std::vector<Op> out;
  if (font) out.push_back(make("Tf", {Object::name(*font), number(size)}));
  out.push_back(make("Tc", {number(char_spacing)}));
  out.push_back(make("Tw", {number(word_spacing)}));
  // Scaling is held as a factor but Tz takes a percentage: 1 is written as 100.
  out.push_back(make("Tz", {number(horizontal_scaling * 100.0)}));
  out.push_back(make("TL", {number(leading)}));
  out.push_back(make("Ts", {number(rise)}));
  for (const auto& op : fill) out.push_back(op);
  return out;
}

namespace {
bool invertible(const Matrix& m) {
  const double det = m.a * m.d - m.b * m.c;
  // The bound is relative to the products, so a tiny even scale such as 1e-8 still passes, while a
  // zero matrix fails because 0 is not greater than 0.
  return std::isfinite(det) && std::fabs(det) > 1e-12 * (std::fabs(m.a * m.d) + std::fabs(m.b * m.c));
}

std::optional<Matrix> inverse(const Matrix& m) {
  if (!invertible(m)) return std::nullopt;
  const double det = m.a * m.d - m.b * m.c;
  // For a scale of 2 with a shift of 10 in x, the inverse has scale 0.5 and shift (0 - 2 * 10) / 4
  // = -5.
  return Matrix{m.d / det, -m.b / det, -m.c / det, m.a / det, (m.c * m.f - m.d * m.e) / det,
                (m.b * m.e - m.a * m.f) / det};
}

bool finite(const Matrix& m) {
  for (double v : {m.a, m.b, m.c, m.d, m.e, m.f})
    if (!std::isfinite(v)) return false;
  return true;
}

std::vector<Object> operands(const Matrix& m) {
  return {number(m.a), number(m.b), number(m.c), number(m.d), number(m.e), number(m.f)};
}
}  // namespace

std::vector<Op> TextState::paint_ops(const TextState& current, const Matrix& ctm) const {
  std::vector<Op> out;
  // Selections build on each other in order, so only those after the shared beginning are written.
  std::size_t common = 0;
  while (common < selections.size() && common < current.selections.size() &&
         selections[common] == current.selections[common])
    ++common;
  bool emitted_gs = false;
  for (std::size_t i = common; i < selections.size(); ++i) {
    const auto& sel = selections[i];
    emitted_gs = true;
    // A soft mask is placed by the matrix in force at its gs. The first cm turns C into G for the
    // gs, and the second turns G back into C, so later drawing is not moved. With G a scale of 2
    // and C the identity, they are scales of 2 and 0.5.
    if (sel.soft_mask_ctm && !(*sel.soft_mask_ctm == ctm)) {
      auto ci = inverse(ctm);
      auto gi = inverse(*sel.soft_mask_ctm);
      if (ci && gi) {
        Matrix a = sel.soft_mask_ctm->then(*ci);  // G × C⁻¹
        Matrix b = ctm.then(*gi);                 // C × G⁻¹
        if (finite(*ci) && finite(*gi) && finite(a) && finite(b)) {
          out.push_back(make("cm", operands(a)));
          out.push_back(make("gs", {Object::name(sel.name)}));
          out.push_back(make("cm", operands(b)));
          continue;
        }
      }
    }
    // Also reached when a matrix has no usable inverse; the mask is then set under the current
    // matrix.
    out.push_back(make("gs", {Object::name(sel.name)}));
  }
  if (!same_ops(stroke, current.stroke)) {
    if (!stroke.empty())
      for (const auto& op : stroke) out.push_back(op);
    else
      out.push_back(make("G", {Object(0)}));
  }
  const double w = line_width.value_or(1.0);
  // A gs may set the line width itself, so the width is stated again after one even if both states
  // agree.
  if (emitted_gs || w != current.line_width.value_or(1.0)) out.push_back(make("w", {number(w)}));
  if (render_mode >= 0 && render_mode <= 2 && render_mode != current.render_mode)
    out.push_back(make("Tr", {Object(render_mode)}));
  return out;
}

// ---- Geometry ----

const std::shared_ptr<const Ts>& Shown::empty_state() {
  static const std::shared_ptr<const Ts> empty = std::make_shared<const Ts>();
  return empty;
}

Span Shown::span() const {
  const Matrix& c = state->ctm;
  double vx, vy;
  if (state->vertical) {
    vx = text_matrix.c * c.a + text_matrix.d * c.c;
    vy = text_matrix.c * c.b + text_matrix.d * c.d;
    const double v = *state->vertical;
    // The sign turns the column's axis to the way the text advances. A NaN is passed on, so that
    // the length test below falls back to the x axis.
    const double sign = std::isnan(v) ? std::nan("") : (v < 0 ? -1.0 : 1.0);
    vx *= sign;
    vy *= sign;
  } else {
    vx = text_matrix.a * c.a + text_matrix.b * c.c;
    vy = text_matrix.a * c.b + text_matrix.b * c.d;
  }
  const double len = std::hypot(vx, vy);
  Point dir{1, 0};
  if (std::isfinite(len) && len > 1e-9) dir = {vx / len, vy / len};
  Span s;
  s.direction = dir;
  // Positions are projections onto the direction. For direction (0, 1) and a start at (5, 20),
  // start is 20 and across is -5.
  s.start = dir.x * start.x + dir.y * start.y;
  s.end = dir.x * end.x + dir.y * end.y;
  s.across = dir.x * start.y - dir.y * start.x;
  return s;
}

bool Pen::continues(const Shown& shown, double factor) const {
  const Span sp = shown.span();
  const double s = size;
  if (!(std::fabs(sp.direction.x - direction.x) < 0.001 && std::fabs(sp.direction.y - direction.y) < 0.001))
    return false;
  if (shown.vertical() != vertical) return false;
  const double d = sp.start - end;
  // The string may begin up to one size before the pen's end, or less than factor sizes after it;
  // NaN fails the test.
  if (!(d > -s && d < factor * s)) return false;
  return std::fabs(sp.across - across) < 0.3 * s;
}

// ---- Small helpers ----

double typical_tracking(std::vector<double>& gaps, double limit) {
  const std::size_t n = gaps.size();
  if (n < 3) return 0;
  // Takes the value a third of the way up, not the middle, so wide word gaps weigh less: of 9
  // gaps, the one at index 3. The caller's list is left reordered.
  auto nth = gaps.begin() + static_cast<std::ptrdiff_t>(n / 3);
  // IEEE total order: NaNs sort by sign at the ends, -0 before +0.
  auto key = [](double v) {
    std::int64_t i;
    std::memcpy(&i, &v, sizeof i);
    // For negative values this flips all bits but the sign, so that larger magnitudes sort lower.
    // Plain < on NaNs would not give nth_element the strict ordering it needs.
    return i ^ static_cast<std::int64_t>(static_cast<std::uint64_t>(i >> 63) >> 1);
  };
  std::nth_element(gaps.begin(), nth, gaps.end(), [&](double a, double b) { return key(a) < key(b); });
  const double v = *nth;
  // Tracking that is negative, not finite or above the limit is reported as none.
  return std::isfinite(v) && v > 0 && v <= limit ? v : 0;
}

std::optional<std::pair<std::vector<double>, double>> dash_pattern(const quarn_cos::document::Document& document,
                                                                  const Object* array, const Object* phase) {
  return quarn_content::dash_pattern(document, array, phase);
}

}  // namespace quarn_edit::text::interp
