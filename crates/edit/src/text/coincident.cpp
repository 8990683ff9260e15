/*
 * Finds page lines drawn over a paragraph's lines, either as a second copy of the text or as an
 * invisible layer paired with a visible one. coincident_ops holds page lines against the
 * paragraph's lines through repeats, which wants overlap, direction, size and baseline to agree
 * before a line's operators are gathered.
 */
#include <algorithm>
#include <cmath>

#include "quarn_edit/text/interp.hpp"
#include "quarn_edit/text/rewrite.hpp"
#include "quarn_fonts/pdf.hpp"

namespace quarn_edit::text::rewrite {

namespace {

std::u32string trimmed(std::string_view text) {
  auto c = quarn_fonts::pdf::decode_utf8(text);
  std::size_t b = 0, e = c.size();
  while (b < e && interp::is_white(c[b])) ++b;
  while (e > b && interp::is_white(c[e - 1])) --e;
  return c.substr(b, e - b);
}

std::pair<double, double> direction(const TextLine& l) {
  const auto& t = l.text_matrix;
  const auto& m = l.ctm;
  const double x = t.a * m.a + t.b * m.c, y = t.a * m.b + t.b * m.d;
  const double len = std::hypot(x, y);
  // A zero, tiny or non-finite direction counts as the x axis, which also keeps the division below
  // from a zero length.
  if (!std::isfinite(len) || !(len > 1e-9)) return {1, 0};
  return {x / len, y / len};
}

double area(const interp::Box& b) { return std::max((b[2] - b[0]) * (b[3] - b[1]), 0.0); }

bool repeats(const TextLine& l, const TextLine& t) {
  const bool li = l.state.render_mode == 3, ti = t.state.render_mode == 3;
  // Differing text passes only when exactly one of the two lines is in render mode 3, which paints
  // nothing.
  if (!(trimmed(l.text) == trimmed(t.text) || li != ti)) return false;
  const double small = std::min(area(l.rect), area(t.rect));
  if (!(small > 0)) return false;
  const interp::Box cut{std::max(l.rect[0], t.rect[0]), std::max(l.rect[1], t.rect[1]), std::min(l.rect[2], t.rect[2]),
                        std::min(l.rect[3], t.rect[3])};
  const double shared = cut[2] > cut[0] && cut[3] > cut[1] ? (cut[2] - cut[0]) * (cut[3] - cut[1]) : 0.0;
  // Overlap is measured against the smaller box: if that is 20 by 10 and 12 of its width is
  // covered at full height, the share is 0.6 and passes.
  if (!(shared / small > 0.5)) return false;
  const auto dl = direction(l), dt = direction(t);
  if (!(std::fabs(dl.first - dt.first) < 0.001 && std::fabs(dl.second - dt.second) < 0.001)) return false;
  const double smaller = std::min(l.size, t.size), larger = std::max(l.size, t.size);
  if (!(smaller >= 0.8 * larger)) return false;
  double theta = std::atan2(dt.second, dt.first);
  const double sn = std::isfinite(theta) ? std::sin(theta) : 0.0;
  const double cs = std::isfinite(theta) ? std::cos(theta) : 1.0;
  const double dx = l.start.x - t.start.x, dy = l.start.y - t.start.y;
  // Distance between the baselines, square to the text; a shift along the line does not count. At
  // size 10 it must stay below 3.
  const double across = dy * cs - dx * sn;
  return std::isfinite(across) && std::fabs(across) < 0.3 * std::max(smaller, 1.0);
}

}  // namespace

std::set<std::size_t> coincident_ops(const std::vector<TextLine>& page_lines,
                                     const std::vector<const TextLine*>& paragraph) {
  std::set<std::size_t> out;
  for (const auto& l : page_lines)
    for (const TextLine* t : paragraph)
      if (t && repeats(l, *t)) {
        out.insert(l.ops.begin(), l.ops.end());
        break;
      }
  return out;
}

}  // namespace quarn_edit::text::rewrite
