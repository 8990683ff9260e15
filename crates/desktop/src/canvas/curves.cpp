/*
 * Turns curves and polylines into the points a painter needs: a cubic Bézier becomes a polyline
 * within a given tolerance, and a polyline is cut into separate dashes. The two functions share no
 * state, so the flattened output of the first can be passed to the second. Both bound their
 * output, which keeps extreme input from producing unlimited points.
 */
#include "quarn_desktop/canvas/curves.hpp"

#include <algorithm>
#include <cmath>

namespace quarn_desktop::canvas::curves {

namespace {

constexpr std::size_t kMaxDashes = 4096;

bool finite(Vec2 p) { return std::isfinite(p.x) && std::isfinite(p.y); }

float length(Vec2 v) { return std::hypot(v.x, v.y); }

Vec2 lerp(Vec2 a, Vec2 b, float t) { return {a.x + (b.x - a.x) * t, a.y + (b.y - a.y) * t}; }

}  // namespace

std::vector<Vec2> flatten_cubic(Vec2 a, Vec2 b, Vec2 c, Vec2 d, float tolerance) {
  if (!finite(a) || !finite(b) || !finite(c) || !finite(d) || !(tolerance > 0.0f)) return {a, d};
  // Wang's bound: with M the larger second difference of the control
  // polygon, n segments keep within 3/4 · M / n² of the curve.
  const Vec2 dd1{a.x - 2 * b.x + c.x, a.y - 2 * b.y + c.y};
  const Vec2 dd2{b.x - 2 * c.x + d.x, b.y - 2 * c.y + d.y};
  const float m = std::max(length(dd1), length(dd2));
  const float wanted = std::ceil(std::sqrt(0.75f * m / tolerance));
  // With m = 12 and a tolerance of 0.25, sqrt(0.75 * 12 / 0.25) = 6 segments. The clamp comes
  // before the cast because converting an out-of-range float to int is undefined.
  const int n = std::isfinite(wanted) ? static_cast<int>(std::clamp(wanted, 1.0f, 256.0f)) : 256;
  std::vector<Vec2> out;
  out.reserve(static_cast<std::size_t>(n) + 1);
  out.push_back(a);
  for (int i = 1; i < n; ++i) {
    const float t = static_cast<float>(i) / static_cast<float>(n), s = 1.0f - t;
    const float w0 = s * s * s, w1 = 3 * s * s * t, w2 = 3 * s * t * t, w3 = t * t * t;
    out.push_back({w0 * a.x + w1 * b.x + w2 * c.x + w3 * d.x, w0 * a.y + w1 * b.y + w2 * c.y + w3 * d.y});
  }
  out.push_back(d);
  return out;
}

// The pattern carries on across corners, since `left` survives from one segment to the next. A
// straight line of length 10 with dash 4 and gap 2 gives the pieces 0–4 and 6–10.
std::vector<std::vector<Vec2>> dashes(std::span<const Vec2> line, float dash, float gap) {
  std::vector<std::vector<Vec2>> out;
  if (line.size() < 2) return out;
  if (!(dash > 0.0f) || !(gap > 0.0f) || !std::isfinite(dash) || !std::isfinite(gap)) {
    out.emplace_back(line.begin(), line.end());
    return out;
  }
  bool on = true;
  float left = dash;  // of the current dash or gap
  std::vector<Vec2> piece{line[0]};
  for (std::size_t i = 1; i < line.size(); ++i) {
    Vec2 from = line[i - 1];
    const Vec2 to = line[i];
    float rest = length({to.x - from.x, to.y - from.y});
    if (!std::isfinite(rest)) continue;
    // A long line of short dashes stops at a bound rather than filling the draw list.
    while (rest >= left && out.size() < kMaxDashes) {
      const Vec2 at = lerp(from, to, left / rest);
      if (on) {
        piece.push_back(at);
        out.push_back(std::move(piece));
        piece.clear();
      } else {
        piece = {at};
      }
      rest -= left;
      from = at;
      on = !on;
      left = on ? dash : gap;
    }
    left -= rest;
    if (on) piece.push_back(to);
  }
  // A gap ending exactly at the line's end leaves one point, which is no dash.
  if (on && piece.size() >= 2) out.push_back(std::move(piece));
  return out;
}

}  // namespace quarn_desktop::canvas::curves
